// iltool in a child process under a series of address-space limits, from too
// little to start up to enough: a load, a Gauss filter on every processor's
// worker and a save each end within seconds with status 0, or 1 and the
// library's message; never a signal, never a hang. These are the shortages an
// allocation that fails on request cannot show: no room for a thread's stack,
// for a library mapped on first use, for the unwinder of the first exception,
// for the threads of a codec library's own runtime.
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <tiffio.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "imglib/imglib.h"
#include "imglib/io/path.h"
#include "imglib/formats/png_chunks.h"
#include "imglib/formats/tiff_files.h"
#include "imglib/memory_owner.h"
#include "support/files.h"
#include "support/test_folder.h"
#include "support/test_profiles.h"

namespace fs = std::filesystem;
using namespace vxtest;

namespace {

// Far beyond what any of these runs takes unhindered (well under a second).
constexpr auto kHang = std::chrono::seconds(30);

struct Outcome {
    int status = -1; // the exit status; -1 after a signal or a hang
    int signal = 0;
    bool hung = false;
    std::string err;
    std::string out;
};

// Runs the tool in dir with the arguments on every online processor, its
// address space limited to `limit` bytes; a run past kHang is killed.
Outcome RunLimited(const fs::path& tool, const std::vector<std::string>& arguments,
                   const fs::path& dir, rlim_t limit) {
    // Everything the child needs is made before the fork: after it, only
    // calls that are safe in a copy of a threaded process.
    std::vector<char*> argv;
    std::string program = tool.string();
    argv.push_back(program.data());
    std::vector<std::string> args = arguments;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::string errPath = (dir / "stderr.txt").string();
    const std::string outPath = (dir / "stdout.txt").string();
    const std::string folder = dir.string();
    cpu_set_t every;
    CPU_ZERO(&every);
    for (long i = 0, n = sysconf(_SC_NPROCESSORS_ONLN); i < n && i < CPU_SETSIZE; ++i)
        CPU_SET(i, &every);

    const pid_t child = fork();
    if (child == 0) {
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (err < 0 || out < 0 || dup2(err, 2) < 0 || dup2(out, 1) < 0 || chdir(folder.c_str()))
            _exit(126);
        sched_setaffinity(0, sizeof every, &every);
        const rlimit r = {limit, limit};
        if (setrlimit(RLIMIT_AS, &r) != 0) _exit(126);
        execv(argv[0], argv.data());
        _exit(126);
    }
    Outcome o;
    if (child < 0) return o;
    const auto end = std::chrono::steady_clock::now() + kHang;
    int status = 0;
    while (waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > end) {
            o.hung = true;
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (!o.hung && WIFEXITED(status)) o.status = WEXITSTATUS(status);
    if (!o.hung && WIFSIGNALED(status)) o.signal = WTERMSIG(status);
    o.err = ReadText(dir / "stderr.txt");
    o.out = ReadText(dir / "stdout.txt");
    return o;
}

class IlToolLimits : public ::testing::Test {
protected:
    fs::path tool = fs::path(VX_BUILD_DIR) / "tools" / "iltool";
    fs::path dir;

    void SetUp() override {
#if defined(__SANITIZE_ADDRESS__)
        GTEST_SKIP() << "the sanitizer's shadow memory does not fit an address-space limit";
#endif
        if (!fs::exists(tool)) GTEST_SKIP() << "iltool is not built at " << tool;
        if (sysconf(_SC_NPROCESSORS_ONLN) < 2) GTEST_SKIP() << "one processor: no workers";
        dir = MakeTestFolder("vx_iltool_limits");
    }
    void TearDown() override {
        if (!dir.empty()) fs::remove_all(dir);
    }
};

// Writes a 1600 x 1200 B, G, R picture (5.5 MB a copy, rows enough for
// every worker) as in.bmp in dir.
void WriteInput(const fs::path& dir) {
    ILImageOwner image;
    ASSERT_EQ(ILAllocImage(&image.image, 1600, 1200, IL_BGR8, nullptr), IL_OK);
    for (uint32_t y = 0; y < image.image.height; ++y)
        for (int64_t i = 0; i < image.image.stride; ++i)
            image.image.data[y * image.image.stride + i] = static_cast<uint8_t>(i * 7 + y);
    ILHandle* h = ILCreateHandle("test");
    ASSERT_EQ(
        ILSaveImage(h, ILUtf8ToPath((dir / "in.bmp").string()).c_str(), &image.image, nullptr),
        IL_OK);
    ILDestroyHandle(h);
}

// Writes a 1536 x 1024 camera file, an uncompressed Bayer DNG, as in.dng in
// dir: LibRaw runs its loops on every processor, and its working image (12
// MB) spans several steps of the series.
void WriteDng(const fs::path& dir) {
    const uint32_t width = 1536, height = 1024;
    tifftest::File f = tifftest::BayerDng(width, height);
    tifftest::Bytes samples(size_t{width} * height * 2);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            const uint32_t v = (x * 97 + y * 31) % 4096 * 16;
            samples[(size_t{y} * width + x) * 2] = static_cast<uint8_t>(v);
            samples[(size_t{y} * width + x) * 2 + 1] = static_cast<uint8_t>(v >> 8);
        }
    f.strips = {samples};
    ASSERT_TRUE(WriteBytes(dir / "in.dng", f.Build()));
}

// Runs the tool with the arguments, writing output, under every limit from
// the least that starts it to where everything fits: each run ends with 0,
// or 1 with "Out of memory" and no output; the series spans a shortage and
// its end.
void RunSeries(const fs::path& tool, const fs::path& dir, const std::vector<std::string>& run,
               const std::string& output) {
    const Outcome free = RunLimited(tool, run, dir, RLIM_INFINITY);
    ASSERT_EQ(free.status, 0) << free.err;

    // Below the least that lets the program print its usage, the kernel or
    // the loader refuses to start it: none of ours has run.
    constexpr rlim_t kMB = 1 << 20;
    rlim_t start = 0;
    for (rlim_t mb = 1; mb <= 256 && start == 0; ++mb)
        if (RunLimited(tool, {}, dir, mb * kMB).status == 2) start = mb * kMB;
    ASSERT_NE(start, 0u) << "iltool does not start under 256 MB";

    // Every 2 MB from there to where the workers' stacks all fit, then a
    // limit with room to spare.
    std::vector<rlim_t> limits;
    for (rlim_t limit = start; limit <= start + 200 * kMB; limit += 2 * kMB)
        limits.push_back(limit);
    limits.push_back(start + 1024 * kMB);
    int failed = 0;
    Outcome last;
    for (const rlim_t limit : limits) {
        SCOPED_TRACE(::testing::Message() << "limit " << limit / kMB << " MB");
        fs::remove(dir / output);
        last = RunLimited(tool, run, dir, limit);
        ASSERT_FALSE(last.hung) << last.err;
        ASSERT_EQ(last.signal, 0) << last.err;
        ASSERT_TRUE(last.status == 0 || last.status == 1) << last.status << ": " << last.err;
        if (last.status == 1) {
            ++failed;
            EXPECT_NE(last.err.find("Out of memory"), std::string::npos) << last.err;
            // In our words, not the dynamic loader's.
            EXPECT_EQ(last.err.find("shared object"), std::string::npos) << last.err;
            EXPECT_FALSE(fs::exists(dir / output));
        }
    }
    EXPECT_GT(failed, 0);
    EXPECT_EQ(last.status, 0) << last.err;
}

// The least limit, to within `step`, under which the program prints its
// usage (status 2); 0 when it does not start under 256 MB.
rlim_t LeastStart(const fs::path& tool, const fs::path& dir, rlim_t step) {
    constexpr rlim_t kMB = 1 << 20;
    rlim_t mb = 1;
    while (mb <= 256 && RunLimited(tool, {}, dir, mb * kMB).status != 2)
        ++mb;
    if (mb > 256) return 0;
    rlim_t limit = (mb - 1) * kMB;
    while (RunLimited(tool, {}, dir, limit).status != 2)
        limit += step;
    return limit;
}

// Each run under the limits from `from` in steps of `step` until one
// succeeds (at most `count` of them) ends with 0, or 1 and a message that
// memory ran out; never a signal, nor a message of damage.
void ExpectOutOfMemoryAnswers(const fs::path& tool, const std::vector<std::string>& run,
                              const fs::path& dir, rlim_t from, rlim_t step, int count) {
    Outcome o;
    for (int i = 0; i < count && o.status != 0; ++i) {
        const rlim_t limit = from + step * static_cast<rlim_t>(i);
        SCOPED_TRACE(::testing::Message()
                     << tool.filename() << " limit " << limit / 1024 << " KB");
        o = RunLimited(tool, run, dir, limit);
        ASSERT_FALSE(o.hung) << o.err;
        ASSERT_EQ(o.signal, 0) << o.err;
        ASSERT_TRUE(o.status == 0 || o.status == 1) << o.status << ": " << o.err;
        // One form of the words per tool, the library's and the decoder's
        // own: "Out of memory", never "out of memory".
        if (o.status == 1) {
            EXPECT_NE(o.err.find("Out of memory"), std::string::npos) << o.err;
            EXPECT_EQ(o.err.find("out of memory"), std::string::npos) << o.err;
        }
    }
    EXPECT_EQ(o.status, 0) << o.err;
}

// Just above the least address space a program starts in, the C++ runtime
// has no reserve for exceptions and the first allocation that fails cannot
// throw: each tool still ends with its status and "Out of memory".
TEST_F(IlToolLimits, ToolsJustAboveTheLeastLimitAnswer) {
    ILImageOwner image;
    ASSERT_EQ(ILAllocImage(&image.image, 64, 64, IL_BGR8, nullptr), IL_OK);
    std::fill_n(image.image.data, image.image.stride * 64, uint8_t{90});
    ILHandle* h = ILCreateHandle("test");
    ASSERT_EQ(ILSaveImage(h, ILUtf8ToPath((dir / "in.bmp").string()).c_str(), &image.image,
                          nullptr),
              IL_OK);
    ASSERT_EQ(ILSaveImage(h, ILUtf8ToPath((dir / "in.j2k").string()).c_str(), &image.image,
                          nullptr),
              IL_OK);
    ILDestroyHandle(h);
    const fs::path tools = fs::path(VX_BUILD_DIR) / "tools";
    const struct {
        const char* tool;
        std::vector<std::string> run;
    } cases[] = {
        {"iltool", {"topam", "in.bmp", "out.pam"}},
        {"j2kdecode", {"in.j2k", "out"}},
        {"j2kinfo", {"in.j2k"}},
    };
    constexpr rlim_t kStep = 32 << 10;
    for (const auto& c : cases) {
        const rlim_t start = LeastStart(tools / c.tool, dir, kStep);
        ASSERT_NE(start, 0u) << c.tool << " does not start under 256 MB";
        ExpectOutOfMemoryAnswers(tools / c.tool, c.run, dir, start, kStep, 64);
    }
}

// An RGB TIFF of 8-bit samples, sample i of row y made by `sample`, with an
// embedded colour profile unless `icc` is empty.
template <typename Sample>
bool WriteRgbTiff(const fs::path& path, uint32_t width, uint32_t height, uint16_t compression,
                  uint32_t rowsPerStrip, const std::vector<uint8_t>& icc, Sample sample) {
    TIFF* t = TIFFOpen(path.c_str(), "w");
    if (!t) return false;
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_COMPRESSION, compression);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
    if (!icc.empty())
        TIFFSetField(t, TIFFTAG_ICCPROFILE, static_cast<uint32_t>(icc.size()), icc.data());
    std::vector<uint8_t> row(size_t{width} * 3);
    bool written = true;
    for (uint32_t y = 0; y < height && written; ++y) {
        for (uint32_t i = 0; i < row.size(); ++i) row[i] = static_cast<uint8_t>(sample(i, y));
        written = TIFFWriteScanline(t, row.data(), y, 0) == 1;
    }
    TIFFClose(t);
    return written;
}

