// The iltool program, run as the benchmark scripts run it: its exit status,
// what it prints and the files it writes.
#include <gtest/gtest.h>
#include <lcms2.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "imglib/format.h"
#include "imglib/image.h"
#include "imglib/io/path.h"
#include "imglib/system/lazy_library.h"
#include "support/files.h"
#include "support/test_folder.h"
#include "support/test_profiles.h"
#include "support/tools.h"

namespace fs = std::filesystem;
using namespace vxtest;

namespace {

using Bytes = std::vector<uint8_t>;

class IlTool : public ::testing::Test {
protected:
    fs::path tool = fs::path(VX_BUILD_DIR) / "tools" / "iltool";
    fs::path dir;
    std::string out, err;

    void SetUp() override {
        if (!fs::exists(tool)) GTEST_SKIP() << "iltool is not built at " << tool;
        dir = MakeTestFolder("vx_iltool");
    }
    void TearDown() override { fs::remove_all(dir); }

    // Runs iltool with the arguments (paths relative to dir) and the
    // environment's assignments; keeps what it printed and answers its exit
    // status.
    int Run(const std::string& arguments, const std::string& environment = "") {
        const std::string command = "cd '" + dir.string() + "' && " + environment + " '" +
                                    tool.string() + "' " + arguments + " >stdout.txt 2>stderr.txt";
        const int status = Shell(command);
        out = ReadText(dir / "stdout.txt");
        err = ReadText(dir / "stderr.txt");
        return status;
    }

    // Saves the image in dir by the name's extension, then frees it.
    void SaveAndFree(ILImage* image, const std::string& name) {
        ILHandle* h = ILCreateHandle("test");
        EXPECT_EQ(ILSaveImage(h, ILUtf8ToPath((dir / name).string()).c_str(), image, nullptr),
                  IL_OK);
        ILDestroyHandle(h);
        ILFreeImage(image);
    }

