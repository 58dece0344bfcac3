// Reading and writing over FFmpeg: video containers, animated GIF and single images.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>

#include "platform/imaging/im_internal.h"

namespace imaging {
namespace {

// Silences FFmpeg logging once per process; both entry points at the end of the file call it
// first.
void quiet_ffmpeg() {
    // Broken files are reported through error codes, not on the terminal.
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

// Deleters that release FFmpeg objects through their own free functions on every early return.
struct FormatCloser {
    void operator()(AVFormatContext *c) const { avformat_close_input(&c); }
};
struct CodecCloser {
    void operator()(AVCodecContext *c) const { avcodec_free_context(&c); }
};
struct FrameFree {
    void operator()(AVFrame *f) const { av_frame_free(&f); }
};
struct PacketFree {
    void operator()(AVPacket *p) const { av_packet_free(&p); }
};
struct SwsFree {
    void operator()(SwsContext *s) const { sws_freeContext(s); }
};
using FramePtr = std::unique_ptr<AVFrame, FrameFree>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFree>;

// Converts a frame of any pixel format into a frame of `target` of the same size; empty on
// failure.
FramePtr convert_frame(const AVFrame *src, AVPixelFormat target) {
    // Same size in and out; only the pixel format changes.
    std::unique_ptr<SwsContext, SwsFree> sws(
        sws_getContext(src->width, src->height, (AVPixelFormat)src->format, src->width,
                       src->height, target, SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT,
                       nullptr, nullptr, nullptr));
    if (!sws) return nullptr;
    // For full-range sources both sides are marked full range with neutral brightness, contrast
    // and saturation, so 0 to 255 levels are kept as they are.
    if (src->color_range == AVCOL_RANGE_JPEG) {
        const int *coefficients = sws_getCoefficients(SWS_CS_DEFAULT);
        sws_setColorspaceDetails(sws.get(), coefficients, 1, coefficients, 1, 0, 1 << 16, 1 << 16);
    }
    FramePtr dst(av_frame_alloc());
    if (!dst) return nullptr;
    dst->format = target;
    dst->width = src->width;
    dst->height = src->height;
    // Rows may be padded to the 32-byte alignment, so readers go through linesize.
    if (av_frame_get_buffer(dst.get(), 32) < 0) return nullptr;
    if (sws_scale(sws.get(), src->data, src->linesize, 0, src->height, dst->data, dst->linesize) !=
        src->height)
        return nullptr;
    return dst;
}

// Strips linesize padding into a packed buffer of row_bytes per row.
void copy_rows(const AVFrame *f, int plane, int row_bytes, std::vector<uint8_t> &out) {
    out.resize((size_t)row_bytes * f->height);
    for (int y = 0; y < f->height; y++)
        std::memcpy(out.data() + (size_t)y * row_bytes, f->data[plane] + (ptrdiff_t)y * f->linesize[plane],
                    row_bytes);
}

// Replaces RGB pixels by palette indices when the image has at most 256 colours.
bool index_colours(Picture &p) {
    // Colours are keyed as 0xRRGGBB and numbered in order of first appearance: red then blue gives
    // red 0 and blue 1.
    std::map<long, uint8_t> index;
    std::vector<uint8_t> indices(p.pixels.size() / 3);
    long last_colour = -1;
    uint8_t last_index = 0;
    for (size_t i = 0; i < indices.size(); i++) {
        long c = ((long)p.pixels[3 * i] << 16) | ((long)p.pixels[3 * i + 1] << 8) | p.pixels[3 * i + 2];
        if (c == last_colour) { // runs of one colour are the common case
            indices[i] = last_index;
            continue;
        }
        auto it = index.find(c);
        if (it == index.end()) {
            // A 257th distinct colour gives up, leaving pixels and color_space as they were.
            if (index.size() == 256) return false;
            // The map's size before the insert is the new colour's index, 0 to 255.
            it = index.emplace(c, (uint8_t)index.size()).first;
            p.palette.push_back(c);
        }
        indices[i] = last_index = it->second;
        last_colour = c;
    }
    p.pixels = std::move(indices);
    p.color_space = IM_MAP;
    return true;
}

// A decoded frame as a picture: palette, grey and black-and-white frames keep one byte per
// pixel, all others become RGB.
int frame_to_picture(const AVFrame *f, bool palette_source, Picture &p) {
    // Checked before p is reset, so p keeps its old content on this error.
    if (!size_ok(f->width, f->height)) return IM_ERR_DATA;
    p = Picture();
    p.width = f->width;
    p.height = f->height;
    const auto format = (AVPixelFormat)f->format;
    const AVPixFmtDescriptor *desc = av_pix_fmt_desc_get(format);
    if (!desc) return IM_ERR_DATA;

    // Keeps the indices and all 256 entries of the frame's palette, dropping each entry's alpha
    // byte.
    if (format == AV_PIX_FMT_PAL8) {
        p.color_space = IM_MAP;
        copy_rows(f, 0, f->width, p.pixels);
        const auto *pal = reinterpret_cast<const uint32_t *>(f->data[1]);
        for (int i = 0; i < 256; i++) p.palette.push_back((long)(pal[i] & 0xFFFFFF));
        return IM_ERR_NONE;
    }
    // Bits are packed eight per byte, most significant first; a pixel is 1 where its bit equals
    // the format's white bit (1 in MONOBLACK, 0 in MONOWHITE).
    if (format == AV_PIX_FMT_MONOBLACK || format == AV_PIX_FMT_MONOWHITE) {
        p.color_space = IM_BINARY;
        p.palette = binary_palette();
        p.pixels.resize((size_t)f->width * f->height);
        const int white_bit = format == AV_PIX_FMT_MONOBLACK ? 1 : 0;
        for (int y = 0; y < f->height; y++) {
            const uint8_t *row = f->data[0] + (ptrdiff_t)y * f->linesize[0];
            for (int x = 0; x < f->width; x++) {
                int bit = (row[x >> 3] >> (7 - (x & 7))) & 1;
                p.pixels[(size_t)y * f->width + x] = bit == white_bit ? 1 : 0;
            }
        }
        return IM_ERR_NONE;
    }
    // Grey means neither RGB nor paletted and at most two components (luma, maybe alpha), as with
    // GRAY16 or YA8; three-component YUV goes to RGB.
    const bool grey = !(desc->flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL)) &&
                      desc->nb_components <= 2;
    if (grey) {
        p.color_space = IM_GRAY;
        p.palette = grey_palette();
        if (format == AV_PIX_FMT_GRAY8) {
            copy_rows(f, 0, f->width, p.pixels);
            return IM_ERR_NONE;
        }
        FramePtr g = convert_frame(f, AV_PIX_FMT_GRAY8);
        if (!g) return IM_ERR_DATA;
        copy_rows(g.get(), 0, f->width, p.pixels);
        return IM_ERR_NONE;
    }
    p.color_space = IM_RGB;
    if (format == AV_PIX_FMT_RGB24) {
        copy_rows(f, 0, f->width * 3, p.pixels);
    } else {
        FramePtr rgb = convert_frame(f, AV_PIX_FMT_RGB24);
        if (!rgb) return IM_ERR_DATA;
        copy_rows(rgb.get(), 0, f->width * 3, p.pixels);
    }
    // GIF frames are decoded to RGB; they are palette images in the file.
    if (palette_source) index_colours(p);
    return IM_ERR_NONE;
}

// Images are numbered by the packets of the best video stream, read in order; going backwards
// reopens the file.
class FfmpegReader : public Reader {
public:
    int open(const std::string &name) {
        name_ = name;
        int code = start();
        if (code != IM_ERR_NONE) return code;
        // Count the images by their packets, then decode up to the first picture to make sure the
        // file is what it claims to be.
        PacketPtr pkt(av_packet_alloc());
        if (!pkt) return IM_ERR_MEM;
        long long packets = 0;
        while (av_read_frame(fmt_.get(), pkt.get()) >= 0) {
            if (is_image(pkt.get())) packets++;
            av_packet_unref(pkt.get());
        }
        if (packets == 0) return IM_ERR_FORMAT;
        // Capped at 10^9 so the count fits an int.
        count_ = packets > 1000000000 ? 1000000000 : (int)packets;
        code = start();
        if (code != IM_ERR_NONE) return code;
        // Image 0 is decoded once here and kept, so read(0) never reopens the file.
        first_code_ = decode_next(first_);
        // A broken image 0 is accepted as long as some later image decodes; next_ not moving means
        // the stream ended with none.
        for (code = first_code_; code != IM_ERR_NONE;) {
            const int at = next_;
            Picture later;
            code = decode_next(later);
            if (next_ == at) return IM_ERR_FORMAT; // no image decodes
        }
        return IM_ERR_NONE;
    }

