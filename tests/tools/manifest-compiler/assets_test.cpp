// The files a manifest names: page files and the window icon.
#include <gtest/gtest.h>

#include "assets.h"
#include "test_files.h"

namespace {

using namespace manifest_compiler;
using namespace manifest_compiler_test;

TEST(IconDecoding, AddsOpaqueAlphaToRgbImages) {
    const fs::path file = fs::path(testing::TempDir()) / "velmora-rgb-icon.png";
    // Each byte of this colour is looked for below: 0x00, 0x43 = 67, 0xfd = 253, and 0xff = 255 as
    // the alpha.
    write_png(file, 32, 32, false, 0x0043fdffu);
    auto rgba = decode_icon(file, 32, 32);
    // Removed before the assertions, since a failing ASSERT returns from the test at once.
    fs::remove(file);
    ASSERT_TRUE(rgba.ok()) << rgba.error();
    // 32 x 32 pixels of 4 bytes each.
    ASSERT_EQ(rgba->size(), 4096u);
    for (std::size_t i = 0; i < rgba->size(); i += 4) {
        ASSERT_EQ((*rgba)[i], 0);
        ASSERT_EQ((*rgba)[i + 1], 67);
        ASSERT_EQ((*rgba)[i + 2], 253);
        ASSERT_EQ((*rgba)[i + 3], 255);
    }
}

}  // namespace