    // A 5 x 3 indexed image whose pixel (x, y) is index x + 5 y, saved as BMP.
    void WriteInput(const fs::path& p, ILPalette* palette) {
        ILImage image;
        ASSERT_EQ(ILCreateImage(&image, 5, 3, IL_INDEX8, nullptr), IL_OK);
        image.palette = new ILPalette(256);
        for (uint32_t i = 0; i < 256; ++i)
            image.palette->SetEntryBGR8(i, uint8_t(i), uint8_t(i * 3), uint8_t(255 - i));
        for (uint32_t y = 0; y < 3; ++y)
            for (uint32_t x = 0; x < 5; ++x)
                image.data[y * image.stride + x] = uint8_t(x + 5 * y);
        *palette = *image.palette;
        ILHandle* h = ILCreateHandle("test");
        ASSERT_EQ(ILSaveImage(h, ILUtf8ToPath(p.string()).c_str(), &image, nullptr), IL_OK);
        ILDestroyHandle(h);
        ILFreeImage(&image);
    }
};

TEST_F(IlTool, InfoConvertAndTopam) {
    ILPalette palette;
    WriteInput(dir / "in.bmp", &palette);

    ASSERT_EQ(Run("info in.bmp"), 0) << err;
    for (const char* line : {"result: 1\n", "formatId: 0x12 (Windows/OS2 Bitmap)\n", "width: 5\n",
                             "height: 3\n", "bitsPerPixel: 8\n", "colorType: 3\n"})
        EXPECT_NE(out.find(line), std::string::npos) << line << " in\n" << out;

    ASSERT_EQ(Run("convert in.bmp os2.bmp --opt bmp.os2=1"), 0) << err;
    const Bytes os2 = ReadBytes(dir / "os2.bmp");
    ASSERT_GT(os2.size(), 18u);
    EXPECT_EQ(os2[14], 12); // the OS/2 core header

    ASSERT_EQ(Run("topam os2.bmp out.pam"), 0) << err;
    const std::string header =
        "P7\nWIDTH 5\nHEIGHT 3\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
    const Bytes pam = ReadBytes(dir / "out.pam");
    ASSERT_EQ(pam.size(), header.size() + 5 * 3 * 4);
    EXPECT_EQ(std::string(pam.begin(), pam.begin() + header.size()), header);
    for (uint32_t i = 0; i < 15; ++i) {
        uint8_t rgb[3];
        palette.ReadRGB8(i, rgb);
        const uint8_t* p = &pam[header.size() + 4 * i];
        EXPECT_EQ(Bytes(p, p + 4), (Bytes{rgb[0], rgb[1], rgb[2], 255})) << "pixel " << i;
    }
}

// Starting reads no codec library but libjpeg: a JPEG's info maps the
// profile and metadata libraries the file needs and none of the formats',
// and a TIFF save loads libtiff when it is first called.
TEST_F(IlTool, CodecLibrariesLoadOnFirstUse) {
    if (!VX_LAZY_CODECS) GTEST_SKIP() << "this build links the codec libraries outright";
    ILImage image;
    ASSERT_EQ(ILCreateImage(&image, 4, 3, IL_BGR8, nullptr), IL_OK);
    SaveAndFree(&image, "in.jpg");
    auto loaded = [&](const std::string& arguments) {
        const int status = Shell("cd '" + dir.string() + "' && LD_DEBUG=files '" + tool.string() +
                                 "' " + arguments + " >stdout.txt 2>stderr.txt");
        EXPECT_EQ(status, 0) << arguments;
        return ReadText(dir / "stderr.txt");
    };
    const std::string info = loaded("info in.jpg");
    EXPECT_NE(info.find("file=libjpeg.so"), std::string::npos) << info;
    for (const char* library : {"libtiff", "libpng", "libOpenEXR", "libraw", "libfreetype",
                                "libjpegxr", "libpgf", "libwebp"})
        EXPECT_EQ(info.find(std::string("file=") + library), std::string::npos) << library;
    const std::string convert = loaded("convert in.jpg out.tif");
    EXPECT_NE(convert.find("file=libtiff.so"), std::string::npos) << convert;
    ASSERT_EQ(Run("info out.tif"), 0) << err;
    EXPECT_NE(out.find("width: 4\n"), std::string::npos) << out;
}

// A codec library that cannot be used fails its own format with a message
// naming it, and the other formats go on: a libtiff with none of its
// functions, and a file of its name that is no library, each put first on
// the library path.
TEST_F(IlTool, BrokenCodecLibraryFailsItsFormatOnly) {
    if (!VX_LAZY_CODECS) GTEST_SKIP() << "this build links the codec libraries outright";
    if (!HaveTool("cc")) GTEST_SKIP() << "no C compiler";
    ILImage image;
    ASSERT_EQ(ILCreateImage(&image, 4, 3, IL_BGR8, nullptr), IL_OK);
    SaveAndFree(&image, "in.jpg");
    // The name the loader looks for, as it reports it.
    ASSERT_EQ(Shell("cd '" + dir.string() + "' && LD_DEBUG=files '" + tool.string() +
                    "' convert in.jpg probe.tif 2>stderr.txt"),
              0);
    const std::string files = ReadText(dir / "stderr.txt");
    const size_t at = files.find("file=libtiff.so");
    ASSERT_NE(at, std::string::npos) << files;
    const std::string soname = files.substr(at + 5, files.find_first_of(" [", at) - at - 5);
    fs::create_directory(dir / "libs");
    ASSERT_EQ(Shell("cd '" + dir.string() +
                    "' && echo 'int vx_nothing;' | cc -shared -fPIC -x c - "
                    "-o libs/empty.so -Wl,-soname," +
                    soname),
              0);

    for (const char* broken : {"empty", "text"}) {
        SCOPED_TRACE(broken);
        if (std::string(broken) == "empty")
            fs::copy_file(dir / "libs/empty.so", dir / "libs" / soname,
                          fs::copy_options::overwrite_existing);
        else
            WriteBytes(dir / "libs" / soname, Bytes{'n', 'o', 't', '\n'});
        EXPECT_EQ(Run("convert in.jpg out.tif", "LD_LIBRARY_PATH=libs"), 1);
        EXPECT_NE(err.find("Codec library unavailable: "), std::string::npos) << err;
        EXPECT_NE(err.find(soname), std::string::npos) << err;
        EXPECT_FALSE(fs::exists(dir / "out.tif"));
        EXPECT_EQ(Run("convert in.jpg out.png", "LD_LIBRARY_PATH=libs"), 0) << err;
        EXPECT_EQ(Run("convert out.png out.jpg", "LD_LIBRARY_PATH=libs"), 0) << err;
    }
}

// The work that reaches every library loaded on first use: a JPEG with a
// colour profile, EXIF, IPTC and XMP; a save and a load of each format with
// a codec library; a camera RAW file; text; a tone map.
struct LibraryWork {
    std::string arguments;
    std::vector<std::string> files;  // by extension, the format rows
    std::vector<ILLibraryUse> needs; // besides the rows: fail without them
    int status;                      // with every library whole
};

// The uses a file may need besides its row: without them the picture loads,
// its colour information or metadata left out with a warning.
constexpr ILLibraryUse kFileUses[] = {ILLibraryUse::ColourManagement, ILLibraryUse::Exif,
                                      ILLibraryUse::Iptc, ILLibraryUse::Xmp};

bool Names(ILLibraryList names, const ILLazyLibrary* library) {
    for (; *names; ++names)
        if (ILIsLibraryNamed(library, *names)) return true;
    return false;
}

class IlToolLibraries : public IlTool {
protected:
    const std::vector<std::string> saved = {"tif", "png", "exr", "webp", "pgf", "jxr", "jp2"};
    std::vector<LibraryWork> works;