    int count() const override { return count_; }
    std::string format() const override { return format_; }
    std::string compression() const override { return compression_; }

    int read(int index, Picture &out) override {
        // A broken image 0 still returns its error, with out holding the stream's size and colour
        // space.
        if (index == 0) {
            if (first_code_ == IM_ERR_NONE) out = first_;
            else stream_frame(out);
            return first_code_;
        }
        // After open next_ is at least 1, so read(1) continues without a restart, while reading
        // the image just given again restarts.
        if (index < next_) {
            // Backwards: read again from the start, which works for every container.
            int code = start();
            if (code != IM_ERR_NONE) return code;
        }
        // Images before the one asked for may be broken; only its own result counts.
        for (;;) {
            Picture p;
            const int at = next_;
            int code = decode_next(p);
            // When decode_next did not advance (end of stream or a failed allocation), its code
            // stands for the asked image.
            if (next_ == at) return code; // the stream ended before it
            if (at == index) {
                if (code == IM_ERR_NONE) out = std::move(p);
                else stream_frame(out);
                return code;
            }
        }
    }

private:
    // A frame as the container describes every frame of the stream, without pixels: what a
    // frame whose data gives no picture still tells.
    void stream_frame(Picture &out) const {
        // Pixels stay empty; GIF streams report IM_MAP and all others IM_RGB.
        out = Picture();
        if (fmt_ && stream_ >= 0) {
            out.width = fmt_->streams[stream_]->codecpar->width;
            out.height = fmt_->streams[stream_]->codecpar->height;
        }
        out.color_space = palette_source_ ? IM_MAP : IM_RGB;
    }

