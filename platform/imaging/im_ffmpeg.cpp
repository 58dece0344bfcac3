// Reading and writing over FFmpeg.
#include "platform/imaging/im_internal.h"

namespace imaging {

std::unique_ptr<Reader> open_ffmpeg(const std::string &, int *error) {
    *error = IM_ERR_FORMAT;
    return nullptr;
}

std::unique_ptr<Writer> new_ffmpeg(const std::string &, const std::string &, int *error) {
    *error = IM_ERR_FORMAT;
    return nullptr;
}

} // namespace imaging