// libtiff tells only in words that it could not allocate a strip's buffer
// or its codec's tables: under every limit up to where it loads, an intact
// LZW file answers "Out of memory", never as damaged strips.
TEST_F(IlToolLimits, TiffStripsThatFindNoMemoryAreNoDamage) {
    // 1024 x 1024 RGB in three LZW strips of a megabyte each, as other
    // programs write them: libtiff's buffers for one come after the picture.
    const uint32_t side = 1024;
    ASSERT_TRUE(WriteRgbTiff(dir / "in.tif", side, side, COMPRESSION_LZW, 342, {},
                             [&](uint32_t i, uint32_t y) {
                                 return (i / 3 * 255 / side) ^ (y * 255 / side) * (i % 3);
                             }));
    constexpr rlim_t kStep = 64 << 10;
    const rlim_t start = LeastStart(tool, dir, kStep);
    ASSERT_NE(start, 0u);
    // Past the band just above the start, which the test above covers.
    ExpectOutOfMemoryAnswers(tool, {"topam", "in.tif", "out.pam"}, dir, start + 4 * kStep, kStep,
                             1024);
}

// BMP on both sides, so that no codec library is involved.
TEST_F(IlToolLimits, EveryLimitEndsInAnAnswer) {
    WriteInput(dir);
    RunSeries(tool, dir, {"blur", "in.bmp", "out.bmp", "4"}, "out.bmp");
}