    // Reopens the file and resets all decoding state, which is also how the reader rewinds;
    // format_ and compression_ are set again on each reopen.
    int start() {
        fmt_.reset();
        dec_.reset();
        next_ = 0;
        at_end_ = false;
        queue_.clear();
        AVFormatContext *raw = nullptr;
        AVDictionary *opts = nullptr;
        // Only plain files: a name never selects a network protocol or an image sequence.
        av_dict_set(&opts, "protocol_whitelist", "file", 0);
        av_dict_set(&opts, "pattern_type", "none", 0);
        int r = avformat_open_input(&raw, ("file:" + name_).c_str(), nullptr, &opts);
        av_dict_free(&opts);
        // A missing or unreadable file is IM_ERR_OPEN; any other failure means the content is not
        // recognised.
        if (r < 0) return r == AVERROR(ENOENT) || r == AVERROR(EACCES) ? IM_ERR_OPEN : IM_ERR_FORMAT;
        fmt_.reset(raw);
        if (avformat_find_stream_info(raw, nullptr) < 0) return IM_ERR_FORMAT;
        stream_ = av_find_best_stream(raw, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        if (stream_ < 0) return IM_ERR_FORMAT;
        const AVCodecParameters *par = raw->streams[stream_]->codecpar;
        const AVCodec *codec = avcodec_find_decoder(par->codec_id);
        if (!codec) return IM_ERR_COMPRESS;
        palette_source_ = par->codec_id == AV_CODEC_ID_GIF;
        dec_.reset(avcodec_alloc_context3(codec));
        if (!dec_) return IM_ERR_MEM;
        if (avcodec_parameters_to_context(dec_.get(), par) < 0) return IM_ERR_FORMAT;
        dec_->thread_count = 1;
        if (avcodec_open2(dec_.get(), codec, nullptr) < 0) return IM_ERR_COMPRESS;
        format_ = container_name(raw->iformat->name, par->codec_id);
        compression_ = codec->name;
        return IM_ERR_NONE;
    }

    // Known demuxers get fixed names and single-image demuxers are named by codec; any other
    // demuxer name is cut at its first comma, upper-cased and limited to 9 characters, so "mpegts"
    // gives "MPEGTS".
    static std::string container_name(const char *demuxer, AVCodecID codec) {
        std::string d = demuxer ? demuxer : "";
        if (d == "avi") return "AVI";
        if (d.rfind("mov", 0) == 0) return "MOV";
        if (d.rfind("matroska", 0) == 0) return "MKV";
        if (d == "gif") return "GIF";
        switch (codec) {
        case AV_CODEC_ID_PNG: return "PNG";
        case AV_CODEC_ID_MJPEG: return "JPEG";
        case AV_CODEC_ID_BMP: return "BMP";
        case AV_CODEC_ID_PPM: case AV_CODEC_ID_PGM: case AV_CODEC_ID_PBM: case AV_CODEC_ID_PAM:
            return "PNM";
        case AV_CODEC_ID_TARGA: return "TGA";
        case AV_CODEC_ID_GIF: return "GIF";
        default: break;
        }
        std::string upper;
        for (char c : d.substr(0, d.find(','))) upper += (char)std::toupper((unsigned char)c);
        return upper.substr(0, 9);
    }

    // Empty packets are skipped both when counting and when decoding, so numbering agrees with
    // count().
    bool is_image(const AVPacket *pkt) const { return pkt->stream_index == stream_ && pkt->size > 0; }

    // Gives image next_ and moves on. Image i is the picture of the stream's packet i, or an
    // error when that packet does not decode: a broken packet costs its own image, not the
    // place of every image after it.
    int decode_next(Picture &out) {
        // Fails when the last start() did not finish.
        if (!fmt_ || !dec_) return IM_ERR_ACCESS;
        for (;;) {
            // The front slot is image next_; it leaves the queue only once the decoder has settled
            // it, keeping packet order even when pictures come out late.
            if (!queue_.empty() && !queue_.front().waiting) {
                Slot slot = std::move(queue_.front());
                queue_.pop_front();
                next_++;
                if (slot.code == IM_ERR_NONE) out = std::move(slot.picture);
                return slot.code;
            }
            // After the end-of-file flush no waiting slot will get a picture, so they are marked
            // broken one at a time from the front.
            if (at_end_) {
                if (queue_.empty()) return IM_ERR_ACCESS; // beyond the last image
                // The decoder has given all it will: this packet had no picture.
                queue_.front().waiting = false;
                queue_.front().code = IM_ERR_COMPRESS;
                continue;
            }
            // A failed allocation returns without moving next_.
            int code = read_packet();
            if (code != IM_ERR_NONE) return code;
        }
    }

    // Reads the next packet of the stream into the decoder and collects the pictures it gives.
    int read_packet() {
        PacketPtr pkt(av_packet_alloc());
        if (!pkt) return IM_ERR_MEM;
        // The flush packet makes a delaying decoder give up the pictures it still holds.
        if (av_read_frame(fmt_.get(), pkt.get()) < 0) {
            at_end_ = true;
            avcodec_send_packet(dec_.get(), nullptr);
            return receive_pictures();
        }
        if (!is_image(pkt.get())) return IM_ERR_NONE;
        int r = avcodec_send_packet(dec_.get(), pkt.get());
        // Each stream packet gets a slot, even one the decoder refused, so a bad packet costs
        // exactly its own index.
        queue_.push_back(Slot{r < 0 ? IM_ERR_COMPRESS : IM_ERR_NONE, r >= 0, {}});
        int code = receive_pictures();
        // A decoder that holds no pictures back gives each packet's picture at once.
        if (!(dec_->codec->capabilities & AV_CODEC_CAP_DELAY))
            for (Slot &slot : queue_)
                if (slot.waiting) slot.waiting = false, slot.code = IM_ERR_COMPRESS;
        return code;
    }

    // Hands the decoder's pictures to the packets waiting for one, oldest first.
    int receive_pictures() {
        FramePtr frame(av_frame_alloc());
        if (!frame) return IM_ERR_MEM;
        for (;;) {
            // Each picture or decode error settles the oldest waiting slot; an error with no slot
            // waiting stops collecting.
            int r = avcodec_receive_frame(dec_.get(), frame.get());
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return IM_ERR_NONE;
            auto slot = std::find_if(queue_.begin(), queue_.end(), [](const Slot &s) { return s.waiting; });
            if (r < 0) {
                if (slot == queue_.end()) return IM_ERR_NONE;
                slot->waiting = false;
                slot->code = IM_ERR_COMPRESS;
                continue;
            }
            // A picture with no slot waiting is dropped, so surplus pictures never shift later
            // indices.
            if (slot != queue_.end()) {
                slot->waiting = false;
                slot->code = frame_to_picture(frame.get(), palette_source_, slot->picture);
            }
            av_frame_unref(frame.get());
        }
    }

    // An image read from the file ahead of its turn.
    struct Slot {
        // The image's result; final only once waiting is false.
        int code;
        bool waiting; // its packet went to the decoder, which has not given the picture yet
        Picture picture;
    };

    std::string name_;
    std::unique_ptr<AVFormatContext, FormatCloser> fmt_;
    std::unique_ptr<AVCodecContext, CodecCloser> dec_;
    int stream_ = -1;
    int count_ = 0;
    int next_ = 0; // index of the image decode_next gives next
    bool at_end_ = false;
    std::deque<Slot> queue_; // images next_, next_ + 1, ... as far as they have been read
    bool palette_source_ = false;
    // Result of decoding image 0 at open, returned by every read(0).
    int first_code_ = IM_ERR_NONE;
    Picture first_;
    std::string format_, compression_;
};

// ---- Writing ----

// RGB bytes of a picture of any colour space.
std::vector<uint8_t> picture_rgb(const Picture &p) {
    // Palette-based spaces are expanded through the palette; an index past its end gives 0, which
    // is black.
    if (p.color_space == IM_RGB) return p.pixels;
    std::vector<uint8_t> rgb(p.pixels.size() * 3);
    for (size_t i = 0; i < p.pixels.size(); i++) {
        uint8_t v = p.pixels[i];
        long c = v < p.palette.size() ? p.palette[v] : 0;
        rgb[3 * i] = (uint8_t)(c >> 16);
        rgb[3 * i + 1] = (uint8_t)(c >> 8);
        rgb[3 * i + 2] = (uint8_t)c;
    }
    return rgb;
}

// Rows are padded to the 32-byte alignment; callers write through linesize.
FramePtr new_frame(int width, int height, AVPixelFormat format) {
    FramePtr f(av_frame_alloc());
    if (!f) return nullptr;
    f->format = format;
    f->width = width;
    f->height = height;
    if (av_frame_get_buffer(f.get(), 32) < 0) return nullptr;
    return f;
}

// The reverse of copy_rows: packed source rows into the frame's padded rows.
void fill_rows(AVFrame *f, const std::vector<uint8_t> &src, int row_bytes) {
    for (int y = 0; y < f->height; y++)
        std::memcpy(f->data[0] + (ptrdiff_t)y * f->linesize[0], src.data() + (size_t)y * row_bytes,
                    row_bytes);
}

// A palette picture for GIF: exact when the picture has at most 256 colours, else a uniform
// 6 x 7 x 6 colour cube.
Picture to_palette(const Picture &p) {
    // MAP, GRAY and BINARY pictures already hold indices; only the palette changes, padded to 256
    // entries, binary pictures getting binary_palette.
    if (p.color_space != IM_RGB) {
        Picture q = p;
        if (q.color_space == IM_BINARY) q.palette = binary_palette();
        q.palette.resize(256, 0);
        return q;
    }
    Picture q = p;
    if (index_colours(q)) {
        q.palette.resize(256, 0);
        return q;
    }
    // index_colours may have changed q partway, so it starts over from p.
    q = p;
    q.color_space = IM_MAP;
    q.palette.assign(256, 0);
    // 6 x 7 x 6 levels fill 252 entries at r * 42 + g * 6 + b, leaving entries 252 to 255 black;
    // green level 3 of 7, for example, is 3 * 255 / 6 = 127.
    for (int r = 0; r < 6; r++)
        for (int g = 0; g < 7; g++)
            for (int b = 0; b < 6; b++)
                q.palette[r * 42 + g * 6 + b] = ((long)(r * 255 / 5) << 16) | ((long)(g * 255 / 6) << 8) | (b * 255 / 5);
    std::vector<uint8_t> indices(p.pixels.size() / 3);
    for (size_t i = 0; i < indices.size(); i++) {
        // Nearest level by rounding: red 200 gives (1000 + 127) / 255 = 4 and green 200 gives
        // (1200 + 127) / 255 = 5, so index 4 * 42 + 5 * 6 + b.
        int r = (p.pixels[3 * i] * 5 + 127) / 255;
        int g = (p.pixels[3 * i + 1] * 6 + 127) / 255;
        int b = (p.pixels[3 * i + 2] * 5 + 127) / 255;
        indices[i] = (uint8_t)(r * 42 + g * 6 + b);
    }
    q.pixels = std::move(indices);
    return q;
}

// A picture as a frame of the encoder's pixel format.
FramePtr picture_frame(const Picture &p, AVPixelFormat format) {
    const int w = p.width, h = p.height;
    switch (format) {
    case AV_PIX_FMT_PAL8: {
        Picture q = to_palette(p);
        FramePtr f = new_frame(w, h, format);
        if (!f) return nullptr;
        fill_rows(f.get(), q.pixels, w);
        auto *pal = reinterpret_cast<uint32_t *>(f->data[1]);
        // Entries are 32-bit words in the frame, written fully opaque.
        for (int i = 0; i < 256; i++) pal[i] = 0xFF000000u | (uint32_t)(q.palette[i] & 0xFFFFFF);
        return f;
    }
    case AV_PIX_FMT_GRAY8: {
        FramePtr f = new_frame(w, h, format);
        if (!f) return nullptr;
        // In specs only grey pictures map to GRAY8, so their bytes are written as levels.
        fill_rows(f.get(), p.pixels, w);
        return f;
    }
    case AV_PIX_FMT_MONOBLACK:
    case AV_PIX_FMT_MONOWHITE: {
        FramePtr f = new_frame(w, h, format);
        if (!f) return nullptr;
        const int white_bit = format == AV_PIX_FMT_MONOBLACK ? 1 : 0;
        // Each row is zeroed first because bits are ORed in; a nonzero pixel gets the white bit,
        // which MONOWHITE writes as 0.
        for (int y = 0; y < h; y++) {
            uint8_t *row = f->data[0] + (ptrdiff_t)y * f->linesize[0];
            std::memset(row, 0, (w + 7) / 8);
            for (int x = 0; x < w; x++) {
                int bit = p.pixels[(size_t)y * w + x] ? white_bit : 1 - white_bit;
                row[x >> 3] |= (uint8_t)(bit << (7 - (x & 7)));
            }
        }
        return f;
    }
    // Every other target goes through packed RGB, then swscale when the encoder wants another
    // format such as BGR24 or a YUVJ format.
    default: {
        FramePtr rgb = new_frame(w, h, AV_PIX_FMT_RGB24);
        if (!rgb) return nullptr;
        fill_rows(rgb.get(), picture_rgb(p), w * 3);
        if (format == AV_PIX_FMT_RGB24) return rgb;
        return convert_frame(rgb.get(), format);
    }
    }
}

struct FormatSpec {
    const char *name;
    bool multi;        // appends images (a muxer) rather than holding one
    const char *muxer; // for multi-image formats
    AVCodecID codec;
    // Pixel format per colour space (RGB, MAP, GRAY, BINARY); NONE: refused.
    AVPixelFormat pix[4];
};

// Looked up by exact name in new_ffmpeg; pix is indexed by color_space, so its order must follow
// the numeric values of IM_RGB, IM_MAP, IM_GRAY and IM_BINARY.
const FormatSpec specs[] = {
    {"AVI", true, "avi", AV_CODEC_ID_MJPEG,
     {AV_PIX_FMT_YUVJ420P, AV_PIX_FMT_YUVJ420P, AV_PIX_FMT_YUVJ420P, AV_PIX_FMT_YUVJ420P}},
    {"GIF", true, "gif", AV_CODEC_ID_GIF,
     {AV_PIX_FMT_PAL8, AV_PIX_FMT_PAL8, AV_PIX_FMT_PAL8, AV_PIX_FMT_PAL8}},
    {"BMP", false, nullptr, AV_CODEC_ID_BMP,
     {AV_PIX_FMT_BGR24, AV_PIX_FMT_PAL8, AV_PIX_FMT_GRAY8, AV_PIX_FMT_MONOBLACK}},
    {"PNG", false, nullptr, AV_CODEC_ID_PNG,
     {AV_PIX_FMT_RGB24, AV_PIX_FMT_PAL8, AV_PIX_FMT_GRAY8, AV_PIX_FMT_MONOBLACK}},
    {"JPEG", false, nullptr, AV_CODEC_ID_MJPEG,
     {AV_PIX_FMT_YUVJ444P, AV_PIX_FMT_NONE, AV_PIX_FMT_YUVJ444P, AV_PIX_FMT_NONE}},
    {"PNM", false, nullptr, AV_CODEC_ID_NONE, // codec chosen per colour space
     {AV_PIX_FMT_RGB24, AV_PIX_FMT_NONE, AV_PIX_FMT_GRAY8, AV_PIX_FMT_MONOWHITE}},
    {"TGA", false, nullptr, AV_CODEC_ID_TARGA,
     {AV_PIX_FMT_BGR24, AV_PIX_FMT_PAL8, AV_PIX_FMT_GRAY8, AV_PIX_FMT_NONE}},
};

// PNM picks by colour space: RGB gives PPM, GRAY gives PGM and anything else gives PBM, MAP being
// refused in the table.
AVCodecID codec_for(const FormatSpec &spec, int color_space) {
    if (spec.codec != AV_CODEC_ID_NONE) return spec.codec;
    return color_space == IM_RGB ? AV_CODEC_ID_PPM
           : color_space == IM_GRAY ? AV_CODEC_ID_PGM
                                    : AV_CODEC_ID_PBM;
}

// Opens an encoder for one image size and pixel format.
std::unique_ptr<AVCodecContext, CodecCloser> open_encoder(AVCodecID id, int width, int height,
                                                          AVPixelFormat format, bool global_header) {
    const AVCodec *codec = avcodec_find_encoder(id);
    if (!codec) return nullptr;
    std::unique_ptr<AVCodecContext, CodecCloser> enc(avcodec_alloc_context3(codec));
    if (!enc) return nullptr;
    enc->width = width;
    enc->height = height;
    enc->pix_fmt = format;
    // A fixed 25 frames per second: frames are numbered 0, 1, 2..., so a recording plays at 25 fps
    // whatever the capture rate was.
    enc->time_base = AVRational{1, 25};
    enc->framerate = AVRational{25, 1};
    enc->thread_count = 1;
    if (id == AV_CODEC_ID_MJPEG) {
        // High quality, so that recordings stay close to the frames.
        enc->flags |= AV_CODEC_FLAG_QSCALE;
        // A fixed quantiser of 2 through QSCALE, for every frame.
        enc->global_quality = FF_QP2LAMBDA * 2;
        // Full range goes with the YUVJ formats used for JPEG and AVI; the writers copy it onto
        // each frame.
        enc->color_range = AVCOL_RANGE_JPEG;
    }
    // Requested when the muxer wants codec headers in the stream parameters instead of the
    // packets.
    if (global_header) enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary *opts = nullptr;
    if (id == AV_CODEC_ID_GIF) av_dict_set(&opts, "gifflags", "0", 0); // whole frames
    int r = avcodec_open2(enc.get(), codec, &opts);
    av_dict_free(&opts);
    if (r < 0) return nullptr;
    return enc;
}

// One image per file: the encoded image is the file.
class ImageWriter : public Writer {
public:
    ImageWriter(const FormatSpec &spec, FILE *file) : spec_(spec), file_(file) {}
    ~ImageWriter() override { finish(); }