    void SetUp() override {
        IlTool::SetUp();
        if (IsSkipped()) return;
        if (!VX_LAZY_CODECS) GTEST_SKIP() << "this build links the codec libraries outright";
        if (!HaveTool("cc") || !HaveTool("exiftool")) GTEST_SKIP() << "no C compiler or exiftool";
        ILImage image;
        ASSERT_EQ(ILCreateImage(&image, 16, 12, IL_BGR8, nullptr), IL_OK);
        std::fill_n(image.data, static_cast<size_t>(image.stride) * image.height, uint8_t{0x70});
        SaveAndFree(&image, "in.bmp");
        ASSERT_EQ(Run("convert in.bmp rich.jpg"), 0) << err;
        // A profile that is not sRGB, so that the load transforms the samples.
        cmsHPROFILE profile = Gamma22RgbProfile();
        ASSERT_TRUE(cmsSaveProfileToFile(profile, (dir / "wide.icc").c_str()));
        cmsCloseProfile(profile);
        ASSERT_EQ(Shell("cd '" + dir.string() +
                        "' && exiftool -q -overwrite_original -Make=Vx -IPTC:Keywords=k "
                        "-XMP-dc:Title=t '-ICC_Profile<=wide.icc' rich.jpg"),
                  0);
        ASSERT_EQ(Run("info rich.jpg"), 0) << err;
        ASSERT_NE(out.find("Make"), std::string::npos) << out;
        for (const std::string& extension : saved)
            ASSERT_EQ(Run("convert rich.jpg good." + extension), 0) << extension << ": " << err;
        WriteBytes(dir / "camera.nef", Bytes(4096, 0x4D));

        works = {
            {"info rich.jpg", {"rich.jpg"}, {}, 0},
            {"info camera.nef", {"camera.nef"}, {}, 1},
            {"text in.bmp out.bmp Vx", {}, {ILLibraryUse::WriteText}, 0},
            {"tonemap in.bmp out.bmp 1 1 0 1 0 5000", {}, {}, 0},
        };
        for (const std::string& extension : saved) {
            works.push_back({"convert in.bmp out." + extension, {"out." + extension}, {}, 0});
            works.push_back({"topam good." + extension + " out.pam", {"good." + extension}, {}, 0});
        }
    }

