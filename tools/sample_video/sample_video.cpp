// Writes the sample video: the pattern seen by a camera moving over it, one AVI image per frame.
// Usage: sample_video <output.avi>
#include "platform/imaging/im.h"
#include "tools/sample_video/sample_path.h"

#include <cstdio>
#include <vector>

// Exits with 2 on a usage error, 1 when the file cannot be created or a frame cannot be written,
// and 0 on success.
int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output.avi>\n", argv[0]);
        return 2;
    }
    // The AVI format must be registered before imFileNew can open a file by that format name.
    imFormatRegisterAVI();
    int error = 0;
    imFile *file = imFileNew(argv[1], "AVI", &error);
    if (!file) {
        std::fprintf(stderr, "cannot create %s (error %d)\n", argv[1], error);
        return 1;
    }
    // Each frame depends only on its index, through the camera path and the seed frame + 1, so
    // repeated runs write identical videos.
    for (int frame = 0; frame < sample::FRAME_COUNT; frame++) {
        RgbPlanes planes = render_pattern(sample::camera_at(frame), sample::frame_options(frame));
        std::vector<unsigned char> packed = render_packed_rgb(planes);
        const int packed_rgb = static_cast<int>(IM_RGB) | static_cast<int>(IM_PACKED);
        // Every frame writes its image info before its data.
        error = imFileWriteImageInfo(file, planes.width, planes.height, packed_rgb, IM_BYTE);
        if (error == IM_ERR_NONE) error = imFileWriteImageData(file, packed.data());
        if (error != IM_ERR_NONE) {
            std::fprintf(stderr, "cannot write frame %d of %s (error %d)\n", frame, argv[1], error);
            // On a failed frame, the partly written file is closed and then deleted.
            imFileClose(file);
            std::remove(argv[1]);
            return 1;
        }
    }
    imFileClose(file);
    return 0;
}
