// JPEG 2000 files real encoders wrote, some of them damaged: each file of
// the corpus folder openjpeg-nonregression/jp2 loads with one of the answers
// its row allows, close to what opj_decompress makes of it, in a few seconds.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "codec_fixture.h"
#include "imglib/convert/converter_owner.h"
#include "imglib/handle.h"
#include "imglib/memory_owner.h"
#include "imglib/pixel_type.h"
#include "support/files.h"
#include "support/tools.h"

namespace fs = std::filesystem;
using namespace vxtest;

namespace {

struct FileRow;

class Jpeg2000Nonregression : public CodecTest {
protected:
    // Each row's file of the folder loads as the row allows.
    void LoadRows(const fs::path& folder, std::span<const FileRow> table);
};

// One file: the results allowed, whether a message (error or warning) must
// come with a result of 1 or 2, the least PSNR against opj_decompress of the
// same file (0: not compared, as for a refused file) and a loose bound on the
// load's time.
struct FileRow {
    const char* file;
    std::vector<ILResult> results;
    bool message;
    double min_psnr;
    double seconds;
};

const FileRow rows[] = {
    // A digital-cinema encoder's 12-bit 9/7 stream, two layers LRCP, some of
    // whose code-blocks bring more passes than any block can have.
    {"kodak_2layers_lrcp.j2c", {IL_OK}, false, 45, 10},
    // Every tile has six tile-parts while each SOT announces five: one peer
    // reads all six (its picture is ours), the other refuses the file, so
    // the load is whole with the warning that says so.
    {"issue254.jp2", {IL_OK}, true, 45, 10},
    // The image header says 1109 x 1656, the code-stream 1109 x 2,098,808.
    {"issue432.jp2", {IL_FAILED, IL_PARTIAL}, true, 0, 5},
    // A restricted ICC profile whose colorant matrix is singular: not
    // applied, the samples as stored, with a warning.
    {"relax.jp2", {IL_OK, IL_PARTIAL}, true, 40, 10},
    // A raw 10-bit broadcast frame whose components 1 and 2 are sub-sampled
    // 2:1 across, without a component transform: Y, Cb, Cr.
    {"issue142.j2k", {IL_OK}, false, 45, 10},
};

// The image as 16-bit BGR samples (grey and palette images become colour).
std::vector<uint16_t> Bgr16(const ILImage& image) {
    ILImageOwner out;
    EXPECT_EQ(ILAllocImage(&out.image, image.width, image.height, IL_BGR16, nullptr), IL_OK);
    ILConverterOwner c;
    ILConverterSetImageTarget(&c.c, &image, IL_BGR16);
    EXPECT_TRUE(ILConverterPrepare(&c.c));
    std::vector<uint16_t> px;
    for (uint32_t y = 0; y < image.height; ++y) {
        uint8_t* row = out.image.data + int64_t{y} * out.image.stride;
        c.c.rowKernel(&c.c, Row(image, y), row);
        const uint16_t* s = reinterpret_cast<const uint16_t*>(row);
        px.insert(px.end(), s, s + 3 * image.width);
    }
    return px;
}

double Psnr(const std::vector<uint16_t>& a, const std::vector<uint16_t>& b) {
    if (a.size() != b.size() || a.empty()) return 0;
    double mse = 0;
    for (size_t i = 0; i < a.size(); ++i)
        mse += (static_cast<double>(a[i]) - b[i]) * (static_cast<double>(a[i]) - b[i]);
    mse /= static_cast<double>(a.size());
    return 10 * std::log10(65535.0 * 65535.0 / std::max(mse, 1e-9));
}

void Jpeg2000Nonregression::LoadRows(const fs::path& folder, std::span<const FileRow> table) {
    const bool peer = HaveTool("opj_decompress");
    for (const FileRow& row : table) {
        SCOPED_TRACE(row.file);
        const fs::path path = folder / row.file;
        if (!fs::exists(path)) continue;
        errors.clear();
        warnings.clear();
        ILImageOwner image;
        const auto start = std::chrono::steady_clock::now();
        const ILResult result = Load(path, &image.image);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        EXPECT_NE(std::find(row.results.begin(), row.results.end(), result), row.results.end())
            << "result " << result << ": " << LastError();
        EXPECT_LE(took.count(), row.seconds);
        if (result == IL_FAILED) {
            EXPECT_FALSE(errors.empty());
            continue;
        }
        EXPECT_EQ(!errors.empty() || !warnings.empty(), row.message)
            << (errors.empty() ? "" : errors.front())
            << (warnings.empty() ? "" : warnings.front());
        if (!peer || row.min_psnr == 0) continue;
        const fs::path png = dir / "peer.png";
        fs::remove(png);
        ASSERT_EQ(Shell("opj_decompress -i '" + path.string() + "' -o '" + png.string() +
                        "' >/dev/null 2>&1"),
                  0);
        ILImageOwner theirs;
        ASSERT_EQ(Load(png, &theirs.image), IL_OK) << LastError();
        ASSERT_EQ(theirs.image.width, image.image.width);
        ASSERT_EQ(theirs.image.height, image.image.height);
        EXPECT_GE(Psnr(Bgr16(image.image), Bgr16(theirs.image)), row.min_psnr);
    }
}

TEST_F(Jpeg2000Nonregression, FilesLoadAsTheirRowsAllow) {
    const fs::path folder = Corpus("openjpeg-nonregression") / "jp2";
    if (!fs::is_directory(folder)) GTEST_SKIP() << "no openjpeg-nonregression files";
    LoadRows(folder, rows);
}

// Files of a format validator's reference set whose embedded profile cannot
// be used: the picture as stored, with the one warning that says why.
TEST_F(Jpeg2000Nonregression, PreservationFilesWithUnusableProfilesShowTheirSamples) {
    const fs::path folder = Corpus("jpeg2000-preservation") / "jp2";
    if (!fs::is_directory(folder)) GTEST_SKIP() << "no jpeg2000-preservation files";
    const FileRow preservation[] = {
        // The colour box says ICC and holds no whole profile.
        {"meth_is_2_no_icc.jp2", {IL_OK, IL_PARTIAL}, true, 40, 10},
        // The profile's tag count is damaged: it does not open.
        {"bitwiser-icc-corrupted-tagcount-1911.jp2", {IL_OK, IL_PARTIAL}, true, 40, 10},
    };
    // Compared as colour: the bit-damaged file's fourth component is alpha.
    h->alphaMode = 0;
    LoadRows(folder, preservation);
    for (const FileRow& row : preservation) {
        SCOPED_TRACE(row.file);
        warnings.clear();
        ILImageOwner image;
        if (!fs::exists(folder / row.file)) continue;
        Load(folder / row.file, &image.image);
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_NE(warnings[0].find("The embedded colour profile is not applied: "),
                  std::string::npos)
            << warnings[0];
    }
}

// Files whose samples opj_decompress's picture formats cannot hold as they
// are (signed samples clip at 0 in its PNG and PPM output) are compared
// with its components, written as PGX.
// One component of a PGX file, as unsigned values of `precision` bits.
struct pgx_plane {
    int precision = 0;
    int64_t width = 0, height = 0;
    std::vector<uint32_t> samples;
};

bool ReadPgx(const fs::path& path, pgx_plane& plane) {
    const std::vector<uint8_t> bytes = ReadBytes(path);
    const size_t eol = std::string(bytes.begin(), bytes.end()).find('\n');
    if (eol == std::string::npos) return false;
    const std::string head(bytes.begin(), bytes.begin() + static_cast<long>(eol));
    char order[3] = {}, sign = '+';
    long long w = 0, h = 0;
    int p = 0;
    if (std::sscanf(head.c_str(), "PG %2s %c %d %lld %lld", order, &sign, &p, &w, &h) != 5)
        return false;
    const int size = p <= 8 ? 1 : p <= 16 ? 2 : 4;
    const bool big = std::string(order) == "ML";
    if (bytes.size() < eol + 1 + static_cast<size_t>(w * h * size)) return false;
    plane = {p, w, h, {}};
    const uint8_t* s = bytes.data() + eol + 1;
    for (int64_t i = 0; i < w * h; ++i, s += size) {
        uint32_t v = 0;
        for (int k = 0; k < size; ++k)
            v |= uint32_t{s[big ? k : size - 1 - k]} << (8 * (size - 1 - k));
        int64_t value = v;
        if (sign == '-' && size < 4 && (v >> (8 * size - 1))) value -= int64_t{1} << (8 * size);
        if (sign == '-') value += int64_t{1} << (p - 1);
        plane.samples.push_back(static_cast<uint32_t>(value));
    }
    return true;
}

struct component_row {
    const char* file;
    std::vector<ILResult> results;
    bool message;   // a warning or error is expected (none: the load says nothing)
    double psnr;    // against opj_decompress, in dB
    double seconds; // loose bound against hangs
};

TEST_F(Jpeg2000Nonregression, SignedOrUntransformedFilesMatchThePeersComponents) {
    const fs::path folder = Corpus("openjpeg-nonregression") / "jp2";
    if (!fs::is_directory(folder)) GTEST_SKIP() << "no openjpeg-nonregression corpus";
    if (!HaveTool("opj_decompress")) GTEST_SKIP() << "no opj_decompress";
    const component_row rows[] = {
        // A real encoder's code-block data ending with 0xFF (and so packet
        // bodies, and 0xFF bytes at the joins of blocks): read whole,
        // silently.
        {"j2k32.j2k", {IL_OK}, false, 40, 30},
        // The colour transform set for one component: decoded without it,
        // whole, with a warning.
        {"illegalcolortransform.j2k", {IL_OK}, true, 40, 60},
    };
    h->loadMode = 1; // BGR, 8 bits
    for (const component_row& row : rows) {
        SCOPED_TRACE(row.file);
        const fs::path file = folder / row.file;
        if (!fs::exists(file)) continue;
        errors.clear();
        warnings.clear();
        ILImageOwner image;
        const auto start = std::chrono::steady_clock::now();
        const ILResult result = Load(file, &image.image);
        const double took =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_LT(took, row.seconds);
        EXPECT_NE(std::find(row.results.begin(), row.results.end(), result), row.results.end())
            << "result " << static_cast<int>(result) << ": " << LastError();
        if (result == IL_PARTIAL) {
            EXPECT_EQ(errors.size(), 1u);
        }
        EXPECT_EQ(!errors.empty() || !warnings.empty(), row.message)
            << LastError() << (warnings.empty() ? "" : warnings.front());
        if (result < IL_OK || row.psnr <= 0) continue;

        // Each file's components in a folder of their own.
        const fs::path peer = dir / (std::string(row.file) + ".peer");
        fs::create_directory(peer);
        const std::string out = (peer / "c.pgx").string();
        ASSERT_EQ(
            Shell("opj_decompress -i '" + file.string() + "' -o '" + out + "' >/dev/null 2>&1"), 0);
        std::vector<pgx_plane> planes;
        for (int c = 0; c < 3; ++c) {
            pgx_plane plane;
            if (!ReadPgx(peer / ("c_" + std::to_string(c) + ".pgx"), plane)) break;
            planes.push_back(std::move(plane));
        }
        ASSERT_FALSE(planes.empty());
        ASSERT_EQ(image.image.type, IL_BGR8);
        ASSERT_EQ(image.image.width, static_cast<uint32_t>(planes[0].width));
        ASSERT_EQ(image.image.height, static_cast<uint32_t>(planes[0].height));
        // Grey shows in all three of B, G, R; colour has R in component 0.
        double squares = 0;
        int64_t count = 0;
        for (uint32_t y = 0; y < image.image.height; ++y)
            for (uint32_t x = 0; x < image.image.width; ++x)
                for (int k = 0; k < 3; ++k) {
                    const pgx_plane& p = planes[planes.size() < 3 ? 0 : static_cast<size_t>(2 - k)];
                    const double ref = std::round(p.samples[y * p.width + x] * 255.0 /
                                                  ((int64_t{1} << p.precision) - 1));
                    const double d = Row(image.image, y)[x * 3 + static_cast<uint32_t>(k)] - ref;
                    squares += d * d;
                    ++count;
                }
        const double mse = squares / static_cast<double>(count);
        const double psnr = mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
        EXPECT_GE(psnr, row.psnr);
    }
}

} // namespace
