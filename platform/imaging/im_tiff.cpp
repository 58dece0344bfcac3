// Multi-page TIFF over libtiff: one image per page.
#include <tiffio.h>

#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/imaging/im_internal.h"

namespace imaging {
namespace {

void quiet_tiff() {
    // Broken files are reported through error codes, not on the terminal.
    static std::once_flag once;
    // Null handlers, installed once per process, silence libtiff's messages; every open and create
    // path calls this first.
    std::call_once(once, [] {
        TIFFSetErrorHandler(nullptr);
        TIFFSetWarningHandler(nullptr);
    });
}

// Lets unique_ptr close the TIFF handle, which for a file open for writing also writes out what is
// pending.
struct TiffCloser {
    void operator()(TIFF *t) const { TIFFClose(t); }
};

// Pages beyond this count are not offered (a loop of directories ends there as well).
constexpr int MAX_PAGES = 65535;

// Opens the file once and keeps the handle; each read seeks to the requested directory, so pages
// can be read in any order.
class TiffReader : public Reader {
public:
    int open(const std::string &name) {
        // No memory mapping: a file truncated under us then fails a read instead of faulting.
        tif_.reset(TIFFOpen(name.c_str(), "rm"));
        if (!tif_) return IM_ERR_FORMAT;
        // TIFFOpen already sits on the first directory, so counting starts at one page and each
        // successful TIFFReadDirectory adds one, up to MAX_PAGES.
        int pages = 0;
        do {
            pages++;
        } while (pages < MAX_PAGES && TIFFReadDirectory(tif_.get()));
        count_ = pages;
        Picture first;
        // The first page must decode for the file to open, so a TIFF whose first page is
        // unreadable reports IM_ERR_FORMAT here instead of failing later.
        if (read(0, first) != IM_ERR_NONE) return IM_ERR_FORMAT;
        return IM_ERR_NONE;
    }

    int count() const override { return count_; }
    std::string format() const override { return "TIFF"; }
    std::string compression() const override { return compression_; }

    int read(int index, Picture &out) override {
        TIFF *t = tif_.get();
        // An index outside the counted pages and a failed seek both give an access error.
        if (index < 0 || index >= count_ || !TIFFSetDirectory(t, (tdir_t)index)) return IM_ERR_ACCESS;
        uint32_t width = 0, height = 0;
        // Defaults used when a tag is absent; photometric is read without libtiff's defaults and
        // falls back to min-is-black.
        uint16_t bps = 1, spp = 1, photometric = PHOTOMETRIC_MINISBLACK, compression = COMPRESSION_NONE;
        uint16_t planar = PLANARCONFIG_CONTIG;
        if (!TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &width) || !TIFFGetField(t, TIFFTAG_IMAGELENGTH, &height))
            return IM_ERR_FORMAT;
        if (!size_ok(width, height)) return IM_ERR_DATA;
        TIFFGetFieldDefaulted(t, TIFFTAG_BITSPERSAMPLE, &bps);
        TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &spp);
        TIFFGetFieldDefaulted(t, TIFFTAG_PLANARCONFIG, &planar);
        TIFFGetFieldDefaulted(t, TIFFTAG_COMPRESSION, &compression);
        if (!TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &photometric)) photometric = PHOTOMETRIC_MINISBLACK;
        // Keeps the compression of the page read last, which is what compression() reports.
        compression_ = compression_name(compression);

