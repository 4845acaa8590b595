// What the JPEG tests share: netpbm pixels read back from djpeg and compared
// with ours sample by sample, a generated test picture, marker offsets in a
// file, and a fixture that runs cjpeg and djpeg in a folder of its own.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "imglib/format.h"
#include "imglib/image.h"
#include "imglib/io/path.h"
#include "support/files.h"
#include "support/messages.h"
#include "support/test_folder.h"
#include "support/tools.h"

namespace vxtest {

using Bytes = std::vector<uint8_t>;

// Packed pixels, R, G, B or grey, as netpbm stores them.
struct Pixels {
    // Holds width × height × channels bytes, row after row with no padding; channels is 1 for grey
    // (P5) and 3 for R, G, B (P6).
    uint32_t width = 0, height = 0, channels = 0;
    Bytes data;
};

// Reads only binary P5 or P6 files with a maxval of 255. It parses three decimal fields, each
// after optional whitespace, then takes the samples that follow. It returns false for any other
// magic number, any other maxval, or too few sample bytes; bytes past the samples are ignored. The
// width, height and channels in out are set even when the later check fails.
inline bool ReadPnm(const std::filesystem::path& p, Pixels* out) {
    const Bytes b = ReadBytes(p);
    if (b.size() < 2 || b[0] != 'P' || (b[1] != '5' && b[1] != '6')) return false;
    size_t at = 2;
    uint32_t fields[3];
    for (uint32_t& f : fields) {
        while (at < b.size() && std::isspace(b[at]))
            ++at;
        f = 0;
        // A byte that is neither whitespace nor a digit ends the field where it stands, leaving it
        // 0 if no digit came first.
        while (at < b.size() && std::isdigit(b[at]))
            f = f * 10 + (b[at++] - '0');
    }
    // Skips the single whitespace byte after the maxval. In "P6\n75 50\n255\n", at stops on the
    // last '\n' and the samples begin after it.
    ++at;
    out->width = fields[0];
    out->height = fields[1];
    out->channels = b[1] == '5' ? 1 : 3;
    // Computed in size_t so that a large width × height × channels does not wrap in 32 bits.
    const size_t n = size_t{out->width} * out->height * out->channels;
    if (fields[2] != 255 || b.size() < at + n) return false;
    out->data.assign(b.begin() + static_cast<ptrdiff_t>(at),
                     b.begin() + static_cast<ptrdiff_t>(at + n));
    return true;
}

// Our grey 8 or B, G, R 8 image as netpbm pixels.
inline Pixels FromImage(const ILImage& image) {
    // Expects 8-bit samples, one per grey pixel or three stored B, G, R, and writes them out
    // packed in netpbm's R, G, B order.
    Pixels p;
    p.width = image.width;
    p.height = image.height;
    p.channels = (image.type & IL_MODEL_MASK) == IL_MODEL_GRAY ? 1 : 3;
    for (uint32_t y = 0; y < image.height; ++y) {
        // The row offset is computed in 64 bits before it is added to the data pointer.
        const uint8_t* row = image.data + int64_t{y} * image.stride;
        for (uint32_t x = 0; x < image.width; ++x) {
            if (p.channels == 1) {
                p.data.push_back(row[x]);
            } else {
                p.data.insert(p.data.end(), {row[3 * x + 2], row[3 * x + 1], row[3 * x]});
            }
        }
    }
    return p;
}

// "have X, want Y" for the first differing sample.
inline ::testing::AssertionResult SamePixels(const Pixels& have, const Pixels& want) {
    // Comparing the shapes first means equal shapes give data of equal length, which std::mismatch
    // needs to stay inside want.
    if (have.width != want.width || have.height != want.height || have.channels != want.channels)
        return ::testing::AssertionFailure()
               << "have " << have.width << "x" << have.height << "x" << have.channels << ", want "
               << want.width << "x" << want.height << "x" << want.channels;
    const auto [a, b] = std::mismatch(have.data.begin(), have.data.end(), want.data.begin());
    if (a == have.data.end()) return ::testing::AssertionSuccess();
    const size_t i = static_cast<size_t>(a - have.data.begin());
    // Worked example: with 3 channels and width 75, i = 230 gives pixel 76, reported as (1, 1)
    // sample 2.
    const size_t pixel = i / have.channels;
    return ::testing::AssertionFailure()
           << "at (" << pixel % have.width << ", " << pixel / have.width << ") sample "
           << i % have.channels << ": have " << int{*a} << ", want " << int{*b};
}

// A picture with gradients, edges and noise (fixed seed), as a binary PPM.
inline Bytes TestPpm(uint32_t width, uint32_t height) {
    std::string header = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    Bytes b(header.begin(), header.end());
    // Fixed seed 7: every call returns the same bytes, so cjpeg's input and PictureImage's image
    // are the same picture.
    std::mt19937 noise(7);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            // n lies in -8..8. Red ramps along x plus n, green is an 8 × 8 checkerboard of 40 and
            // 200, and blue ramps along y minus n; red and blue are clamped to 0..255.
            const int n = static_cast<int>(noise() % 17) - 8;
            b.push_back(static_cast<uint8_t>(std::clamp<int>(int(x * 255 / width) + n, 0, 255)));
            b.push_back(static_cast<uint8_t>(((x / 8 + y / 8) % 2) ? 200 : 40));
            b.push_back(static_cast<uint8_t>(std::clamp<int>(int(y * 255 / height) - n, 0, 255)));
        }
    return b;
}

