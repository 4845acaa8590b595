#include <cctype>
#include <cstring>
#include <string>

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include "imglib/system/lazy_library.h"
#include "imglib/system/library_versions.h"

namespace {

bool Numbered(const char* version) {
    return std::isdigit(static_cast<unsigned char>(version[0])) &&
           std::strchr(version, '.') != nullptr && std::strpbrk(version, "123456789");
}

TEST(LibraryVersions, EveryLinkedLibraryHasANumberedVersion) {
    ILLibraryVersion rows[kILLibraryCount + 4];
    const size_t n = ILGetLibraryVersions(rows, kILLibraryCount + 4);
    ASSERT_EQ(n, kILLibraryCount);
    for (size_t i = 0; i < n; ++i) {
        SCOPED_TRACE(rows[i].name);
        EXPECT_NE(rows[i].name[0], 0);
        EXPECT_TRUE(Numbered(rows[i].version)) << rows[i].version;
    }
    // Run-time answers agree with the headers built against.
    EXPECT_STREQ(rows[1].version, ZLIB_VERSION);
    EXPECT_STREQ(rows[2].version, PNG_LIBPNG_VER_STRING);
    EXPECT_EQ(ILGetLibraryVersions(rows, 3), 3u);
}

// Points the records of the named library at a file that does not exist (the
// name still matches them) and forgets that they were loaded, as if the
// library had been broken from the start; restores them when it ends.
class BrokenLibrary {
public:
    explicit BrokenLibrary(const char* name) {
        for (ILLazyLibrary* const* library = ILLazyLibraries; *library; ++library) {
            if (!ILIsLibraryNamed(*library, name)) continue;
            record_ = *library;
            soname_ = record_->soname;
            missing_ = std::string(soname_) + "-vx-broken";
            record_->soname = missing_.c_str();
            record_->ready.store(false);
        }
    }
    ~BrokenLibrary() {
        if (!record_) return;
        // Loaded again by its next need.
        record_->soname = soname_;
    }
    bool found() const { return record_ != nullptr; }

private:
    ILLazyLibrary* record_ = nullptr;
    const char* soname_ = nullptr;
    std::string missing_;
};

// The report asks each library loaded on first use before it calls it: a
// broken one reads as no version (an unchecked call would read its version
// or, where the library is loaded on first call, end the process), and the
// other rows stay numbered.
TEST(LibraryVersions, ABrokenLibraryReadsAsNoVersion) {
    const struct {
        const char* row;
        const char* library;
    } cases[] = {
        {"lcms2", "liblcms2"},     {"zlib", "libz"},         {"libpng", "libpng16"},
        {"libtiff", "libtiff"},    {"LibRaw", "libraw_r"},   {"OpenEXR", "libOpenEXRCore"},
        {"libwebp", "libwebp"},    {"FreeType", "libfreetype"}, {"Fontconfig", "libfontconfig"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        ILLibraryVersion rows[kILLibraryCount];
        size_t n = 0;
        {
            BrokenLibrary broken(c.library);
            ASSERT_TRUE(broken.found()) << "no record of " << c.library;
            n = ILGetLibraryVersions(rows, kILLibraryCount);
        }
        ASSERT_EQ(n, kILLibraryCount);
        int seen = 0;
        for (size_t i = 0; i < n; ++i) {
            if (std::strcmp(rows[i].name, c.row) == 0) {
                ++seen;
                EXPECT_FALSE(Numbered(rows[i].version)) << rows[i].version;
            } else {
                EXPECT_TRUE(Numbered(rows[i].version)) << rows[i].name << " " << rows[i].version;
            }
        }
        EXPECT_EQ(seen, 1);
    }
}

} // namespace
