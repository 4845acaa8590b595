// Paths between the caller's UTF-16 and the file system's bytes: names a
// Windows file system holds (lone surrogates) and Unix names that are no
// UTF-8 both make the round trip unchanged, and open.
#include <gtest/gtest.h>

#include <filesystem>
#include <cstring>
#include <string>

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

TEST(Path, MessagesShowEveryNameLegibly) {
    const std::u16string name =
        std::u16string(u"x/\u00E9") + char16_t(0xDAC0) + u"-" + char16_t(0xDC80) + u".jp2";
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