// Offset of the first marker with the code, or 0.
inline size_t FindMarker(const Bytes& jpeg, uint8_t code) {
    // Walks the header's segments from just after SOI by their big-endian lengths. At 2, an APP0
    // segment with length 16 leads to 20. The code is tested before 0xDA, so asking for 0xDA finds
    // the first scan. Otherwise the walk stops at the scan, at a byte other than 0xFF, or with
    // fewer than 4 bytes left, and gives 0. Offset 0 can never be a real marker, since the search
    // starts at 2.
    size_t at = 2;
    while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF) {
        if (jpeg[at + 1] == code) return at;
        if (jpeg[at + 1] == 0xDA) return 0;
        at += 2 + (size_t{jpeg[at + 2]} << 8 | jpeg[at + 3]);
    }
    return 0;
}

// Offsets of every marker with the code, entropy-coded data skipped.
inline std::vector<size_t> MarkerOffsets(const Bytes& jpeg, uint8_t code) {
    // Scans every byte, including entropy-coded data. Stuffed FF 00, FF FF fill and RST0–RST7 are
    // passed over, since they are not counted as markers.
    std::vector<size_t> found;
    for (size_t at = 2; at + 1 < jpeg.size(); ++at) {
        if (jpeg[at] != 0xFF || jpeg[at + 1] == 0 || jpeg[at + 1] == 0xFF ||
            (jpeg[at + 1] >= 0xD0 && jpeg[at + 1] <= 0xD7))
            continue;
        if (jpeg[at + 1] == code) found.push_back(at);
        // Segments with a length are jumped whole: 1 + length here plus the loop's ++at makes 2 +
        // length. Scan headers (SOS) and EOI are stepped through byte by byte instead.
        if (jpeg[at + 1] != 0xD9 && at + 3 < jpeg.size() && jpeg[at + 1] != 0xDA)
            at += 1 + (size_t{jpeg[at + 2]} << 8 | jpeg[at + 3]);
    }
    return found;
}

inline std::filesystem::path CorpusDir() {
    // VX_CORPUS_DIR must be defined by the build for this to compile.
    return std::filesystem::path(VX_CORPUS_DIR);
}

