// Files: one interface over the FFmpeg and libtiff readers and writers.
#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <sys/stat.h>

#include "platform/imaging/im_internal.h"

using namespace imaging;

struct imFile {
    // Reading
    std::unique_ptr<Reader> reader;
    int current = -1; // index of the image held in `picture`, -1 for none
    Picture picture;
    bool undecodable = false; // the image last asked for has a size but data that does not decode
    // Writing
    std::unique_ptr<Writer> writer;
    std::string format;
    // Set by a successful imFileWriteImageInfo and cleared by the next imFileWriteImageData, so
    // each data call needs its own info call; the declared_* fields below hold meaning only while
    // it is true.
    bool declared = false;
    int declared_width = 0, declared_height = 0, declared_mode = 0;
    // Filled by imFileSaveImage and cleared by every imFileWriteImageData, so a palette applies to
    // one image only.
    std::vector<long> write_palette; // for the next palette image; empty: the grey ramp
};

namespace {

// Lets every public function accept a null error pointer.
void set_error(int *error, int code) {
    if (error) *error = code;
}

// The writable formats; "AVI" joins at the head when registered.
std::mutex format_mutex;
// Read and written only under format_mutex, together with the list below, so registration and
// lookups from different threads do not race.
bool avi_registered = false;
const char *const builtin_formats[] = {"BMP", "GIF", "JPEG", "PNG", "PNM", "TGA", "TIFF"};

// Exact, case-sensitive match: "tiff" is rejected, and "AVI" counts only after
// imFormatRegisterAVI.
bool format_known(const std::string &name) {
    std::lock_guard<std::mutex> lock(format_mutex);
    if (name == "AVI") return avi_registered;
    return std::any_of(std::begin(builtin_formats), std::end(builtin_formats),
                       [&](const char *f) { return name == f; });
}

// Copies at most room - 1 characters and always terminates, so a longer name is cut: with room 10,
// a 12-character name keeps its first 9.
void copy_text(char *target, const std::string &text, size_t room) {
    if (!target) return;
    size_t n = std::min(text.size(), room - 1);
    std::memcpy(target, text.data(), n);
    target[n] = 0;
}

} // namespace

imFile *imFileOpen(const char *file_name, int *error) {
    // The error starts at IM_ERR_OPEN so that a null name or a failed stat reports that code
    // without a further assignment.
    set_error(error, IM_ERR_OPEN);
    if (!file_name) return nullptr;
    try {
        std::string name = file_name;
        // Only regular files: a device or a pipe could be read for ever.
        struct stat st {};
        if (stat(file_name, &st) != 0) return nullptr;
        if (!S_ISREG(st.st_mode)) {
            set_error(error, IM_ERR_ACCESS);
            return nullptr;
        }
        int code = IM_ERR_OPEN;
        // The file's first bytes choose the backend: a TIFF signature goes to libtiff and anything
        // else to FFmpeg, whatever the file's extension.
        std::unique_ptr<Reader> reader =
            looks_like_tiff(name) ? open_tiff(name, &code) : open_ffmpeg(name, &code);
        if (!reader) {
            set_error(error, code);
            return nullptr;
        }
        auto *file = new imFile;
        file->reader = std::move(reader);
        set_error(error, IM_ERR_NONE);
        return file;
    } catch (const std::bad_alloc &) {
        set_error(error, IM_ERR_MEM);
        return nullptr;
    }
}

imFile *imFileNew(const char *file_name, const char *format, int *error) {
    // IM_ERR_FORMAT is the answer for a null argument or for a name absent from the format list.
    set_error(error, IM_ERR_FORMAT);
    if (!file_name || !format || !format_known(format)) return nullptr;
    try {
        int code = IM_ERR_OPEN;
        // TIFF is the one format written through libtiff; every other listed name, AVI included,
        // is passed to the FFmpeg writer as given.
        std::unique_ptr<Writer> writer =
            std::strcmp(format, "TIFF") == 0 ? new_tiff(file_name, &code)
                                             : new_ffmpeg(file_name, format, &code);
        if (!writer) {
            set_error(error, code);
            return nullptr;
        }
        auto *file = new imFile;
        file->writer = std::move(writer);
        file->format = format;
        set_error(error, IM_ERR_NONE);
        return file;
    } catch (const std::bad_alloc &) {
        set_error(error, IM_ERR_MEM);
        return nullptr;
    }
}

void imFileClose(imFile *ifile) {
    if (!ifile) return;
    // The writer's finish runs before delete so that the trailer or last page is written; its
    // result is not passed back.
    if (ifile->writer) ifile->writer->finish();
    delete ifile;
}