// A TIFF save maps libtiff and the profile and metadata libraries that its
// format checks, each loaded on first use: a library the shortage leaves no
// room for answers "Out of memory" like any other allocation.
TEST_F(IlToolLimits, LibraryLoadedOnFirstUseUnderEveryLimit) {
    WriteInput(dir);
    RunSeries(tool, dir, {"convert", "in.bmp", "out.tif"}, "out.tif");
}

// LibRaw starts its loops' threads on the OpenMP runtime, which ends the
// process when a thread's stack has no room: the loader holds them to what
// the address space takes, down to none, and a shortage it cannot meet is
// "Out of memory", also where LibRaw drops its picture and answers success.
TEST_F(IlToolLimits, CameraFileUnderEveryLimit) {
    WriteDng(dir);
    RunSeries(tool, dir, {"topam", "in.dng", "out.pam"}, "out.pam");
}

// A profile as the APP2 segments that carry it in a JPEG, markers and all.
std::vector<uint8_t> IccSegments(const std::vector<uint8_t>& icc) {
    constexpr size_t kChunk = 65519 - 14;
    const size_t count = (icc.size() + kChunk - 1) / kChunk;
    std::vector<uint8_t> out;
    for (size_t k = 0; k < count; ++k) {
        const size_t at = k * kChunk, n = std::min(kChunk, icc.size() - at);
        const size_t length = 2 + 14 + n;
        const uint8_t head[] = {0xFF, 0xE2, static_cast<uint8_t>(length >> 8),
                                static_cast<uint8_t>(length)};
        out.insert(out.end(), std::begin(head), std::end(head));
        const std::string tag = std::string("ICC_PROFILE") + '\0' +
                                static_cast<char>(k + 1) + static_cast<char>(count);
        out.insert(out.end(), tag.begin(), tag.end());
        out.insert(out.end(), icc.begin() + static_cast<ptrdiff_t>(at),
                   icc.begin() + static_cast<ptrdiff_t>(at + n));
    }
    return out;
}