        Picture p;
        p.width = (int)width;
        p.height = (int)height;
        const bool small_bits = bps == 1 || bps == 2 || bps == 4 || bps == 8;
        // The direct paths take only one sample per pixel of 1, 2, 4 or 8 bits in strips; tiles
        // and other layouts go to the RGBA reader.
        const bool one_sample = spp == 1 && small_bits && !TIFFIsTiled(t);
        if (one_sample && photometric == PHOTOMETRIC_PALETTE) {
            uint16_t *r = nullptr, *g = nullptr, *b = nullptr;
            if (!TIFFGetField(t, TIFFTAG_COLORMAP, &r, &g, &b)) return IM_ERR_FORMAT;
            p.color_space = IM_MAP;
            // The colormap has 1 << bps entries of 16 bits per channel; keeping the high byte maps
            // 0xFFFF to 0xFF and 0x8000 to 0x80.
            for (int i = 0; i < (1 << bps); i++)
                p.palette.push_back(((long)(r[i] >> 8) << 16) | ((long)(g[i] >> 8) << 8) | (b[i] >> 8));
            int code = read_samples(t, bps, p);
            // out receives the size and palette even when the samples fail to read, and the sample
            // error is returned.
            out = std::move(p);
            return code;
        }
        if (one_sample && (photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE)) {
            int code = read_samples(t, bps, p);
            if (code != IM_ERR_NONE) return code;
            const bool inverted = photometric == PHOTOMETRIC_MINISWHITE;
            // Samples are scaled to 0..255: with bps = 4, top is 15 and a sample of 7 becomes 7 *
            // 255 / 15 = 119, or 136 when min-is-white first inverts it to 8.
            const int top = (1 << bps) - 1;
            if (bps == 1) {
                p.color_space = IM_BINARY;
                p.palette = binary_palette();
                // Min-is-white one-bit pages are flipped so that 1 always means white, matching
                // the binary palette.
                if (inverted)
                    for (auto &v : p.pixels) v = (uint8_t)(1 - v);
            } else {
                p.color_space = IM_GRAY;
                p.palette = grey_palette();
                for (auto &v : p.pixels) v = (uint8_t)((inverted ? top - v : v) * 255 / top);
            }
            out = std::move(p);
            return IM_ERR_NONE;
        }
        // Everything else through libtiff's RGBA reader.
        char message[1024] = {};
        if (!TIFFRGBAImageOK(t, message)) return IM_ERR_DATA;
        // One packed 32-bit word per pixel, bounded by the size_ok check above; top-left
        // orientation yields the top-down rows Picture requires.
        std::vector<uint32_t> raster((size_t)width * height);
        if (!TIFFReadRGBAImageOriented(t, width, height, raster.data(), ORIENTATION_TOPLEFT, 0))
            return IM_ERR_ACCESS;
        p.color_space = IM_RGB;
        p.pixels.resize(raster.size() * 3);
        // Alpha is dropped; only the three colour channels are kept.
        for (size_t i = 0; i < raster.size(); i++) {
            p.pixels[3 * i] = (uint8_t)TIFFGetR(raster[i]);
            p.pixels[3 * i + 1] = (uint8_t)TIFFGetG(raster[i]);
            p.pixels[3 * i + 2] = (uint8_t)TIFFGetB(raster[i]);
        }
        out = std::move(p);
        return IM_ERR_NONE;
    }

private:
    // One sample of bps bits per pixel, scanline by scanline, into p.pixels.
    static int read_samples(TIFF *t, int bps, Picture &p) {
        const tmsize_t line = TIFFScanlineSize(t);
        // The scanline must hold at least ceil(width * bps / 8) bytes: a width of 10 at 4 bits
        // needs 5.
        const size_t needed = ((size_t)p.width * bps + 7) / 8;
        if (line <= 0 || (size_t)line < needed) return IM_ERR_FORMAT;
        std::vector<uint8_t> buffer((size_t)line);
        p.pixels.resize((size_t)p.width * p.height);
        const int mask = (1 << bps) - 1;
        for (int y = 0; y < p.height; y++) {
            if (TIFFReadScanline(t, buffer.data(), (uint32_t)y, 0) < 0) return IM_ERR_ACCESS;
            uint8_t *row = p.pixels.data() + (size_t)y * p.width;
            for (int x = 0; x < p.width; x++) {
                size_t bit = (size_t)x * bps;
                // Samples are packed from the high bit down: at bps = 2, pixel 5 starts at bit 10,
                // so it is byte 1 shifted right by 8 - 2 - 2 = 4 and masked with 3.
                row[x] = (uint8_t)((buffer[bit >> 3] >> (8 - bps - (bit & 7))) & mask);
            }
        }
        return IM_ERR_NONE;
    }

    // Both deflate tag values map to one name, and PackBits is reported as RLE.
    static std::string compression_name(uint16_t c) {
        switch (c) {
        case COMPRESSION_NONE: return "NONE";
        case COMPRESSION_LZW: return "LZW";
        case COMPRESSION_PACKBITS: return "RLE";
        case COMPRESSION_ADOBE_DEFLATE:
        case COMPRESSION_DEFLATE: return "DEFLATE";
        case COMPRESSION_JPEG: return "JPEG";
        case COMPRESSION_CCITTFAX3: return "CCITTFAX3";
        case COMPRESSION_CCITTFAX4: return "CCITTFAX4";
        default: return "UNKNOWN";
        }
    }

    std::unique_ptr<TIFF, TiffCloser> tif_;
    int count_ = 0;
    std::string compression_ = "NONE";
};

class TiffWriter : public Writer {
public:
    int create(const std::string &name) {
        // Mode "w" truncates an existing file; write then appends pages until finish.
        tif_.reset(TIFFOpen(name.c_str(), "w"));
        return tif_ ? IM_ERR_NONE : IM_ERR_OPEN;
    }

    // Any size and colour space is accepted while the file is open; after finish, every image is
    // refused.
    int accepts(int, int, int) const override { return tif_ ? IM_ERR_NONE : IM_ERR_ACCESS; }