    // One image per file: after a successful write every picture is refused with IM_ERR_DATA; size
    // is not checked.
    int accepts(int, int, int color_space) const override {
        if (count_ > 0) return IM_ERR_DATA;
        return spec_.pix[color_space] == AV_PIX_FMT_NONE ? IM_ERR_DATA : IM_ERR_NONE;
    }

    int write(const Picture &p) override {
        int code = accepts(p.width, p.height, p.color_space);
        if (code != IM_ERR_NONE) return code;
        if (!file_) return IM_ERR_ACCESS;
        AVPixelFormat format = spec_.pix[p.color_space];
        // A fresh encoder per write, sized for this picture.
        auto enc = open_encoder(codec_for(spec_, p.color_space), p.width, p.height, format, false);
        if (!enc) return IM_ERR_COMPRESS;
        compression_ = enc->codec->name;
        FramePtr frame = picture_frame(p, format);
        PacketPtr pkt(av_packet_alloc());
        if (!frame || !pkt) return IM_ERR_MEM;
        if (enc->color_range == AVCOL_RANGE_JPEG) frame->color_range = AVCOL_RANGE_JPEG;
        if (avcodec_send_frame(enc.get(), frame.get()) < 0) return IM_ERR_COMPRESS;
        // Flushing at once lets the single image's packets be received below.
        avcodec_send_frame(enc.get(), nullptr);
        while (avcodec_receive_packet(enc.get(), pkt.get()) == 0) {
            const size_t size = pkt->size;
            const size_t n = std::fwrite(pkt->data, 1, size, file_);
            av_packet_unref(pkt.get());
            if (n != size) return IM_ERR_ACCESS;
        }
        // Buffered write errors appear only at the flush.
        if (std::fflush(file_) != 0 || std::ferror(file_)) return IM_ERR_ACCESS;
        count_ = 1;
        return IM_ERR_NONE;
    }