    // True when the work's rows or needs name the library.
    static bool Needs(const LibraryWork& work, const ILLazyLibrary* library) {
        for (const std::string& file : work.files)
            if (Names(ILGetFormatRow(ILFindFormatRow(ILUtf8ToPath(file).c_str())).libraries, library))
                return true;
        for (ILLibraryUse use : work.needs)
            if (Names(ILGetUseLibraries(use), library)) return true;
        return false;
    }
    static bool MayUse(const ILLazyLibrary* library) {
        for (ILLibraryUse use : kFileUses)
            if (Names(ILGetUseLibraries(use), library)) return true;
        return false;
    }
};

// Every library the loader maps for a load, a save or an operation is named
// by the work's format row or operation, or is one of the libraries a file
// may need (colour management, metadata), which are checked where they are
// used: a codec calling a library its row leaves out maps it unchecked, and
// the loader's trace shows it.
TEST_F(IlToolLibraries, EveryMappedLibraryIsNamed) {
    for (const LibraryWork& work : works) {
        SCOPED_TRACE(work.arguments);
        EXPECT_EQ(Run(work.arguments, "LD_DEBUG=files"), work.status) << err;
        std::istringstream lines(err);
        int mapped = 0;
        for (std::string line; std::getline(lines, line);) {
            const size_t at = line.find("file=");
            if (at == std::string::npos || line.find("dynamically loaded by") == std::string::npos)
                continue;
            const std::string file = line.substr(at + 5, line.find_first_of(" [", at) - at - 5);
            for (ILLazyLibrary* const* library = ILLazyLibraries; *library; ++library) {
                if (file != (*library)->soname) continue;
                ++mapped;
                EXPECT_TRUE(Needs(work, *library) || MayUse(*library))
                    << file << " is mapped but named by none of the work's rows or uses";
            }
        }
        // The trace is read: a work whose row or operation names a library maps it.
        bool named = false;
        for (ILLazyLibrary* const* library = ILLazyLibraries; *library; ++library)
            named = named || Needs(work, *library);
        if (named) {
            EXPECT_GT(mapped, 0) << err;
        }
    }
}

// Every library loaded on first use, broken in turn (a stand-in with its
// soname and none of its functions), under every work. No run ends in a
// signal: the work whose format or operation needs the library fails with a
// message naming it; colour management or metadata that cannot be read costs
// that information, with a warning, not the picture; the rest goes on.
TEST_F(IlToolLibraries, EveryBrokenLibraryAnswersAnError) {
    int reached = 0, lost = 0;
    for (ILLazyLibrary* const* library = ILLazyLibraries; *library; ++library) {
        const std::string soname = (*library)->soname;
        SCOPED_TRACE(soname);
        fs::remove_all(dir / "libs");
        fs::create_directory(dir / "libs");
        ASSERT_EQ(Shell("cd '" + dir.string() +
                        "' && echo 'int vx_nothing;' | cc -shared -fPIC -x c - "
                        "-o 'libs/" +
                        soname + "' -Wl,-soname," + soname),
                  0);
        for (const LibraryWork& work : works) {
            SCOPED_TRACE(work.arguments);
            const int status = Run(work.arguments, "LD_LIBRARY_PATH=libs");
            if (Needs(work, *library)) {
                ++reached;
                EXPECT_EQ(status, 1) << err;
                // The library itself, or another that needs one of its functions.
                EXPECT_NE(err.find("Codec library unavailable: "), std::string::npos) << err;
                EXPECT_TRUE(err.find(soname) != std::string::npos ||
                            err.find("a library it needs lacks a function") != std::string::npos)
                    << err;
                continue;
            }
            if (status != work.status) {
                // Failed by a library that needs the broken one.
                EXPECT_EQ(status, 1) << err;
                EXPECT_NE(err.find("a library it needs lacks a function"), std::string::npos)
                    << err;
                continue;
            }
            // The JPEG carries a profile and every kind of metadata: the
            // broken library's part of it is left out, with one warning
            // naming it (info prints the handle's warnings).
            if (MayUse(*library) && &work == &works[0]) {
                ++lost;
                EXPECT_NE(err.find(" unavailable: "), std::string::npos) << err;
                EXPECT_NE(err.find(soname), std::string::npos) << err;
                EXPECT_EQ(err.find(" unavailable: "), err.rfind(" unavailable: ")) << err;
            }
        }
    }
    EXPECT_GT(reached, 0);
    EXPECT_EQ(lost, static_cast<int>(std::size(kFileUses)));
}

// An error thrown inside the JPEG 2000 engine and one thrown inside the
// OpenEXR library (a C++ library loaded on first use) both end as the
// tool's message and exit status.
TEST_F(IlTool, TruncatedFilesEndAsMessages) {
    for (const char* name : {"in.j2k", "in.exr"}) {
        ILImage image;
        ASSERT_EQ(ILCreateImage(&image, 64, 48, IL_BGR8, nullptr), IL_OK);
        std::fill_n(image.data, static_cast<size_t>(image.stride) * image.height, uint8_t{0x5A});
        SaveAndFree(&image, name);
    }
    for (const char* name : {"in.j2k", "in.exr"}) {
        const Bytes whole = ReadBytes(dir / name);
        WriteBytes(dir / ("cut" + fs::path(name).extension().string()),
                   Bytes(whole.begin(), whole.begin() + static_cast<long>(whole.size() / 2)));
    }
    EXPECT_EQ(Run("topam cut.j2k out.pam"), 1);
    EXPECT_NE(err.find("Error: ImgLib module JPEG2000"), std::string::npos) << err;
    EXPECT_EQ(Run("topam cut.exr out.pam"), 1);
    EXPECT_NE(err.find("Error: ImgLib module OpenEXR"), std::string::npos) << err;
}

// Starting runs none of the library's own work: none of its files has an
// initialiser (as the compiler names them) to run before main, not even the
// C++ streams' set-up that a header including <iostream> brings. Tables are
// built by the compiler or on first use, nothing of ours waits to be torn
// down at exit, and no kernel is chosen for the processor as the loader
// relocates the program (an ifunc's resolver, and the processor query the
// compiler's multi-versioning runs at start for it).
TEST_F(IlTool, StartsWithoutTheLibrarysWork) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizers add start-up work of their own to every file";
#endif
    if (!HaveTool("nm") || !HaveTool("readelf")) GTEST_SKIP() << "no nm or readelf";
    ASSERT_EQ(Shell("nm '" + tool.string() + "' > '" + (dir / "symbols.txt").string() + "'"), 0);
    const std::string symbols = ReadText(dir / "symbols.txt");
    ASSERT_NE(symbols.find(" main\n"), std::string::npos);
    EXPECT_EQ(symbols.find(" _ZNSt8ios_base4InitC1Ev"), std::string::npos);
    EXPECT_EQ(symbols.find(" __cpu_indicator_init"), std::string::npos);
    std::istringstream lines(symbols);
    for (std::string line; std::getline(lines, line);) {
        const size_t at = line.find(" _GLOBAL__sub_I_");
        if (at != std::string::npos) ADD_FAILURE() << "runs at start: " << line.substr(at + 1);
    }
    ASSERT_EQ(
        Shell("readelf -rW '" + tool.string() + "' > '" + (dir / "relocations.txt").string() + "'"),
        0);
    EXPECT_EQ(ReadText(dir / "relocations.txt").find("IRELATIV"), std::string::npos);
}

