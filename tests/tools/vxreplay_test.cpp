// The vxreplay program on an indexed picture, as the viewer's Wine cases run
// it. In the sanitizer build a leak ends the program with a failure status.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "imglib/format.h"
#include "imglib/image.h"
#include "imglib/io/path.h"
#include "support/files.h"
#include "support/test_folder.h"
#include "support/tools.h"

namespace fs = std::filesystem;
using namespace vxtest;

namespace {

class VxReplay : public ::testing::Test {
protected:
    fs::path tool = fs::path(VX_BUILD_DIR) / "tools" / "vxreplay";
    fs::path dir;
    std::string err;

    void SetUp() override {
        if (!fs::exists(tool)) GTEST_SKIP() << "vxreplay is not built at " << tool;
        dir = MakeTestFolder("vx_vxreplay");
    }
    void TearDown() override { fs::remove_all(dir); }

    int Run(const std::string& arguments) {
        const int status = Shell("cd '" + dir.string() + "' && '" + tool.string() + "' " +
                                 arguments + " >/dev/null 2>stderr.txt");
        err = ReadText(dir / "stderr.txt");
        return status;
    }
};

// A replayed projection and a tone-mapping preview of a picture with a
// palette: the projection's target and the preview copy the palette and
// must free their copies.
TEST_F(VxReplay, IndexedPictureProjectedAndPreviewed) {
    ILHandle* h = ILCreateHandle("test");
    ILImage image;
    ASSERT_EQ(ILCreateImage(&image, 16, 12, IL_INDEX8, nullptr), IL_OK);
    image.palette = new ILPalette(4);
    for (uint32_t i = 0; i < 4; ++i)
        image.palette->SetEntryBGR8(i, uint8_t(60 * i), uint8_t(200 - 40 * i), 90);
    for (uint32_t y = 0; y < 12; ++y)
        for (uint32_t x = 0; x < 16; ++x)
            image.data[y * image.stride + x] = uint8_t((x / 4 + y / 3) % 4);
    ASSERT_EQ(ILSaveImage(h, ILUtf8ToPath((dir / "in.bmp").string()).c_str(), &image, nullptr),
              IL_OK);

    ASSERT_EQ(Run("action list.vxa project 16 12 0 1 1"), 0) << err;
    ASSERT_EQ(Run("apply in.bmp list.vxa out.bmp"), 0) << err;
    ILImage out;
    ASSERT_EQ(ILLoadImage(h, ILUtf8ToPath((dir / "out.bmp").string()).c_str(), &out, nullptr),
              IL_OK);
    EXPECT_EQ(out.type, IL_INDEX8);
    ASSERT_NE(out.palette, nullptr);
    ASSERT_GE(out.palette->count, 4u);
    for (uint32_t i = 0; i < 4; ++i) {
        const ILPaletteEntry have = out.palette->GetEntry(i), want = image.palette->GetEntry(i);
        EXPECT_EQ(have.red, want.red) << i;
        EXPECT_EQ(have.green, want.green) << i;
        EXPECT_EQ(have.blue, want.blue) << i;
    }
    EXPECT_EQ(Run("preview in.bmp preview.png tonemap 0 0 1 1 0 1"), 0) << err;
    ILFreeImage(&out);
    ILFreeImage(&image);
    ILDestroyHandle(h);
}

} // namespace