    // Closes the file once; a later call, the destructor's included, returns IM_ERR_NONE.
    int finish() override {
        if (!file_) return IM_ERR_NONE;
        int r = std::fclose(file_);
        file_ = nullptr;
        return r == 0 ? IM_ERR_NONE : IM_ERR_ACCESS;
    }

    int count() const override { return count_; }
    std::string compression() const override { return compression_; }

private:
    // Refers into the static specs table, which outlives every writer.
    const FormatSpec &spec_;
    FILE *file_;
    int count_ = 0;
    std::string compression_ = "NONE";
};

// Many images per file through a muxer: one frame per image.
class VideoWriter : public Writer {
public:
    VideoWriter(const FormatSpec &spec) : spec_(spec) {}
    ~VideoWriter() override { finish(); }

    // Opens the output file now; stream, encoder and header wait for the first picture, which
    // fixes size and pixel format.
    int create(const std::string &name) {
        AVFormatContext *raw = nullptr;
        if (avformat_alloc_output_context2(&raw, nullptr, spec_.muxer, nullptr) < 0 || !raw)
            return IM_ERR_MEM;
        oc_ = raw;
        AVDictionary *opts = nullptr;
        av_dict_set(&opts, "protocol_whitelist", "file", 0);
        int r = avio_open2(&oc_->pb, ("file:" + name).c_str(), AVIO_FLAG_WRITE, nullptr, &opts);
        av_dict_free(&opts);
        return r < 0 ? IM_ERR_OPEN : IM_ERR_NONE;
    }