// Images without alpha come out as RGB rows, samples in R, G, B order and
// big-endian at 16 bits, whatever order the library holds them in.
TEST_F(IlTool, TopamWritesRgbInFileOrder) {
    for (const bool deep : {false, true}) {
        SCOPED_TRACE(deep ? "16 bits" : "8 bits");
        ILImage image;
        ASSERT_EQ(ILCreateImage(&image, 3, 2, deep ? IL_BGR16 : IL_BGR8, nullptr), IL_OK);
        for (uint32_t y = 0; y < 2; ++y)
            for (uint32_t x = 0; x < 3; ++x)
                for (uint32_t c = 0; c < 3; ++c) { // B, G, R
                    const uint32_t v = 40 * c + 10 * y + x;
                    uint8_t* p = image.data + y * image.stride + (3 * x + c) * (deep ? 2 : 1);
                    if (deep) {
                        p[0] = uint8_t(v); // little-endian: high byte 0xA0
                        p[1] = 0xA0;
                    } else {
                        p[0] = uint8_t(v);
                    }
                }
        SaveAndFree(&image, "in.png");

        ASSERT_EQ(Run("topam in.png out.pam"), 0) << err;
        const std::string header = std::string("P7\nWIDTH 3\nHEIGHT 2\nDEPTH 3\nMAXVAL ") +
                                   (deep ? "65535" : "255") + "\nTUPLTYPE RGB\nENDHDR\n";
        const Bytes pam = ReadBytes(dir / "out.pam");
        ASSERT_EQ(pam.size(), header.size() + 3 * 2 * 3 * (deep ? 2 : 1));
        EXPECT_EQ(std::string(pam.begin(), pam.begin() + header.size()), header);
        Bytes want;
        for (uint32_t y = 0; y < 2; ++y)
            for (uint32_t x = 0; x < 3; ++x)
                for (uint32_t c : {2, 1, 0}) {
                    if (deep) want.push_back(0xA0);
                    want.push_back(uint8_t(40 * c + 10 * y + x));
                }
        EXPECT_EQ(Bytes(pam.begin() + header.size(), pam.end()), want);
    }
}

// The thumbnail edge reaches the load: a JPEG is decoded at 1/8 of its size.
TEST_F(IlTool, TopamTakesLoadOptions) {
    ILImage image;
    ASSERT_EQ(ILCreateImage(&image, 64, 48, IL_BGR8, nullptr), IL_OK);
    SaveAndFree(&image, "in.jpg");

    ASSERT_EQ(Run("topam in.jpg out.pam --opt thumbnailEdge=4"), 0) << err;
    const Bytes pam = ReadBytes(dir / "out.pam");
    const std::string text(pam.begin(), pam.end());
    EXPECT_EQ(text.rfind("P7\nWIDTH 8\nHEIGHT 6\nDEPTH 3\n", 0), 0u) << text.substr(0, 40);
    EXPECT_EQ(Run("topam in.jpg out.pam --opt"), 2);
}

