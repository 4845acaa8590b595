// Paths between the caller's UTF-16 and the file system's bytes: names a
// Windows file system holds (lone surrogates) and Unix names that are no
// UTF-8 both make the round trip unchanged, and open.
#include <gtest/gtest.h>

#include <filesystem>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "imglib/format.h"
#include "imglib/image.h"
#include "imglib/io/path.h"
#include "support/messages.h"
#include "support/test_folder.h"

namespace fs = std::filesystem;
using namespace vxtest;

namespace {

TEST(Path, Utf16NamesKeepEveryUnit) {
    const struct {
        std::u16string wide;
        std::string bytes;
    } cases[] = {
        {u"plain.png", "plain.png"},
        {u"caf\u00E9 \U0001F600.jp2", "caf\xC3\xA9 \xF0\x9F\x98\x80.jp2"},
        {std::u16string(u"a") + char16_t(0xDAC0) + u"b.jp2", "a\xED\xAB\x80" "b.jp2"},
        {std::u16string(1, char16_t(0xDFFF)), "\xED\xBF\xBF"},
        {std::u16string(1, char16_t(0xDC80)) + char16_t(0xDCFF), "\x80\xFF"},
        {std::u16string(1, char16_t(0xD800)) + char16_t(0xD800), "\xED\xA0\x80\xED\xA0\x80"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(ILPathToUtf8(c.wide.c_str()), c.bytes);
        EXPECT_EQ(ILUtf8ToPath(c.bytes), c.wide);
    }
}

TEST(Path, FileSystemBytesComeBackUnchanged) {
    for (const std::string bytes :
         {"\xED\xAB\x80", "\xC3", "\xC3(", "\xED\xA0\x80\xED\xB0\x80", "\xED\xA0\x80\x80",
          "\xED\xB2\x80", "\xF0\x9F\x98", "\xC0\xAF", "\xF4\x90\x80\x80", "\xFF\xFE name"}) {
        SCOPED_TRACE(bytes);
        const std::u16string wide = ILUtf8ToPath(bytes);
        EXPECT_EQ(ILPathToUtf8(wide.c_str()), bytes);
    }
}

// A high surrogate's three-byte form stands as itself only when the unit
// after it is no low surrogate: where that next unit is itself a high
// surrogate escaped byte by byte (it was followed by a stray byte), the
// first must be escaped too, or the two pair into one code point.
TEST(Path, HighSurrogateBeforeEscapedBytesComesBackUnchanged) {
    for (const std::string bytes : {
             "\xED\xAC\x8C\xED\xA0\xBF\xB2",             // high, high, stray byte
             "\xED\xAC\x8C\xED\xA0\xBF\xED\xB0\x80",    // high, high, low
             "\xED\xAC\x8C\xED\xA0\xBF\xED\xB2\x80",    // high, high, escaped-range low
             "\xED\xA0\x80\xED\xA0\x80\xED\xA0\x80\xFF", // three highs, stray byte
             "\xED\xA0\x80\xED\xA0\x80\xED\xA0\x80" "a",  // three highs, plain text
             "\xED\xAC\x8C\xED\xA0\xBF\xC3",             // high, high, cut sequence
         }) {
        SCOPED_TRACE(testing::PrintToString(bytes));
        const std::u16string wide = ILUtf8ToPath(bytes);
        EXPECT_EQ(ILPathToUtf8(wide.c_str()), bytes);
    }
}

// Many names built from the pieces that make the mapping choose (surrogate
// forms, stray and cut bytes, four-byte sequences, plain text) come back.
TEST(Path, RandomByteNamesComeBackUnchanged) {
    const std::vector<std::string> pieces = {
        "a", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\x80", "\xB2", "\xFF",
        "\xC3", "\xE2\x82", "\xF0\x9F", "\xED", "\xED\xA0",
    };
    std::mt19937 random(65);
    auto surrogate = [&](unsigned first, unsigned last) {
        const unsigned second = first + random() % (last - first + 1);
        return std::string{'\xED', static_cast<char>(second), static_cast<char>(0x80 + random() % 64)};
    };
    int failures = 0;
    for (int n = 0; n < 200000 && failures < 5; ++n) {
        std::string bytes;
        for (int k = 1 + static_cast<int>(random() % 8); k > 0; --k) {
            const unsigned pick = random() % (pieces.size() + 4);
            if (pick < pieces.size())
                bytes += pieces[pick];
            else if (pick < pieces.size() + 2)
                bytes += surrogate(0xA0, 0xAF); // high
            else
                bytes += surrogate(0xB0, 0xBF); // low, escaped range included
        }
        const std::u16string wide = ILUtf8ToPath(bytes);
        const auto back = ILPathToUtf8(wide.c_str());
        if (back != bytes) {
            ++failures;
            ADD_FAILURE() << testing::PrintToString(bytes) << " came back as "
                          << testing::PrintToString(back.value_or("(none)"));
        }
    }
}

TEST(Path, MessagesShowEveryNameLegibly) {
    std::u16string name = u"x/\u00E9";
    name += char16_t(0xDAC0);
    name += u"-";
    name += char16_t(0xDC80);
    name += u".jp2";
    EXPECT_EQ(ILPathForMessage(name.c_str()), "x/\xC3\xA9\\uDAC0-\\x80.jp2");
}

// Files whose names carry a lone surrogate (ED AB 80 on disk, as a Windows
// file system's names come to Unix) or a byte that is no UTF-8 are saved,
// found and loaded.
TEST(Path, NamesThatAreNoUtf8Open) {
    const fs::path dir = MakeTestFolder("vx_path");
    ILHandle* h = ILCreateHandle("Vx path test");
    KeepMessages(h);
    ILImage image;
    ILInitImage(&image);
    ASSERT_EQ(ILReallocImage(&image, 3, 2, IL_BGR8, nullptr), IL_OK);
    std::memset(image.data, 7, size_t(image.stride) * 2);
    for (const std::string leaf : {"surrogate \xED\xAB\x80.ppm", "latin1 \xE9.ppm"}) {
        SCOPED_TRACE(leaf);
        const std::u16string path = ILUtf8ToPath((dir / leaf).string());
        ASSERT_EQ(ILSaveImage(h, path.c_str(), &image, nullptr), IL_OK);
        EXPECT_TRUE(fs::exists(dir / leaf));
        ILImage loaded;
        ILInitImage(&loaded);
        EXPECT_EQ(ILLoadImage(h, path.c_str(), &loaded, nullptr), IL_OK);
        EXPECT_EQ(loaded.width, 3u);
        ILClearImage(&loaded);
    }
    ILClearImage(&image);
    ILDestroyHandle(h);
    fs::remove_all(dir);
}

} // namespace
