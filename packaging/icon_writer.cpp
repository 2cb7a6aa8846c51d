// Writes the player's own icon as a PNG of the given side, for the desktop's icon theme.
#include <cstdio>
#include <cstdlib>

#include "platform/media/ImageCodec.h"
#include "platform/window/WindowIcon.h"

int main(int argc, char** argv) {
    int side = argc == 3 ? std::atoi(argv[1]) : 0;
    if (side < 16 || side > lk::maxIconSide) {
        std::fprintf(stderr, "usage: larkspin-icon-writer SIDE FILE.png\n");
        return 2;
    }
    if (!lk::media::savePNG(lk::playerIcon(side), argv[2])) {
        std::fprintf(stderr, "larkspin-icon-writer: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