// info makes the info-only load of a folder scan: it answers as the full
// load where the header and the file's size show the fault.
TEST_F(IlTool, InfoReadsTheHeaderOnly) {
    Bytes bmp{'B', 'M', 70, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0};
    const uint32_t header[] = {40, 60000, 60000, 1 | 24u << 16, 0, 0, 0, 0, 0, 0};
    for (uint32_t field : header)
        for (int shift = 0; shift < 32; shift += 8)
            bmp.push_back(static_cast<uint8_t>(field >> shift));
    bmp.resize(70, 0);
    // Rows the file is too short for: partial, described, said once.
    bmp[18] = bmp[22] = 100;
    bmp[19] = bmp[23] = 0;
    WriteBytes(dir / "cut.bmp", bmp);
    EXPECT_EQ(Run("info cut.bmp"), 1);
    EXPECT_NE(out.find("result: 2\nformatId: 0x12"), std::string::npos) << out;
    EXPECT_NE(out.find("width: 100\n"), std::string::npos) << out;
    EXPECT_NE(err.find("BMP - Unexpected end of data"), std::string::npos) << err;
    // Rows the file holds (2 x 2 pixels of 8 bytes a row): described
    // without a word.
    bmp[18] = bmp[22] = 2;
    WriteBytes(dir / "whole.bmp", bmp);
    ASSERT_EQ(Run("info whole.bmp"), 0) << err;
    EXPECT_NE(out.find("result: 1\nformatId: 0x12"), std::string::npos) << out;
    EXPECT_EQ(err, "");
    // A size the file cannot carry shows in the header: refused as the full
    // load refuses it.
    bmp[18] = bmp[22] = 60000 & 0xFF;
    bmp[19] = bmp[23] = 60000 >> 8;
    WriteBytes(dir / "claim.bmp", bmp);
    EXPECT_NE(Run("info claim.bmp"), 0);
    EXPECT_NE(out.find("result: -10\n"), std::string::npos) << out;
    EXPECT_EQ(err,
              "Error: ImgLib module BMP - Image of 60000 x 60000 pixels cannot come from a file "
              "of 70 bytes\n");
}

// The XMP toolkit, loaded on first use, keeps thread-local data in a block
// glibc allocates when a thread first touches it. The sanitizer build's
// leak check at exit ends cleanly wherever that block lands: the comments
// before the packet shift the heap by a small block each, over more than
// the 64 shifts after which the block lands as it did.
TEST_F(IlTool, InfoOfXmpEndsCleanlyUnderTheLeakCheck) {
    ILImage image;
    ASSERT_EQ(ILCreateImage(&image, 4, 4, IL_BGR8, nullptr), IL_OK);
    std::fill_n(image.data, image.stride * 4, uint8_t{0x80});
    SaveAndFree(&image, "plain.jpg");
    const Bytes plain = ReadBytes(dir / "plain.jpg");
    const std::string xmp = std::string("http://ns.adobe.com/xap/1.0/") + '\0' +
                            "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF "
                            "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
                            "<rdf:Description rdf:about='' "
                            "xmlns:dc='http://purl.org/dc/elements/1.1/'>"
                            "<dc:format>image/jpeg</dc:format></rdf:Description></rdf:RDF>"
                            "</x:xmpmeta>";
    auto segment = [](uint8_t marker, const std::string& body) {
        Bytes out{0xFF, marker, static_cast<uint8_t>((body.size() + 2) >> 8),
                  static_cast<uint8_t>(body.size() + 2)};
        out.insert(out.end(), body.begin(), body.end());
        return out;
    };
    for (int comments = 0; comments < 70; ++comments) {
        SCOPED_TRACE(::testing::Message() << comments << " comments");
        Bytes file(plain.begin(), plain.begin() + 2);
        for (int i = 0; i < comments; ++i) {
            const Bytes c = segment(0xFE, "c" + std::to_string(i));
            file.insert(file.end(), c.begin(), c.end());
        }
        const Bytes x = segment(0xE1, xmp);
        file.insert(file.end(), x.begin(), x.end());
        file.insert(file.end(), plain.begin() + 2, plain.end());
        WriteBytes(dir / "x.jpg", file);
        ASSERT_EQ(Run("info x.jpg", "ASAN_OPTIONS=detect_leaks=1"), 0) << err;
        ASSERT_NE(out.find("image/jpeg"), std::string::npos) << out;
        ASSERT_EQ(err, "");
    }
}

