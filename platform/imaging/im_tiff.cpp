// Multi-page TIFF over libtiff.
#include "platform/imaging/im_internal.h"

namespace imaging {

bool looks_like_tiff(const std::string &) { return false; }

std::unique_ptr<Reader> open_tiff(const std::string &, int *error) {
    *error = IM_ERR_FORMAT;
    return nullptr;
}

std::unique_ptr<Writer> new_tiff(const std::string &, int *error) {
    *error = IM_ERR_FORMAT;
    return nullptr;
}

} // namespace imaging