// A 160 x 120 JPEG whose embedded profile changes its colours and whose
// EXIF names the camera's maker (in.jpg), and the same with the EXIF alone
// (exif.jpg): lcms2 and libexif, loaded on first use, are needed by both a
// load and an info load.
void WriteProfiledJpeg(const fs::path& dir) {
    ILImageOwner image;
    ASSERT_EQ(ILAllocImage(&image.image, 160, 120, IL_BGR8, nullptr), IL_OK);
    for (uint32_t y = 0; y < 120; ++y)
        for (uint32_t x = 0; x < 160 * 3; ++x)
            image.image.data[y * image.image.stride + x] = static_cast<uint8_t>(x * 5 + y * 3);
    ILHandle* h = ILCreateHandle("test");
    ASSERT_EQ(ILSaveImage(h, ILUtf8ToPath((dir / "plain.jpg").string()).c_str(), &image.image,
                          nullptr),
              IL_OK);
    ILDestroyHandle(h);
    cmsHPROFILE profile = Gamma22RgbProfile();
    cmsUInt32Number size = 0;
    ASSERT_TRUE(cmsSaveProfileToMem(profile, nullptr, &size));
    std::vector<uint8_t> icc(size);
    ASSERT_TRUE(cmsSaveProfileToMem(profile, icc.data(), &size));
    cmsCloseProfile(profile);
    auto segment = [](uint8_t marker, const std::vector<uint8_t>& body) {
        std::vector<uint8_t> out{0xFF, marker, static_cast<uint8_t>((body.size() + 2) >> 8),
                                 static_cast<uint8_t>(body.size() + 2)};
        out.insert(out.end(), body.begin(), body.end());
        return out;
    };
    // IFD0 with Make "Vx", little-endian.
    const std::vector<uint8_t> exif{'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0,
                                    1, 0, 0x0F, 0x01, 2, 0, 3, 0, 0, 0, 'V', 'x', 0, 0,
                                    0, 0, 0, 0};
    std::vector<uint8_t> file = ReadBytes(dir / "plain.jpg");
    std::vector<uint8_t> inserted = segment(0xE1, exif);
    const std::vector<uint8_t> colour = IccSegments(icc);
    inserted.insert(inserted.end(), colour.begin(), colour.end());
    std::vector<uint8_t> exifOnly = file;
    exifOnly.insert(exifOnly.begin() + 2, inserted.begin(), inserted.end() - colour.size());
    ASSERT_TRUE(WriteBytes(dir / "exif.jpg", exifOnly));
    file.insert(file.begin() + 2, inserted.begin(), inserted.end());
    ASSERT_TRUE(WriteBytes(dir / "in.jpg", file));
}