// Fills whichever outputs are non-null; format gets at most 9 characters and compression 19, so
// the caller's buffers need 10 and 20 bytes.
void imFileGetInfo(imFile *ifile, char *format, char *compression, int *image_count) {
    if (!ifile) return;
    if (ifile->reader) {
        copy_text(format, ifile->reader->format(), 10);
        copy_text(compression, ifile->reader->compression(), 20);
        if (image_count) *image_count = ifile->reader->count();
    } else if (ifile->writer) {
        copy_text(format, ifile->format, 10);
        copy_text(compression, ifile->writer->compression(), 20);
        if (image_count) *image_count = ifile->writer->count();
    }
}

// Decodes on demand and caches one image: asking again for the index held in current returns the
// cached size without decoding.
int imFileReadImageInfo(imFile *ifile, int index, int *width, int *height, int *file_color_mode,
                        int *file_data_type) {
    if (!ifile || !ifile->reader) return IM_ERR_ACCESS;
    if (index < 0 || index >= ifile->reader->count()) return IM_ERR_DATA;
    if (ifile->current != index) {
        // Invalidated before decoding so that a failed read leaves no index claiming the old
        // picture, and imFileReadImageData then reports IM_ERR_DATA.
        ifile->current = -1;
        ifile->undecodable = false;
        try {
            // Decoded into a local first; ifile->picture is replaced only when the read succeeds
            // or fails as undecodable with a usable size.
            Picture picture;
            int code = ifile->reader->read(index, picture);
            // A damaged frame of a video keeps its size; only its data read fails.
            if (code == IM_ERR_COMPRESS && size_ok(picture.width, picture.height))
                ifile->undecodable = true;
            else if (code != IM_ERR_NONE)
                return code;
            ifile->picture = std::move(picture);
        } catch (const std::bad_alloc &) {
            return IM_ERR_MEM;
        }
        // An undecodable image leaves current at -1, so asking for the same index again decodes it
        // again instead of serving a picture without pixels.
        if (!ifile->undecodable) ifile->current = index;
    }
    const Picture &p = ifile->picture;
    if (width) *width = p.width;
    if (height) *height = p.height;
    if (file_color_mode) *file_color_mode = p.color_space;
    // Every image is handed out as bytes, whatever the file's own sample depth.
    if (file_data_type) *file_data_type = IM_BYTE;
    return IM_ERR_NONE;
}

// Needs a successful imFileReadImageInfo first; the low byte of the flags must name IM_RGB
// whatever the picture's colour space, and a one-byte picture is then copied as its single plane.
int imFileReadImageData(imFile *ifile, void *data, int convert2bitmap, int color_mode_flags) {
    (void)convert2bitmap; // byte images are bitmaps already
    if (!ifile || !ifile->reader || !data) return IM_ERR_ACCESS;
    if (ifile->undecodable) return IM_ERR_COMPRESS;
    if (ifile->current < 0) return IM_ERR_DATA;
    if ((color_mode_flags & 0xFF) != IM_RGB) return IM_ERR_DATA;
    const Picture &p = ifile->picture;
    const size_t w = p.width, h = p.height;
    auto *out = static_cast<unsigned char *>(data);
    const size_t bpp = p.bytes_per_pixel();
    const bool packed = (color_mode_flags & IM_PACKED) != 0;
    for (size_t row = 0; row < h; row++) {
        // Output rows run bottom-up: output row 0 is picture row h - 1.
        const uint8_t *src = p.pixels.data() + (h - 1 - row) * w * bpp; // bottom-up
        if (bpp == 1 || packed) {
            std::memcpy(out + row * w * bpp, src, w * bpp);
        } else {
            // Unpacked RGB is written as three planes: for w = 2, h = 1, bytes 0-1 are red, 2-3
            // green and 4-5 blue, where packed output would be R G B R G B.
            for (size_t c = 0; c < 3; c++)
                for (size_t x = 0; x < w; x++) out[c * w * h + row * w + x] = src[3 * x + c];
        }
    }
    return IM_ERR_NONE;
}

// Reports a count of 0 unless an image decoded fully; a picture with no palette, such as one read
// as RGB from TIFF, also gives 0. The caller's array needs room for 256 entries.
void imFileGetPalette(imFile *ifile, long *palette, int *palette_count) {
    if (!ifile || !ifile->reader || ifile->current < 0) {
        if (palette_count) *palette_count = 0;
        return;
    }
    const auto &pal = ifile->picture.palette;
    int n = (int)std::min<size_t>(pal.size(), 256);
    if (palette) std::copy(pal.begin(), pal.begin() + n, palette);
    if (palette_count) *palette_count = n;
}