class JpegTest : public ::testing::Test {
protected:
    // Each test gets a fresh folder and handle. TearDown frees the shared image, destroys the
    // handle and deletes the folder, so tests may leave files and a loaded image behind.
    void SetUp() override {
        dir = MakeTestFolder("vx_jpeg");
        h = ILCreateHandle("Vx test 1.0");
        ASSERT_NE(h, nullptr);
        KeepMessages(h);
    }
    void TearDown() override {
        ILFreeImage(&image);
        ILDestroyHandle(h);
        std::filesystem::remove_all(dir);
    }

    std::filesystem::path Path(const std::string& name) const { return dir / name; }

    ILResult Load(const std::filesystem::path& p, ILImage* target, ILInfo* info) {
        // The path goes through UTF-8 into the library's own path type.
        return ILLoadImage(h, ILUtf8ToPath(p.string()).c_str(), target, info);
    }
    ILResult Save(const std::filesystem::path& p, const ILImage& source,
                  const ILInfo* info = nullptr) {
        return ILSaveImage(h, ILUtf8ToPath(p.string()).c_str(), &source, info);
    }

    // djpeg's decoding of a file, with extra options; false when it made none.
    bool Djpeg(const std::filesystem::path& jpeg, const std::string& options, Pixels* out) {
        const std::filesystem::path pnm = Path("djpeg.pnm");
        // Removing the old output first means a djpeg that writes nothing cannot leave an earlier
        // decoding to compare against.
        std::filesystem::remove(pnm);
        // The options are not quoted, so several flags can pass; the paths are single-quoted. The
        // shell's redirection creates the file even when djpeg fails, so an empty file marks a
        // refusal.
        Shell("djpeg -pnm " + options + " '" + jpeg.string() + "' > '" + pnm.string() +
              "' 2>/dev/null");
        return std::filesystem::file_size(pnm) > 0 && ReadPnm(pnm, out);
    }

    // A JPEG made by cjpeg from the test picture.
    std::filesystem::path Cjpeg(const std::string& name, uint32_t width, uint32_t height,
                                const std::string& options) {
        const std::filesystem::path ppm = Path(name + ".ppm");
        WriteBytes(ppm, TestPpm(width, height));
        const std::filesystem::path jpeg = Path(name);
        // EXPECT rather than ASSERT: the path is returned even when cjpeg fails, and reading it
        // then fails in the caller.
        EXPECT_EQ(
            Shell("cjpeg " + options + " -outfile '" + jpeg.string() + "' '" + ppm.string() + "'"),
            0);
        return jpeg;
    }

    // The test picture as our image.
    void PictureImage(uint32_t width, uint32_t height, ILImage* out) {
        const std::filesystem::path ppm = Path("picture.ppm");
        WriteBytes(ppm, TestPpm(width, height));
        Pixels p;
        // Reads the picture through ReadPnm, so the samples match the file cjpeg is given.
        ASSERT_TRUE(ReadPnm(ppm, &p));
        ASSERT_EQ(ILCreateImage(out, width, height, IL_MODEL_RGB | IL_KIND_8, nullptr), IL_OK);
        for (uint32_t y = 0; y < height; ++y)
            for (uint32_t x = 0; x < width; ++x)
                for (int c = 0; c < 3; ++c)
                    out->data[y * out->stride + 3 * x + c] = p.data[(y * width + x) * 3 + 2 - c];
    }

    std::filesystem::path dir;
    ILHandle* h = nullptr;
    ILImage image;
};

} // namespace vxtest

// GTEST_SKIP returns from the enclosing test body, so the first missing tool skips the test.
#define REQUIRE_TOOLS(...)                 \
    for (const char* tool : {__VA_ARGS__}) \
        if (!HaveTool(tool)) GTEST_SKIP() << tool << " is not installed"

#define REQUIRE_CORPUS()                             \
    if (!std::filesystem::is_directory(CorpusDir())) \
    GTEST_SKIP() << "no test corpus at " << CorpusDir()