    int write(const Picture &p) override {
        TIFF *t = tif_.get();
        if (!t) return IM_ERR_ACCESS;
        const bool binary = p.color_space == IM_BINARY;
        // Grey and binary are both stored min-is-black with one sample per pixel, binary at 1 bit
        // and the rest at 8.
        const uint16_t spp = p.color_space == IM_RGB ? 3 : 1;
        const uint16_t photometric = p.color_space == IM_RGB   ? PHOTOMETRIC_RGB
                                     : p.color_space == IM_MAP ? PHOTOMETRIC_PALETTE
                                                               : PHOTOMETRIC_MINISBLACK;
        TIFFSetField(t, TIFFTAG_IMAGEWIDTH, (uint32_t)p.width);
        TIFFSetField(t, TIFFTAG_IMAGELENGTH, (uint32_t)p.height);
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, (uint16_t)(binary ? 1 : 8));
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, spp);
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, photometric);
        TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
        TIFFSetField(t, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
        TIFFSetField(t, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(t, 0));
        std::vector<uint16_t> map[3];
        if (p.color_space == IM_MAP) {
            // The colormap is always written with 256 entries, whatever the palette's length;
            // entries past the palette stay black.
            for (auto &m : map) m.assign(256, 0);
            for (size_t i = 0; i < p.palette.size() && i < 256; i++) {
                // Widens each 8-bit channel to 16 bits by multiplying by 257, so 0xFF becomes
                // 0xFFFF and 0x80 becomes 0x8080.
                map[0][i] = (uint16_t)(((p.palette[i] >> 16) & 0xFF) * 257);
                map[1][i] = (uint16_t)(((p.palette[i] >> 8) & 0xFF) * 257);
                map[2][i] = (uint16_t)((p.palette[i] & 0xFF) * 257);
            }
            TIFFSetField(t, TIFFTAG_COLORMAP, map[0].data(), map[1].data(), map[2].data());
        }
        // Binary rows pack 8 pixels per byte, rounded up: a width of 10 needs 2 bytes.
        const size_t row_bytes = binary ? ((size_t)p.width + 7) / 8 : (size_t)p.width * spp;
        std::vector<uint8_t> line(row_bytes);
        for (int y = 0; y < p.height; y++) {
            const uint8_t *src = p.pixels.data() + (size_t)y * p.width * spp;
            if (binary) {
                std::fill(line.begin(), line.end(), 0);
                // Pixel x sets bit 0x80 >> (x & 7) of byte x >> 3, so pixel 9 sets 0x40 in byte 1.
                for (int x = 0; x < p.width; x++)
                    if (src[x]) line[x >> 3] |= (uint8_t)(0x80 >> (x & 7));
            } else {
                std::memcpy(line.data(), src, row_bytes);
            }
            if (TIFFWriteScanline(t, line.data(), (uint32_t)y, 0) < 0) return IM_ERR_ACCESS;
        }
        // Writing the directory closes this page so that the next write's tags start a new one;
        // the flush puts it on disk before the count grows.
        if (!TIFFWriteDirectory(t)) return IM_ERR_ACCESS;
        if (!TIFFFlush(t)) return IM_ERR_ACCESS;
        count_++;
        return IM_ERR_NONE;
    }

    int finish() override {
        // Closing the handle writes out the file; accepts and write then report IM_ERR_ACCESS.
        tif_.reset();
        return IM_ERR_NONE;
    }

    int count() const override { return count_; }
    std::string compression() const override { return "LZW"; }

private:
    std::unique_ptr<TIFF, TiffCloser> tif_;
    int count_ = 0;
};

} // namespace

// Matches the byte-order mark II or MM followed by the 16-bit version 42 (classic) or 43 (BigTIFF)
// in that byte order; a file shorter than four bytes goes to FFmpeg.
bool looks_like_tiff(const std::string &name) {
    FILE *f = std::fopen(name.c_str(), "rb");
    if (!f) return false;
    unsigned char magic[4] = {};
    size_t n = std::fread(magic, 1, 4, f);
    std::fclose(f);
    if (n != 4) return false;
    return (magic[0] == 'I' && magic[1] == 'I' && (magic[2] == 42 || magic[2] == 43) && magic[3] == 0) ||
           (magic[0] == 'M' && magic[1] == 'M' && magic[2] == 0 && (magic[3] == 42 || magic[3] == 43));
}

// error must not be null, since it is written unconditionally; on failure, the reader and its
// handle are freed on return.
std::unique_ptr<Reader> open_tiff(const std::string &name, int *error) {
    quiet_tiff();
    auto reader = std::make_unique<TiffReader>();
    *error = reader->open(name);
    if (*error != IM_ERR_NONE) return nullptr;
    return reader;
}

// Same contract as open_tiff, for a file to be created.
std::unique_ptr<Writer> new_tiff(const std::string &name, int *error) {
    quiet_tiff();
    auto writer = std::make_unique<TiffWriter>();
    *error = writer->create(name);
    if (*error != IM_ERR_NONE) return nullptr;
    return writer;
}

} // namespace imaging