// A library that finds no room when a file's colours or metadata first need
// it is want of memory, told as such, and the load fails: never a success
// whose colours or EXIF are left out as if the library were missing. Every
// limit from the least the tool starts in, in steps finer than a library's
// mapping, to where every load succeeds.
TEST_F(IlToolLimits, LibrariesShortOfMemoryFailTheLoad) {
    WriteProfiledJpeg(dir);
    const Outcome free = RunLimited(tool, {"topam", "in.jpg", "free.pam"}, dir, RLIM_INFINITY);
    ASSERT_EQ(free.status, 0) << free.err;
    ASSERT_EQ(free.err.find("Warning"), std::string::npos) << free.err;
    constexpr rlim_t kStep = 16 << 10;
    const rlim_t start = LeastStart(tool, dir, kStep);
    ASSERT_NE(start, 0u);
    int lcms2 = 0, libexif = 0;
    bool all = false;
    for (rlim_t limit = start; limit < start + (rlim_t{64} << 20) && !all; limit += kStep) {
        SCOPED_TRACE(::testing::Message() << "limit " << limit / 1024 << " KB");
        fs::remove(dir / "out.pam");
        const Outcome load = RunLimited(tool, {"topam", "in.jpg", "out.pam"}, dir, limit);
        const Outcome info = RunLimited(tool, {"info", "in.jpg"}, dir, limit);
        const Outcome exif = RunLimited(tool, {"info", "exif.jpg"}, dir, limit);
        // A load that succeeds has applied the profile: its samples are those
        // of the load with room to spare.
        if (load.status == 0) {
            EXPECT_TRUE(ReadBytes(dir / "out.pam") == ReadBytes(dir / "free.pam")) << load.err;
        }
        for (const Outcome* o : {&load, &info, &exif}) {
            ASSERT_TRUE(o->status == 0 || o->status == 1) << o->status << ": " << o->err;
            EXPECT_EQ(o->err.find("unavailable"), std::string::npos) << o->err;
            if (o->status == 1) {
                EXPECT_NE(o->err.find("Out of memory"), std::string::npos) << o->err;
            }
            lcms2 += o->err.find("Out of memory loading a library: liblcms2") != std::string::npos;
            libexif += o->err.find("Out of memory loading a library: libexif") != std::string::npos;
        }
        all = load.status == 0 && info.status == 0 && exif.status == 0;
    }
    EXPECT_TRUE(all);
    EXPECT_GT(lcms2, 0);
    EXPECT_GT(libexif, 0);
}

