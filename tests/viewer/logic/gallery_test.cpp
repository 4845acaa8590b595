/*
 * Writes HTML galleries into a scratch folder and checks the folders, thumbnail PNGs and page that
 * WriteGallery leaves there. The fixture builds a FolderList of selected entries, some given a
 * 30x20 thumbnail. Write calls WriteGallery with a fixed date formatter, a progress callback that
 * records the count done and stops after stopAfter_, and leftOut_, which collects the names that
 * got no thumbnail. Tests read Thumbnails.html back as bytes and search it for fragments.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "imglib/format.h"
#include "imglib/image.h"
#include "imglib/memory_owner.h"
#include "viewer/logic/gallery_html.h"
#include "support/test_folder.h"

namespace {

class Gallery : public ::testing::Test {
protected:
    // The folder path is widened char by char into UTF-16. Only the name and creation lines are
    // shown in each cell.
    void SetUp() override {
        handle_ = ILCreateHandle(nullptr);
        dir_ = vxtest::MakeTestFolder("vx_gallery");
        const std::string folder = (dir_ / "Vx HTML Gallery").string();
        folder_ = std::u16string(folder.begin(), folder.end());
        page_.layout = ComputeSheetLayout(ExportSettings{}, 64, 2);
        page_.show[kLineName] = page_.show[kLineCreated] = true;
    }
    void TearDown() override {
        // Thumbnails are released before the handle is destroyed and the scratch folder removed.
        FreeThumbnails(list_);
        ILDestroyHandle(handle_);
        std::filesystem::remove_all(dir_);
    }
    void AddEntry(const char16_t* name, bool withThumbnail) {
        FileEntry& e = list_.entries.emplace_back();
        SetEntryName(e, name);
        e.isSelected = 1;
        // The date formatter turns this time into the page text "day 86400".
        e.created = 86400;
        if (!withThumbnail) return;
        // A stride of 92 leaves two padding bytes past the 90 used by 30 three-byte pixels.
        const uint32_t w = 30, h = 20, stride = 92;
        auto* p = static_cast<uint8_t*>(ILAlloc(nullptr, stride * h));
        for (uint32_t i = 0; i < stride * h; ++i)
            p[i] = i % 3 == 2 ? 200 : 10; // red
        // The entry takes over p; FreeThumbnails in TearDown releases it.
        PublishThumbnail(e, p, PackThumbState(w, h, stride));
    }
    std::string Page() const {
        std::ifstream in(dir_ / "Vx HTML Gallery" / "Thumbnails.html", std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    GalleryResult Write() {
        return WriteGallery(
            handle_, folder_, page_, list_, [](int64_t t) { return "day " + std::to_string(t); },
            {[&](uint32_t done) {
                done_ = done;
                return done < stopAfter_;
            }},
            "12/10/26", "19:30:00", leftOut_);
    }
    ILHandle* handle_ = nullptr;
    std::filesystem::path dir_;
    std::u16string folder_;
    GalleryPage page_;
    FolderList list_;
    uint32_t done_ = 0;
    uint32_t stopAfter_ = 1000;
    std::vector<std::u16string> leftOut_;
};

TEST_F(Gallery, WritesFoldersThumbnailsAndPage) {
    AddEntry(u"a#1.jpg", true);
    AddEntry(u"b.png", true);
    ASSERT_EQ(Write(), GalleryResult::Written);
    EXPECT_EQ(done_, 2u);
    EXPECT_TRUE(std::filesystem::is_directory(dir_ / "Vx HTML Gallery" / "Images"));
    ILImageOwner thumb;
    const std::string png = (dir_ / "Vx HTML Gallery" / "Thumbnails" / "a#1.png").string();
    ASSERT_GE(
        ILLoadImage(handle_, std::u16string(png.begin(), png.end()).c_str(), &thumb.image, nullptr),
        IL_OK);
    EXPECT_EQ(thumb.image.width, 30u);
    EXPECT_EQ(thumb.image.height, 20u);
    const std::string page = Page();
    // The '#' in a#1.jpg stays in the thumbnail file name but is written as %23 in the page's src.
    // Two entries fill one row exactly, so no ROW 2 appears.
    EXPECT_NE(page.find("src=\"Thumbnails\\a%231.png\""), std::string::npos);
    EXPECT_NE(page.find("<a href=\"Images\\b.png\">"), std::string::npos);
    EXPECT_NE(page.find("created: day 86400<br />"), std::string::npos);
    EXPECT_NE(page.find("<!-- ROW 1 -->"), std::string::npos);
    EXPECT_EQ(page.find("<!-- ROW 2 -->"), std::string::npos);
    EXPECT_NE(page.find("</html>\r\n"), std::string::npos);

    // A second gallery reuses the folders and replaces the page.
    list_.entries[0].isSelected = 0;
    // A second write, with a#1 deselected and one cell per row, reuses the folders and overwrites
    // the page, so the name disappears.
    page_.layout = ComputeSheetLayout(ExportSettings{}, 64, 1);
    ASSERT_EQ(Write(), GalleryResult::Written);
    EXPECT_EQ(Page().find("a%231"), std::string::npos);
}

// An entry without a thumbnail gets an empty cell and is named afterwards;
// the cells after it and the page are written.
TEST_F(Gallery, GoesOnPastAnEntryWithoutThumbnail) {
    AddEntry(u"a.jpg", true);
    AddEntry(u"b.jpg", false);
    AddEntry(u"c.jpg", true);
    // Three cells per row put b.jpg's empty cell in COLUMN 2, between the two written ones.
    page_.layout = ComputeSheetLayout(ExportSettings{}, 64, 3);
    ASSERT_EQ(Write(), GalleryResult::Written);
    EXPECT_EQ(done_, 3u);
    ASSERT_EQ(leftOut_, std::vector<std::u16string>{u"b.jpg"});
    const auto gallery = dir_ / "Vx HTML Gallery";
    EXPECT_TRUE(std::filesystem::exists(gallery / "Thumbnails" / "a.png"));
    EXPECT_FALSE(std::filesystem::exists(gallery / "Thumbnails" / "b.png"));
    EXPECT_TRUE(std::filesystem::exists(gallery / "Thumbnails" / "c.png"));
    const std::string page = Page();
    EXPECT_NE(page.find("<!-- COLUMN 2 -->\r\n <td></td>\r\n<!-- COLUMN 3 -->"),
              std::string::npos);
    EXPECT_EQ(page.find("Images\\b.jpg"), std::string::npos);
    EXPECT_NE(page.find("Images\\c.jpg"), std::string::npos);
    EXPECT_NE(page.find("</html>\r\n"), std::string::npos);

    // A second run starts with an empty list of names.
    list_.entries[1].isSelected = 0;
    // The second run must clear leftOut_ before filling it rather than add to the old names.
    ASSERT_EQ(Write(), GalleryResult::Written);
    EXPECT_TRUE(leftOut_.empty());
}

// Pictures of one stem get thumbnails of their own, each its picture's
// pixels, and each cell links its own.
TEST_F(Gallery, PicturesOfOneStemKeepTheirOwnThumbnails) {
    const char16_t* names[] = {u"a.jpg", u"a.png", u"a.tif"};
    for (const char16_t* name : names)
        AddEntry(name, true);
    // Each thumbnail a grey of its own: 40, 41, 42.
    for (size_t i = 0; i < 3; ++i) {
        // Each thumbnail buffer is filled with its own grey (40, 41, 42) through a const_cast on
        // LoadedThumbnail, so the first byte of each written PNG shows whose pixels it holds.
        const ThumbGeometry g = UnpackThumbState(list_.entries[i].thumbState);
        auto* p = const_cast<uint8_t*>(LoadedThumbnail(list_.entries[i]));
        std::fill(p, p + g.stride * g.height, static_cast<uint8_t>(40 + i));
    }
    page_.layout = ComputeSheetLayout(ExportSettings{}, 64, 3);
    ASSERT_EQ(Write(), GalleryResult::Written);
    const std::string page = Page();
    const char* files[] = {"a.jpg.png", "a.png.png", "a.tif.png"};
    for (size_t i = 0; i < 3; ++i) {
        // substr(2, 3) of "a.jpg.png" is "jpg", so the cell searched for links Images\a.jpg; the
        // src search then starts from that cell.
        const std::string cell = std::string("<a href=\"Images\\") + "a." +
                                 std::string(files[i]).substr(2, 3) + "\">\r\n  <img";
        const size_t at = page.find(cell);
        ASSERT_NE(at, std::string::npos) << files[i];
        EXPECT_NE(page.find(std::string("src=\"Thumbnails\\") + files[i] + "\"", at),
                  std::string::npos)
            << files[i];
        ILImageOwner thumb;
        const std::string png = (dir_ / "Vx HTML Gallery" / "Thumbnails" / files[i]).string();
        ASSERT_GE(ILLoadImage(handle_, std::u16string(png.begin(), png.end()).c_str(),
                              &thumb.image, nullptr),
                  IL_OK)
            << files[i];
        EXPECT_EQ(thumb.image.data[0], 40 + i) << files[i];
    }
}

TEST(GalleryLeftOut, NamesTheFilesUpToALimit) {
    EXPECT_EQ(GalleryLeftOutText({u"b.jpg", u"d.png"}),
              u"Failed to create thumbnail, left out of the gallery:\nb.jpg\nd.png");
    // Three names beyond kLeftOutNamesShown are summed up in a closing line rather than listed.
    std::vector<std::u16string> many(kLeftOutNamesShown + 3, u"x.png");
    const std::u16string text = GalleryLeftOutText(many);
    const std::u16string end = u"\nx.png\n... and 3 more";
    EXPECT_EQ(text.substr(text.size() - end.size()), end);
}

// A cancelled page is removed; whole thumbnails stay.
TEST_F(Gallery, ACancelledPageIsRemoved) {
    AddEntry(u"a.jpg", true);
    AddEntry(u"c.jpg", true);
    // Progress stops after one entry: the result is Cancelled, the page file is removed, and the
    // first thumbnail stays.
    stopAfter_ = 1;
    EXPECT_EQ(Write(), GalleryResult::Cancelled);
    const auto gallery = dir_ / "Vx HTML Gallery";
    EXPECT_FALSE(std::filesystem::exists(gallery / "Thumbnails.html"));
    EXPECT_TRUE(std::filesystem::exists(gallery / "Thumbnails" / "a.png"));
}

} // namespace
