// Texts typed by a user, held in UTF-8 by the info record, come back whole
// from each format that carries texts: through our loader and through
// exiftool, which reads each format's text fields in their own encoding.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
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

// Each format that stores texts: where exiftool shows the Author text and
// what the format's field puts before it. A JPEG 2000 comment is Latin text
// by its grammar: exiftool reads its bytes as Latin-1, so only texts of that
// range are asked of it, and it reads the comments of a bare code-stream
// only, which is taken out of the JP2 file for it.
struct Format {
    const char* name;
    const char* exiftoolTag;
    const char* prefix;
    bool jpeg2000;
};
const Format kFormats[] = {
    {"t.jpg", "Comment", "Author: ", false}, {"t.png", "Author", "", false},
    {"t.tif", "Artist", "", false},          {"t.jp2", "Comment", "Author: ", true},
    {"t.ppm", "Comment", "Author: ", false}, {"t.exr", "Author", "", false},
    {"t.jxr", "Artist", "", false},
};

bool IsLatin1(const std::string& utf8) {
    std::string latin1;
    return ILUtf8ToLatin1(utf8, &latin1);
}

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void WriteAll(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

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
    // The file's Author text as our loader reads it and as exiftool shows it.
    void ExpectAuthor(const fs::path& path, const Format& c, const std::string& text,
                      bool exiftool) {
        ILInfo back;
        ILImage loaded;
        ASSERT_EQ(ILLoadImage(h, ILUtf8ToPath(path.string()).c_str(), &loaded, &back), IL_OK);
        ILFreeImage(&loaded);
        const char* author = ILFindText(&back.texts, IL_TEXT_AUTHOR);
        ASSERT_NE(author, nullptr);
        EXPECT_EQ(std::string(author), text);

        if (!exiftool || (c.jpeg2000 && !IsLatin1(text))) return;
        fs::path asked = path;
        if (c.jpeg2000) {
            const std::string file = ReadAll(path);
            const size_t box = file.find("jp2c");
            ASSERT_NE(box, std::string::npos);
            asked = dir / "t.j2c";
            WriteAll(asked, file.substr(box + 4));
        }
        // -a: a JPEG file holds one comment per text; exiftool joins the
        // lines of PNM comments with a full stop.
        std::string read = vxtest::RunOutput("exiftool -a -s3 -" + std::string(c.exiftoolTag) +
                                             " '" + asked.string() + "'");
        std::replace(read.begin(), read.end(), '.', '\n');
        EXPECT_NE(read.find(c.prefix + text + "\n"), std::string::npos) << read;
    }

    fs::path dir;
    ILHandle* h = nullptr;
    ILImage image;
};

TEST_F(TypedTexts, ComeBackWholeThroughOurLoaderAndExiftool) {
    const bool exiftool = vxtest::HaveTool("exiftool");
    // Texts that start and end with letters beyond ASCII, of several scripts.
    const std::string texts[] = {
        kLatin,
        kWide,
        "\xC3\x89lodie \xC3\x86",                                      // Élodie Æ
        "\xCE\xA9\xCE\xBC\xCE\xAD\xCE\xB3\xCE\xB1 \xE5\x8C\x97\xE4\xBA\xAC", // Ωμέγα 北京
        "\xE5\x8C\x97\xE4\xBA\xAC \xF0\x9F\x98\x80",                     // 北京 😀
        "\xF0\x9F\x8E\x89 \xD0\x9F\xD1\x80\xD0\xB8 \xD0\x81",         // 🎉 При Ё
        "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xC3\xBC",                     // שלום ü
    };
    for (const Format& c : kFormats) {
        for (const std::string& text : texts) {
            SCOPED_TRACE(std::string(c.name) + " " + text);
            ILInfo info;
            ILSetText(&info.texts, IL_TEXT_AUTHOR, text.size(), text.c_str());
            ILSetText(&info.texts, IL_TEXT_TITLE, 6, "Strand");
            const fs::path path = dir / c.name;
            ASSERT_EQ(ILSaveImage(h, ILUtf8ToPath(path.string()).c_str(), &image, &info), IL_OK);
            ExpectAuthor(path, c, text, exiftool);
        }
    }
}

// Texts stored in Latin-1, as older writers (and this program's earlier
// versions) stored JPEG and JPEG 2000 comments, PNM comments and TIFF tags,
// are read as UTF-8 and saved in every format as those letters.
TEST_F(TypedTexts, Latin1SourcesReachEveryFormatAsTheirLetters) {
    const bool exiftool = vxtest::HaveTool("exiftool");
    const std::string utf8 = "Oma M\xC3\xBCller \xC3\x86r\xC3\xB8"; // Oma Müller Ærø
    for (const char* source : {"s.jpg", "s.j2k", "s.ppm", "s.tif"}) {
        SCOPED_TRACE(source);
        // Saved with placeholders of one byte each, then the bytes patched.
        ILInfo info;
        ILSetText(&info.texts, IL_TEXT_AUTHOR, 14, "Oma M#ller #r#");
        const fs::path path = dir / source;
        ASSERT_EQ(ILSaveImage(h, ILUtf8ToPath(path.string()).c_str(), &image, &info), IL_OK);
        std::string bytes = ReadAll(path);
        size_t at = bytes.find("Oma M#ller #r#");
        ASSERT_NE(at, std::string::npos);
        for (; at != std::string::npos; at = bytes.find("Oma M#ller #r#", at)) {
            bytes[at + 5] = '\xFC';
            bytes[at + 11] = '\xC6';
            bytes[at + 13] = '\xF8';
        }
        WriteAll(path, bytes);

        ILInfo read;
        ILImage loaded;
        ASSERT_EQ(ILLoadImage(h, ILUtf8ToPath(path.string()).c_str(), &loaded, &read), IL_OK);
        ILFreeImage(&loaded);
        const char* author = ILFindText(&read.texts, IL_TEXT_AUTHOR);
        ASSERT_NE(author, nullptr);
        EXPECT_EQ(std::string(author), utf8);
        for (const Format& c : kFormats) {
            SCOPED_TRACE(c.name);
            const fs::path target = dir / c.name;
            ASSERT_EQ(ILSaveImage(h, ILUtf8ToPath(target.string()).c_str(), &image, &read), IL_OK);
            ExpectAuthor(target, c, utf8, exiftool);
        }
    }
}

} // namespace