    // After a failed first start every picture is refused; later pictures must match the first
    // one's size.
    int accepts(int width, int height, int color_space) const override {
        if (failed_) return IM_ERR_ACCESS;
        if (spec_.pix[color_space] == AV_PIX_FMT_NONE) return IM_ERR_DATA;
        if (enc_ && (width != enc_->width || height != enc_->height)) return IM_ERR_DATA;
        return IM_ERR_NONE;
    }

    int write(const Picture &p) override {
        int code = accepts(p.width, p.height, p.color_space);
        if (code != IM_ERR_NONE) return code;
        AVPixelFormat format = spec_.pix[p.color_space];
        if (!enc_) {
            code = start(p.width, p.height, format);
            if (code != IM_ERR_NONE) {
                failed_ = true;
                return code;
            }
        }
        FramePtr frame = picture_frame(p, format);
        if (!frame) return IM_ERR_MEM;
        // The image number, in the encoder's 1/25 time base.
        frame->pts = count_;
        if (enc_->color_range == AVCOL_RANGE_JPEG) frame->color_range = AVCOL_RANGE_JPEG;
        if (avcodec_send_frame(enc_.get(), frame.get()) < 0) return IM_ERR_COMPRESS;
        // Packets ready so far are written now, so a write failure is reported on the image that
        // met it.
        code = drain();
        if (code != IM_ERR_NONE) return code;
        count_++;
        return IM_ERR_NONE;
    }