// A profile whose table takes 1.5 MB (RGB to Lab, 64 points a channel):
// lcms2 short of memory cannot read it, nor check it, nor make its
// transform, and libtiff short of memory drops the tag that holds it. Each
// is want of memory and fails the load, never a profile called unreadable
// or left out of a load that succeeds.
TEST_F(IlToolLimits, LargeProfileShortOfMemoryFailsTheLoad) {
    WriteProfiledJpeg(dir);
    cmsHPROFILE profile = SampledLabProfile(
        cmsSigInputClass, cmsSigRgbData, 64,
        [](const cmsUInt16Number in[], cmsUInt16Number out[], void*) -> cmsInt32Number {
            out[0] = static_cast<cmsUInt16Number>((in[0] + in[1] + in[2]) / 3 * 0xFF00u / 0xFFFF);
            out[1] = static_cast<cmsUInt16Number>(0x8000 + (in[0] - in[1]) / 4);
            out[2] = static_cast<cmsUInt16Number>(0x8000 + (in[1] - in[2]) / 4);
            return 1;
        });
    cmsUInt32Number size = 0;
    ASSERT_TRUE(cmsSaveProfileToMem(profile, nullptr, &size));
    std::vector<uint8_t> icc(size);
    ASSERT_TRUE(cmsSaveProfileToMem(profile, icc.data(), &size));
    cmsCloseProfile(profile);
    std::vector<uint8_t> file = ReadBytes(dir / "plain.jpg");
    const std::vector<uint8_t> colour = IccSegments(icc);
    file.insert(file.begin() + 2, colour.begin(), colour.end());
    ASSERT_TRUE(WriteBytes(dir / "big.jpg", file));

    const uint32_t width = 160, height = 120;
    ASSERT_TRUE(WriteRgbTiff(dir / "big.tif", width, height, COMPRESSION_NONE, height, icc,
                             [&](uint32_t i, uint32_t y) {
                                 return i * 255 / (width * 3) ^ y * 255 / height * (i % 3);
                             }));

    constexpr rlim_t kStep = 128 << 10;
    const rlim_t start = LeastStart(tool, dir, kStep);
    ASSERT_NE(start, 0u);
    for (const char* name : {"big.jpg", "big.tif"}) {
        SCOPED_TRACE(name);
        const Outcome free = RunLimited(tool, {"topam", name, "free.pam"}, dir, RLIM_INFINITY);
        ASSERT_EQ(free.status, 0) << free.err;
        ASSERT_EQ(free.err.find("Warning"), std::string::npos) << free.err;
        Outcome load;
        for (rlim_t limit = start; limit < start + (rlim_t{96} << 20) && load.status != 0;
             limit += kStep) {
            SCOPED_TRACE(::testing::Message() << "limit " << limit / 1024 << " KB");
            fs::remove(dir / "out.pam");
            load = RunLimited(tool, {"topam", name, "out.pam"}, dir, limit);
            ASSERT_TRUE(load.status == 0 || load.status == 1) << load.status << ": " << load.err;
            EXPECT_EQ(load.err.find("not applied"), std::string::npos) << load.err;
            if (load.status == 1) {
                EXPECT_NE(load.err.find("Out of memory"), std::string::npos) << load.err;
            } else {
                EXPECT_TRUE(ReadBytes(dir / "out.pam") == ReadBytes(dir / "free.pam"));
            }
        }
        EXPECT_EQ(load.status, 0) << load.err;
    }
}

// A codec library short of memory tells it in its own way: libjpeg by an
// error code while it saves the header's marker segments, jxrlib by failing
// its decode in the process it runs in. Either is want of memory: every
// limit from the least the tool starts in to where the load succeeds
// answers -100 "Out of memory", never a bad header or failed decompression.
TEST_F(IlToolLimits, CodecLibrariesShortOfMemoryAnswerOutOfMemory) {
    ILImageOwner image;
    ASSERT_EQ(ILAllocImage(&image.image, 256, 256, IL_BGR8, nullptr), IL_OK);
    for (int64_t i = 0; i < image.image.stride * 256; ++i)
        image.image.data[i] = static_cast<uint8_t>(i * 13 / 7);
    ILHandle* h = ILCreateHandle("test");
    for (const char* name : {"in.jpg", "in.jxr"})
        ASSERT_EQ(ILSaveImage(h, ILUtf8ToPath((dir / name).string()).c_str(), &image.image,
                              nullptr),
                  IL_OK);
    ILDestroyHandle(h);
    constexpr rlim_t kStep = 16 << 10;
    const rlim_t start = LeastStart(tool, dir, kStep);
    ASSERT_NE(start, 0u);
    const std::vector<std::string> runs[] = {
        {"info", "in.jpg"}, {"info", "in.jxr"}, {"topam", "in.jxr", "out.pam"}};
    for (const auto& run : runs) {
        SCOPED_TRACE(run[0] + " " + run[1]);
        Outcome o;
        int short_ = 0;
        for (rlim_t limit = start; limit < start + (rlim_t{64} << 20) && o.status != 0;
             limit += kStep) {
            SCOPED_TRACE(::testing::Message() << "limit " << limit / 1024 << " KB");
            o = RunLimited(tool, run, dir, limit);
            ASSERT_FALSE(o.hung) << o.err;
            ASSERT_EQ(o.signal, 0) << o.err;
            ASSERT_TRUE(o.status == 0 || o.status == 1) << o.status << ": " << o.err;
            if (o.status == 0) break;
            ++short_;
            EXPECT_NE(o.err.find("Out of memory"), std::string::npos) << o.err;
            EXPECT_EQ(o.err.find("Decompression failed"), std::string::npos) << o.err;
            // A tool that ran out before it printed anything has no result.
            if (run[0] == "info" && o.out.find("result: ") != std::string::npos) {
                EXPECT_NE(o.out.find("result: -100\n"), std::string::npos) << o.out << o.err;
            }
        }
        EXPECT_EQ(o.status, 0) << o.err;
        EXPECT_GT(short_, 0);
    }
}


