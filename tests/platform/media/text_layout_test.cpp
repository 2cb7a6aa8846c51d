#include <gtest/gtest.h>

#include "platform/media/TextLayout.h"

namespace {

// More sizes than fonts are kept open: the full cache drops fonts no layout
// holds any more, which closes them, and layouts go on laying out.
TEST(TextFonts, MoreSizesThanOpenFontsAreKept) {
    for (int size = 1; size <= 150; ++size) {
        lk::media::TextLayout layout("Ag", "ArialMT", static_cast<float>(size), lk::media::TextAlign::left);
        ASSERT_TRUE(layout.hasFont()) << size;
        EXPECT_GT(layout.width(), 0) << size;
    }
}

} // namespace