    // Flushes delayed packets and writes the trailer only when a header went out; a file that got
    // no image is just closed. A second call returns IM_ERR_NONE since oc_ is then null.
    int finish() override {
        if (!oc_) return IM_ERR_NONE;
        int code = IM_ERR_NONE;
        if (header_written_) {
            if (enc_ && avcodec_send_frame(enc_.get(), nullptr) >= 0) code = drain();
            if (av_write_trailer(oc_) < 0) code = IM_ERR_ACCESS;
        }
        if (oc_->pb && avio_closep(&oc_->pb) < 0) code = IM_ERR_ACCESS;
        avformat_free_context(oc_);
        oc_ = nullptr;
        enc_.reset();
        return code;
    }

    int count() const override { return count_; }
    std::string compression() const override { return enc_ ? enc_->codec->name : "NONE"; }

private:
    int start(int width, int height, AVPixelFormat format) {
        // open_encoder then places codec headers where this container expects them.
        bool global = (oc_->oformat->flags & AVFMT_GLOBALHEADER) != 0;
        enc_ = open_encoder(spec_.codec, width, height, format, global);
        if (!enc_) return IM_ERR_COMPRESS;
        AVStream *st = avformat_new_stream(oc_, nullptr);
        if (!st) return IM_ERR_MEM;
        // avformat_write_header may change the stream time base, so drain rescales packet times to
        // the stream's value.
        st->time_base = enc_->time_base;
        st->avg_frame_rate = enc_->framerate;
        if (avcodec_parameters_from_context(st->codecpar, enc_.get()) < 0) return IM_ERR_MEM;
        if (avformat_write_header(oc_, nullptr) < 0) return IM_ERR_ACCESS;
        header_written_ = true;
        return IM_ERR_NONE;
    }