int imFileWriteImageInfo(imFile *ifile, int width, int height, int user_color_mode,
                         int user_data_type) {
    if (!ifile || !ifile->writer) return IM_ERR_ACCESS;
    // The old declaration is dropped first so that a rejected call never leaves an earlier one
    // usable.
    ifile->declared = false;
    int space = user_color_mode & 0xFF;
    if (user_data_type != IM_BYTE || space < IM_RGB || space > IM_BINARY) return IM_ERR_DATA;
    // IM_PACKED is the only flag allowed above the colour-space byte.
    if ((user_color_mode & ~(0xFF | IM_PACKED)) != 0) return IM_ERR_DATA;
    if (!size_ok(width, height)) return IM_ERR_DATA;
    // The writer has the last word, for instance when its format cannot store this size or colour
    // space.
    int code = ifile->writer->accepts(width, height, space);
    if (code != IM_ERR_NONE) return code;
    ifile->declared = true;
    ifile->declared_width = width;
    ifile->declared_height = height;
    ifile->declared_mode = user_color_mode;
    return IM_ERR_NONE;
}

int imFileWriteImageData(imFile *ifile, void *data) {
    if (!ifile || !ifile->writer || !data) return IM_ERR_ACCESS;
    if (!ifile->declared) return IM_ERR_DATA;
    // Consumed up front: whether this write succeeds or fails, the next image needs a new
    // imFileWriteImageInfo.
    ifile->declared = false;
    try {
        Picture p;
        p.width = ifile->declared_width;
        p.height = ifile->declared_height;
        p.color_space = ifile->declared_mode & 0xFF;
        const bool packed = (ifile->declared_mode & IM_PACKED) != 0;
        const size_t w = p.width, h = p.height, bpp = p.bytes_per_pixel();
        p.pixels.resize(w * h * bpp);
        const auto *in = static_cast<const unsigned char *>(data);
        for (size_t row = 0; row < h; row++) {
            uint8_t *dst = p.pixels.data() + (h - 1 - row) * w * bpp; // input is bottom-up
            if (bpp == 1 || packed) {
                std::memcpy(dst, in + row * w * bpp, w * bpp);
            } else {
                // Planar input becomes interleaved: the red of pixel x is read from plane 0, green
                // from w * h bytes further on, blue from 2 * w * h further on.
                for (size_t x = 0; x < w; x++)
                    for (size_t c = 0; c < 3; c++) dst[3 * x + c] = in[c * w * h + row * w + x];
            }
        }
        if (p.color_space == IM_BINARY) {
            // Any non-zero byte becomes 1, so a caller's 255 for white is stored as 1 to match the
            // two-entry palette.
            for (auto &v : p.pixels) v = v ? 1 : 0;
            p.palette = binary_palette();
        } else if (p.color_space == IM_GRAY) {
            p.palette = grey_palette();
        } else if (p.color_space == IM_MAP) {
            p.palette = ifile->write_palette.empty() ? grey_palette() : ifile->write_palette;
        }
        // Cleared even for non-palette images, so a palette set for one image never carries over
        // to a later one.
        ifile->write_palette.clear();
        return ifile->writer->write(p);
    } catch (const std::bad_alloc &) {
        return IM_ERR_MEM;
    }
}

// The planes of an imImageCreate image lie back to back from data[0], which is the planar layout
// imFileWriteImageData expects when IM_PACKED is absent.
int imFileSaveImage(imFile *ifile, const imImage *image) {
    if (!ifile || !ifile->writer) return IM_ERR_ACCESS;
    if (!image || !image->data || !image->data[0]) return IM_ERR_DATA;
    int code = imFileWriteImageInfo(ifile, image->width, image->height, image->color_space,
                                    image->data_type);
    if (code != IM_ERR_NONE) return code;
    // Set only after the info call succeeds, so a rejected image leaves write_palette untouched.
    if (image->color_space == IM_MAP && image->palette) {
        int n = std::clamp(image->palette_count, 0, 256);
        ifile->write_palette.assign(image->palette, image->palette + n);
        // A palette of zero entries becomes one black entry, so the write still uses the caller's
        // palette rather than falling back to the grey ramp.
        if (ifile->write_palette.empty()) ifile->write_palette.push_back(0);
    }
    return imFileWriteImageData(ifile, image->data[0]);
}

// Call with a null list to learn the count, then again with an array of that many pointers; the
// strings are static and must be neither freed nor changed.
void imFormatList(char **format_list, int *format_count) {
    std::lock_guard<std::mutex> lock(format_mutex);
    int n = 0;
    if (avi_registered) {
        if (format_list) format_list[n] = const_cast<char *>("AVI");
        n++;
    }
    for (const char *f : builtin_formats) {
        if (format_list) format_list[n] = const_cast<char *>(f);
        n++;
    }
    if (format_count) *format_count = n;
}

// Registration cannot be undone; from here on AVI heads the list and is accepted by imFileNew.
void imFormatRegisterAVI(void) {
    std::lock_guard<std::mutex> lock(format_mutex);
    avi_registered = true;
}