// Each operation command runs on a file and writes the result in the size
// the operation gives; the exact ones are checked pixel by pixel.
TEST_F(IlTool, OperationsWriteTheirResults) {
    ILImage image;
    ASSERT_EQ(ILCreateImage(&image, 40, 30, IL_BGR8, nullptr), IL_OK);
    for (uint32_t y = 0; y < 30; ++y)
        for (uint32_t x = 0; x < 40; ++x) {
            uint8_t* p = image.data + y * image.stride + 3 * x;
            p[0] = uint8_t(6 * x), p[1] = uint8_t(8 * y), p[2] = uint8_t(x + y);
        }
    SaveAndFree(&image, "in.png");
    ILHandle* h = ILCreateHandle("test");
    ILImage in;
    ASSERT_EQ(ILLoadImage(h, ILUtf8ToPath((dir / "in.png").string()).c_str(), &in, nullptr), IL_OK);
    // The B, G, R bytes of pixel (x, y) of a loaded 8-bit image.
    const auto pixel = [](const ILImage& i, uint32_t x, uint32_t y) {
        const uint8_t* p = i.data + y * i.stride + 3 * x;
        return Bytes(p, p + 3);
    };

    const struct {
        const char* arguments;
        uint32_t width, height;
    } cases[] = {
        {"resize in.png out.png 20 15", 20, 15},
        {"resize in.png out.png 80 60 Mitchell", 80, 60},
        {"resize in.png out.png 10 10 fast", 10, 10},
        {"rotate in.png out.png 90", 30, 40},
        {"rotate in.png out.png 30 2", 50, 46},
        {"mirror in.png out.png lr", 40, 30},
        {"mirror in.png out.png ud", 40, 30},
        {"crop in.png out.png 5 4 20 10", 20, 10},
        {"shift in.png out.png 3 -2", 40, 30},
        {"blur in.png out.png 2", 40, 30},
        {"blur in.png out.png 2 sharpen 0.5", 40, 30},
        {"project in.png out.png 40 20 latlong angular", 40, 20},
        {"thumbnail in.png out.png 16", 16, 12},
        {"invert in.png out.png", 40, 30},
        {"swaprb in.png out.png", 40, 30},
        {"colorfilter in.png out.png 30 50 200 20", 40, 30},
        {"tonemap in.png out.png 1 1", 40, 30},
        {"quantize in.png out.png 16", 40, 30},
        {"mode in.png out.png grey8", 40, 30},
        {"mode in.png out.png mono 1", 40, 30},
        {"text in.png out.png Vx", 40, 30},
        // The documented limits of the height make a font.
        {"text in.png out.png Vx height=-2048", 40, 30},
        {"text in.png out.png Vx height=2048", 40, 30},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        fs::remove(dir / "out.png");
        ASSERT_EQ(Run(c.arguments), 0) << err;
        ILImage result;
        ASSERT_EQ(
            ILLoadImage(h, ILUtf8ToPath((dir / "out.png").string()).c_str(), &result, nullptr),
            IL_OK);
        EXPECT_EQ(result.width, c.width);
        EXPECT_EQ(result.height, c.height);
        const std::string command = c.arguments;
        if (result.type == IL_BGR8 && command.rfind("mirror in.png out.png lr", 0) == 0) {
            EXPECT_EQ(pixel(result, 0, 7), pixel(in, 39, 7));
        } else if (result.type == IL_BGR8 && command.rfind("crop", 0) == 0) {
            EXPECT_EQ(pixel(result, 0, 0), pixel(in, 5, 4));
        } else if (result.type == IL_BGR8 && command.rfind("invert", 0) == 0) {
            const Bytes a = pixel(in, 9, 9), b = pixel(result, 9, 9);
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(b[k], 255 - a[k]);
        } else if (result.type == IL_BGR8 && command.rfind("swaprb", 0) == 0) {
            const Bytes a = pixel(in, 9, 9), b = pixel(result, 9, 9);
            EXPECT_EQ(b, (Bytes{a[2], a[1], a[0]}));
        }
        ILFreeImage(&result);
    }
    ILFreeImage(&in);
    ILDestroyHandle(h);
}

