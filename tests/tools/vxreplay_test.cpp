// vxreplay replaying stored actions as the viewer does, with values only a
// damaged or hand-made action file carries: the operations themselves refuse
// or bound them, whoever replays them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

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
        ILImage image;
        ASSERT_EQ(ILCreateImage(&image, 64, 48, IL_BGR8, nullptr), IL_OK);
        for (uint32_t y = 0; y < 48; ++y)
            for (uint32_t x = 0; x < 3 * 64; ++x)
                image.data[y * image.stride + x] = uint8_t(x * 7 + y * 13);
        ILHandle* h = ILCreateHandle("test");
        EXPECT_EQ(ILSaveImage(h, ILUtf8ToPath((dir / "in.png").string()).c_str(), &image, nullptr),
                  IL_OK);
        ILDestroyHandle(h);
        ILFreeImage(&image);
    }
    void TearDown() override { fs::remove_all(dir); }

    int Run(const std::string& arguments) {
        const int status = Shell("cd '" + dir.string() + "' && '" + tool.string() + "' " +
                                 arguments + " >stdout.txt 2>stderr.txt");
        err = ReadText(dir / "stderr.txt");
        return status;
    }

    // The action file the dialog records for these settings, with the four
    // bytes at `offset` (into the file) replaced by `value`.
    template <typename T>
    void MakeAction(const std::string& name, const std::string& settings, size_t offset, T value) {
        ASSERT_EQ(Run("action " + name + " " + settings), 0) << err;
        std::vector<uint8_t> bytes = ReadBytes(dir / name);
        ASSERT_LE(offset + sizeof value, bytes.size());
        std::memcpy(bytes.data() + offset, &value, sizeof value);
        WriteBytes(dir / name, bytes);
    }
};

// Each once gave an all-black picture (or an untinted one) with success.
TEST_F(VxReplay, SettingsThatAreNotNumbersAreRefused) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        const char* settings;
        size_t offset;
        float value;
    } cases[] = {
        {"tonemap 100 0 100 100 0 6500", 24, nan}, // black level
        {"colorfilter 90 50 270 0", 32, inf},      // light strength
        {"gauss 2 100 5 0", 24, nan},              // amount
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.settings);
        MakeAction("stored.vxa", c.settings, c.offset, c.value);
        fs::remove(dir / "out.png");
        EXPECT_EQ(Run("apply in.png stored.vxa out.png"), 1);
        EXPECT_NE(err.find("must be finite numbers"), std::string::npos) << err;
        EXPECT_FALSE(fs::exists(dir / "out.png"));
    }
}

// A stored radius of 100,000 took 1.4 GB: beyond the picture (and the
// dialog's 100) it blurs as the dialog's largest radius does.
TEST_F(VxReplay, GaussRadiusBeyondThePictureIsBounded) {
    MakeAction("far.vxa", "gauss 2 100 5 0", 28, int32_t{100000});
    MakeAction("near.vxa", "gauss 2 100 5 0", 28, int32_t{100});
    ASSERT_EQ(Run("apply in.png far.vxa far.png"), 0) << err;
    ASSERT_EQ(Run("apply in.png near.vxa near.png"), 0) << err;
    EXPECT_TRUE(ReadBytes(dir / "far.png") == ReadBytes(dir / "near.png"));
}

} // namespace