    int drain() {
        PacketPtr pkt(av_packet_alloc());
        if (!pkt) return IM_ERR_MEM;
        while (avcodec_receive_packet(enc_.get(), pkt.get()) == 0) {
            av_packet_rescale_ts(pkt.get(), enc_->time_base, oc_->streams[0]->time_base);
            pkt->stream_index = 0;
            if (av_interleaved_write_frame(oc_, pkt.get()) < 0) return IM_ERR_ACCESS;
        }
        // Write errors (a full disk) surface at the flush.
        avio_flush(oc_->pb);
        if (oc_->pb->error < 0) return IM_ERR_ACCESS;
        return IM_ERR_NONE;
    }

    const FormatSpec &spec_;
    AVFormatContext *oc_ = nullptr;
    std::unique_ptr<AVCodecContext, CodecCloser> enc_;
    bool header_written_ = false;
    bool failed_ = false;
    int count_ = 0;
};

} // namespace

// On failure the reader is discarded and only the code in *error remains.
std::unique_ptr<Reader> open_ffmpeg(const std::string &name, int *error) {
    quiet_ffmpeg();
    auto reader = std::make_unique<FfmpegReader>();
    *error = reader->open(name);
    if (*error != IM_ERR_NONE) return nullptr;
    return reader;
}

// Names match exactly: "jpeg" finds nothing and gives IM_ERR_FORMAT.
std::unique_ptr<Writer> new_ffmpeg(const std::string &name, const std::string &format, int *error) {
    quiet_ffmpeg();
    for (const FormatSpec &spec : specs) {
        if (format != spec.name) continue;
        if (spec.multi) {
            auto writer = std::make_unique<VideoWriter>(spec);
            *error = writer->create(name);
            if (*error != IM_ERR_NONE) return nullptr;
            return writer;
        }
        // The file is created or truncated now, before any picture is known to be accepted.
        FILE *file = std::fopen(name.c_str(), "wb");
        if (!file) {
            *error = IM_ERR_OPEN;
            return nullptr;
        }
        *error = IM_ERR_NONE;
        return std::make_unique<ImageWriter>(spec, file);
    }
    *error = IM_ERR_FORMAT;
    return nullptr;
}

} // namespace imaging