TEST_F(IlTool, FailuresPrintAMessageAndExitNonZero) {
    ILPalette palette;
    WriteInput(dir / "in.bmp", &palette);
    ASSERT_EQ(Run("mode in.bmp rgb.bmp rgb8"), 0) << err;
    const struct {
        const char* arguments;
        int status;
        const char* message;
    } cases[] = {
        {"info missing.bmp", 1, "File not found"},
        {"topam in.bmp", 2, "usage"},
        {"resize in.bmp out.bmp", 2, "usage"},
        {"convert in.bmp out.xyz", 1, "no format writes out.xyz"},
        // A name's byte that is no UTF-8 shown as the library's messages show it.
        {"convert in.bmp \"$(printf 'out\\377.xyz')\"", 1, "no format writes out\\xFF.xyz\n"},
        {"info \"$(printf 'in\\377.xyz')\"", 1, "no format reads in\\xFF.xyz\n"},
        {"convert in.bmp out.bmp --opt bmp.unknown=1", 2, "unknown option bmp.unknown"},
        {"convert in.bmp out.bmp --opt bmp.os2=256", 2, "bad value"},
        {"convert in.bmp out.bmp --opt jpeg.quality=high", 2, "bad value"},
        {"convert in.bmp out.bmp --opt", 2, "usage"},
        {"text in.bmp out.bmp Hi size=3", 2, "usage"},
        {"text in.bmp out.bmp Hi anchor=x", 2, "usage"},
        {"text in.bmp out.bmp Hi height=4096", 2,
         "height must be a whole number from -2048 to 2048"},
        {"quantize in.bmp out.bmp 0", 2, "colour count must be from 1 to 256"},
        {"quantize in.bmp out.bmp -3", 2, "colour count must be from 1 to 256"},
        // The library's own message, not only its code.
        {"blur rgb.bmp out.bmp 0", 1, "radius must be at least 1"},
        {"blur in.bmp out.bmp 2", 1, "does not work on indexed images"},
        {"crop in.bmp out.bmp 0 0 0 5", 1, "The crop rectangle is empty"},
        {"alpha in.bmp out.bmp add nan 3 1", 1, "opacity must be a number from 0 to 1"},
        {"tonemap in.bmp out.bmp 1 1 nan 1 0 6500", 1, "must be finite numbers"},
        {"colorfilter in.bmp out.bmp 90 inf 270 0", 1, "must be finite numbers"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        EXPECT_EQ(Run(c.arguments), c.status);
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
    }
    EXPECT_FALSE(fs::exists(dir / "out.bmp"));
}

// Exceptions thrown inside the C++ codec libraries (and by ImgLib's own
// stream through libpgf's frames) end as the handle's messages: damaged and
// truncated files and a full disk fail cleanly, no abort.
TEST_F(IlTool, CodecLibraryExceptionsEndAsMessages) {
    const fs::path corpus = VX_CORPUS_DIR;
    const fs::path exr = corpus / "openexr-images/exr/TestImages/GrayRampsHorizontal.exr";
    const fs::path pgf = corpus / "pgf-samples/pgf/blob2.pgf";
    const fs::path dng = corpus / "raw-samples/raw/colorchart.dng";
    for (const fs::path& p : {exr, pgf, dng})
        if (!fs::exists(p)) GTEST_SKIP() << "no corpus file " << p;
    const auto cut = [&](const fs::path& from, size_t size, const std::string& name) {
        Bytes bytes = ReadBytes(from);
        bytes.resize(std::min(bytes.size(), size));
        WriteBytes(dir / name, bytes);
    };
    cut(exr, 400, "header.exr");
    cut(exr, 12197, "rows.exr");
    cut(pgf, 5257, "cut.pgf");
    cut(dng, fs::file_size(dng) / 2, "cut.dng");
    fs::copy_file(exr, dir / "in.exr");
    // Writes beyond a kilobyte fail (the signal ignored, the write reports it).
    const std::string full = "trap '' XFSZ; ulimit -f 1; exec ";
    const struct {
        std::string arguments;
        const char* message;
    } cases[] = {
        {"info header.exr", "Early end of file"},
        {"topam rows.exr out.pam", "Unexpected end of data"},
        {"topam cut.pgf out.pam", "Internal PGF Error"},
        {"topam cut.dng out.pam", "Unexpected end of data"},
        {"convert in.exr out.pgf", "File write failed"},
        {"convert in.exr out.exr", "Failed to write pixel data"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        const bool write = c.arguments.starts_with("convert");
        const int status = Shell("cd '" + dir.string() + "' && (" + (write ? full : "exec ") + "'" +
                                 tool.string() + "' " + c.arguments + ") >stdout.txt 2>stderr.txt");
        EXPECT_EQ(status, 1);
        const std::string message = ReadText(dir / "stderr.txt");
        EXPECT_NE(message.find(c.message), std::string::npos) << message;
    }
}

} // namespace
