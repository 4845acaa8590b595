// Texts typed by a user, held in UTF-8 by the info record, come back whole
// from each format that carries texts: through our loader and through
// exiftool, which reads each format's text fields in their own encoding.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "imglib/format.h"
#include "imglib/io/path.h"
#include "imglib/metadata/info.h"
#include "support/test_folder.h"
#include "support/tools.h"

namespace fs = std::filesystem;

namespace {

const std::string kLatin =
    "Gr\xC3\xBC\xC3\x9F"
    "e aus \xC3\x86r\xC3\xB8"; // Grüße aus Ærø
const std::string kWide =
    "Oma M\xC3\xBCller \xE2\x80\x93 \xC3\x86r\xC3\xB8 "
    "\xCE\xA9\xCE\xBC\xCE\xAD\xCE\xB3\xCE\xB1"; // Oma Müller – Ærø Ωμέγα

class TypedTexts : public ::testing::Test {
protected:
    void SetUp() override {
        dir = vxtest::MakeTestFolder("vx_typed_texts");
        h = ILCreateHandle("test");
        ASSERT_NE(h, nullptr);
        ASSERT_EQ(ILCreateImage(&image, 4, 3, IL_MODEL_RGB | IL_KIND_8, nullptr), IL_OK);
    }
    void TearDown() override {
        ILFreeImage(&image);
        ILDestroyHandle(h);
        fs::remove_all(dir);
    }
    fs::path dir;
    ILHandle* h = nullptr;
    ILImage image;
};

TEST_F(TypedTexts, ComeBackWholeThroughOurLoaderAndExiftool) {
    struct Case {
        const char* name;
        const char* exiftoolTag; // the tag our Author text lands in
        const char* prefix;      // what the format's field puts before it
    };
    const Case cases[] = {
        {"t.jpg", "Comment", "Author: "},
        {"t.png", "Author", ""},
        {"t.tif", "Artist", ""},
    };
    for (const Case& c : cases) {
        for (const std::string& text : {kLatin, kWide}) {
            SCOPED_TRACE(std::string(c.name) + " " + text);
            ILInfo info;
            ILSetText(&info.texts, IL_TEXT_AUTHOR, text.size(), text.c_str());
            ILSetText(&info.texts, IL_TEXT_TITLE, 6, "Strand");
            const fs::path path = dir / c.name;
            ASSERT_EQ(ILSaveImage(h, ILUtf8ToPath(path.string()).c_str(), &image, &info), IL_OK);

            ILInfo back;
            ILImage loaded;
            ASSERT_EQ(ILLoadImage(h, ILUtf8ToPath(path.string()).c_str(), &loaded, &back), IL_OK);
            ILFreeImage(&loaded);
            const char* author = ILFindText(&back.texts, IL_TEXT_AUTHOR);
            ASSERT_NE(author, nullptr);
            EXPECT_EQ(std::string(author), text);

            if (!vxtest::HaveTool("exiftool")) continue;
            // -a: a JPEG file holds one comment per text.
            const std::string read = vxtest::RunOutput(
                "exiftool -a -s3 -" + std::string(c.exiftoolTag) + " '" + path.string() + "'");
            EXPECT_NE(read.find(c.prefix + text + "\n"), std::string::npos) << read;
        }
    }
}

} // namespace
