// The public metadata entries that call libraries loaded on first use check
// them first: a client calling one before any load, with the library
// broken, gets no title or no packet, not the process's end. The test runs
// itself again with stand-ins for the metadata libraries (their sonames, none
// of their functions) first on the library path.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "imglib/handle.h"
#include "imglib/system/lazy_library.h"
#include "imglib/metadata/info.h"
#include "support/files.h"
#include "support/test_folder.h"
#include "support/tools.h"

namespace fs = std::filesystem;
using namespace vxtest;

namespace {

constexpr ILLibraryUse kMetadata[] = {ILLibraryUse::Exif, ILLibraryUse::Iptc, ILLibraryUse::Xmp};

// Run only as the child below, where the metadata libraries are broken.
TEST(LibraryEntries, BrokenMetadataLibrariesAnswerNothing) {
    if (!std::getenv("VX_BROKEN_METADATA")) GTEST_SKIP() << "run by the test below";
    // Tags outside our own tables ask the libraries for their titles.
    EXPECT_EQ(ILExifTitle(0xFFF0, IL_EXIF_IFD_0), nullptr);
    EXPECT_EQ(ILIptcTitle(2, 254), nullptr);
    EXPECT_FALSE(ILUseXmpToolkit());
    ILHandle* h = ILCreateHandle("test");
    XmpPtr xmp = nullptr;
    const char packet[] = "<x:xmpmeta xmlns:x='adobe:ns:meta/'></x:xmpmeta>";
    EXPECT_FALSE(ILParseXMP(h, &xmp, sizeof packet - 1, packet));
    EXPECT_EQ(xmp, nullptr);
    ExifData* exif = nullptr;
    EXPECT_FALSE(ILInfoNewEXIF(h, &exif));
    const uint8_t iptc[] = {0x1C, 2, 5, 0, 2, 'V', 'x'};
    IptcData* iptcData = nullptr;
    EXPECT_FALSE(ILInfoSetIPTC(h, &iptcData, sizeof iptc, iptc));
    ILDestroyHandle(h);
}

TEST(LibraryEntries, PublicEntriesCheckTheirLibraries) {
    if (!VX_LAZY_CODECS) GTEST_SKIP() << "this build links the codec libraries outright";
    if (!HaveTool("cc")) GTEST_SKIP() << "no C compiler";
    const fs::path dir = MakeTestFolder("vx_library_entries");
    int broken = 0;
    for (ILLazyLibrary* const* library = ILLazyLibraries; *library; ++library)
        for (ILLibraryUse use : kMetadata)
            for (const char* const* name = ILGetUseLibraries(use); *name; ++name) {
                if (!ILIsLibraryNamed(*library, *name)) continue;
                const std::string soname = (*library)->soname;
                ASSERT_EQ(Shell("cd '" + dir.string() +
                                "' && echo 'int vx_nothing;' | cc -shared -fPIC -x c - -o '" +
                                soname + "' -Wl,-soname," + soname),
                          0);
                ++broken;
            }
    ASSERT_EQ(broken, 3);
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    const int status =
        Shell("VX_BROKEN_METADATA=1 LD_LIBRARY_PATH='" + dir.string() + "' '" + self +
              "' --gtest_filter=LibraryEntries.BrokenMetadataLibrariesAnswerNothing >'" +
              (dir / "out.txt").string() + "' 2>&1");
    EXPECT_EQ(status, 0) << ReadText(dir / "out.txt");
    EXPECT_NE(ReadText(dir / "out.txt").find("[  PASSED  ] 1 test"), std::string::npos)
        << ReadText(dir / "out.txt");
    fs::remove_all(dir);
}

} // namespace
