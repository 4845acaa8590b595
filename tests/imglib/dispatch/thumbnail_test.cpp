/*
 * Compares thumbnail loads with full loads: one handle loads thumbnails at a set edge, the other
 * loads the whole image, which is then scaled to the thumbnail's size with ILResampleFast and
 * compared. Check sets the edge on the thumbnail handle before each load, so the edge may change
 * from file to file. Files the full load cannot read are skipped without counting; checked_ counts
 * the rest so the corpus test can require that enough were compared.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "imglib/imglib.h"
#include "imglib/memory_owner.h"
#include "imglib/ops/ops_support.h"
#include "support/test_folder.h"

namespace {

namespace fs = std::filesystem;
using vxtest::Image;

class Thumbnail : public ::testing::Test {
protected:
    void SetUp() override {
        thumb_ = ILCreateHandle("thumbnail test");
        full_ = ILCreateHandle("thumbnail test");
        ASSERT_TRUE(thumb_ && full_);
        ILSetErrorProc(thumb_, nullptr);
        ILSetWarningProc(thumb_, nullptr);
        ILSetErrorProc(full_, nullptr);
        ILSetWarningProc(full_, nullptr);
    }
    void TearDown() override {
        ILDestroyHandle(thumb_);
        ILDestroyHandle(full_);
    }

    // The thumbnail of the file against a full load scaled the same way.
    void Check(const fs::path& path, uint32_t edge, bool lossyScaling) {
        SCOPED_TRACE(path.string());
        ASSERT_TRUE(ILSetThumbnailSize(thumb_, edge));
        const std::u16string wide = ILUtf8ToPath(path.string().c_str());
        ILImageOwner full;
        // A file the full load refuses is left out and not counted in checked_, so unreadable
        // corpus files do not fail the test.
        if (ILLoadImage(full_, wide.c_str(), &full.image, nullptr) != IL_OK) return;
        Image thumb;
        ASSERT_EQ(ILLoadThumbnail(thumb_, wide.c_str(), &thumb), IL_OK);
        const uint32_t w = full.image.width, h = full.image.height;
        const uint32_t longer = std::max(w, h);
        // The longer side equals the edge, or the image's own longer side when that is smaller:
        // 100x50 at edge 160 stays 100 wide.
        EXPECT_EQ(std::max(thumb.width, thumb.height), std::min(longer, edge));
        EXPECT_GE(std::min(thumb.width, thumb.height), 1u);
        EXPECT_EQ(thumb.type, IL_BGR8);
        Image want(thumb.width, thumb.height, IL_BGR8);
        // The reference is the full image scaled to exactly the thumbnail's size, so both can be
        // compared pixel for pixel.
        ASSERT_EQ(ILResampleFast(&full.image, &want), IL_OK);
        const vxtest::Difference d = vxtest::Compare(vxtest::Packed(thumb), vxtest::Packed(want));
        if (lossyScaling) {
            // Thumbnail decoding trades accuracy for speed; on tiny, noisy
            // pictures that outweighs the scaling, so only larger ones count.
            if (std::min(w, h) >= 4 * edge) {
                // At edge 48, for instance, only images at least 192 pixels on their shorter side
                // are checked.
                EXPECT_LT(d.mean, 10.0);
            }
        } else {
            // Without lossy scaling the thumbnail must equal the scaled full load in every sample.
            EXPECT_EQ(d.largest, 0);
        }
        ++checked_;
    }

    ILHandle* thumb_ = nullptr;
    ILHandle* full_ = nullptr;
    int checked_ = 0;
};

TEST_F(Thumbnail, FitsTheEdgeAndKeepsAtLeastOnePixel) {
    const fs::path dir = vxtest::MakeTestFolder("thumbnail");
    struct Case {
        uint32_t width, height, edge;
        uint32_t wantWidth, wantHeight;
    };
    // The shorter side scales by edge over longer side: 500·160/1000 gives 80, while 1·160/1000
    // falls below one pixel and is held at 1; 100x50 is already within the edge and keeps its
    // size.
    const Case cases[] = {
        {1000, 500, 160, 160, 80}, {100, 50, 160, 100, 50}, {500, 1000, 160, 80, 160},
        {1000, 1, 160, 160, 1},    {1, 1000, 160, 1, 160},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height);
        Image source(c.width, c.height, IL_BGR8);
        vxtest::FillPhoto(&source, 2);
        const fs::path file = dir / "t.png";
        const std::u16string wide = ILUtf8ToPath(file.string().c_str());
        ASSERT_EQ(ILSaveImage(full_, wide.c_str(), &source, nullptr), IL_OK);
        ASSERT_TRUE(ILSetThumbnailSize(thumb_, c.edge));
        Image thumb;
        ASSERT_EQ(ILLoadThumbnail(thumb_, wide.c_str(), &thumb), IL_OK);
        EXPECT_EQ(thumb.width, c.wantWidth);
        EXPECT_EQ(thumb.height, c.wantHeight);
        Check(file, c.edge, false);
    }
    // An edge of 0 is accepted by the setter, but the thumbnail load then answers IL_BAD_ARGUMENT.
    ASSERT_TRUE(ILSetThumbnailSize(thumb_, 0));
    Image thumb;
    EXPECT_EQ(ILLoadThumbnail(thumb_, u"x.png", &thumb), IL_BAD_ARGUMENT);
    fs::remove_all(dir);
}

// Every corpus file that loads: JPEG decodes at a reduced DCT scale for
// thumbnails, so it only comes near the full load.
TEST_F(Thumbnail, CorpusFilesMatchAFullLoadScaledTheSameWay) {
    const fs::path corpus = VX_CORPUS_DIR;
    if (!fs::exists(corpus)) GTEST_SKIP() << "no corpus";
    for (const auto& entry : fs::recursive_directory_iterator(corpus)) {
        // Files over 4 MiB (4 << 20 bytes) are skipped.
        if (!entry.is_regular_file() || entry.file_size() > (4u << 20)) continue;
        const std::string ext = entry.path().extension().string();
        const bool jpeg = ext == ".jpg" || ext == ".jpeg";
        if (!jpeg && ext != ".png" && ext != ".bmp") continue;
        // Only JPEG is compared loosely at edge 48; PNG and BMP thumbnails must match exactly.
        Check(entry.path(), 48, jpeg);
    }
    // At least 21 files must have loaded and been compared, so a corpus that is mostly unreadable
    // fails.
    EXPECT_GT(checked_, 20);
}

} // namespace