// A PNG whose XMP packet (an iTXt chunk) holds `items` keywords: the
// toolkit's parse of it takes some hundreds of KB.
bool WriteXmpPng(const fs::path& path, int items) {
    std::string packet =
        "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?><x:xmpmeta xmlns:x='adobe:ns:meta/'>"
        "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
        "<rdf:Description rdf:about='' xmlns:dc='http://purl.org/dc/elements/1.1/'>"
        "<dc:subject><rdf:Bag>";
    for (int i = 0; i < items; ++i)
        packet += "<rdf:li>keyword " + std::to_string(i) + "</rdf:li>";
    packet += "</rdf:Bag></dc:subject></rdf:Description></rdf:RDF></x:xmpmeta>"
              "<?xpacket end='w'?>";
    pngtest::Chunk itxt{"iTXt", {}};
    pngtest::PutText(&itxt.data, "XML:com.adobe.xmp", true);
    itxt.data.insert(itxt.data.end(), {0, 0, 0, 0}); // uncompressed, no language or key
    pngtest::PutText(&itxt.data, packet, false);
    return WriteBytes(path, pngtest::File({pngtest::Ihdr(8, 8, 8, 0), itxt,
                                           pngtest::Idat(std::vector<std::vector<uint8_t>>(
                                               8, std::vector<uint8_t>(8, 50)))}));
}

// The XMP toolkit short of memory while it parses a sound packet says only
// "XML parsing failure" (printed by exempi, as it prints every exception's
// text): under every limit from the least the tool starts in, in steps of
// 16 KB, to where the packet is read, a load answers "Out of memory" or
// shows the packet, never calls it damaged, and no library's or runtime's
// own line reaches the standard error stream.
TEST_F(IlToolLimits, XmpToolkitShortOfMemoryAnswersOutOfMemory) {
    ASSERT_TRUE(WriteXmpPng(dir / "in.png", 3000));
    const Outcome free = RunLimited(tool, {"info", "in.png"}, dir, RLIM_INFINITY);
    ASSERT_EQ(free.status, 0) << free.err;
    ASSERT_NE(free.out.find("keyword 2999"), std::string::npos);
    constexpr rlim_t kStep = 16 << 10;
    const rlim_t start = LeastStart(tool, dir, kStep);
    ASSERT_NE(start, 0u);
    int short_ = 0;
    bool read = false;
    for (rlim_t limit = start; limit < start + (rlim_t{64} << 20) && !read; limit += kStep) {
        SCOPED_TRACE(::testing::Message() << "limit " << limit / 1024 << " KB");
        const Outcome o = RunLimited(tool, {"info", "in.png"}, dir, limit);
        ASSERT_TRUE(o.status == 0 || o.status == 1) << o.status << ": " << o.err;
        EXPECT_EQ(o.err.find("damaged"), std::string::npos) << o.err;
        EXPECT_EQ(o.err.find("XML parsing failure"), std::string::npos) << o.err;
        EXPECT_EQ(o.err.find("bad_alloc"), std::string::npos) << o.err;
        if (o.status == 1) {
            EXPECT_NE(o.err.find("Out of memory"), std::string::npos) << o.err;
            ++short_;
        }
        read = o.status == 0 && o.out.find("keyword 2999") != std::string::npos;
        // A load that succeeds without the packet says why.
        if (o.status == 0 && !read) {
            EXPECT_FALSE(o.err.empty());
        }
    }
    EXPECT_TRUE(read);
    EXPECT_GT(short_, 0);
}

} // namespace
