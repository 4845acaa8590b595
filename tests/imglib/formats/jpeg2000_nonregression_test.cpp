// JPEG 2000 files real encoders wrote, some of them damaged: each file of
// the corpus folder openjpeg-nonregression/jp2 loads with one of the answers
// its row allows, close to what opj_decompress makes of it, in a few seconds.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "codec_fixture.h"
#include "imglib/convert/converter_owner.h"
#include "imglib/handle.h"
#include "imglib/memory_owner.h"
#include "imglib/pixel_type.h"
#include "support/tools.h"

namespace fs = std::filesystem;
using namespace vxtest;

namespace {

class Jpeg2000Nonregression : public CodecTest {};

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
    // Every tile has six tile-parts while each SOT announces five.
    {"issue254.jp2", {IL_OK, IL_PARTIAL}, true, 45, 10},
    // The image header says 1109 x 1656, the code-stream 1109 x 2,098,808.
    {"issue432.jp2", {IL_FAILED, IL_PARTIAL}, true, 0, 5},
    // A restricted ICC profile whose colorant matrix is singular: not
    // applied, the samples as stored, with a warning.
    {"relax.jp2", {IL_OK, IL_PARTIAL}, true, 40, 10},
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

TEST_F(Jpeg2000Nonregression, FilesLoadAsTheirRowsAllow) {
    const fs::path folder = Corpus("openjpeg-nonregression") / "jp2";
    if (!fs::is_directory(folder)) GTEST_SKIP() << "no openjpeg-nonregression files";
    const bool peer = HaveTool("opj_decompress");
    for (const FileRow& row : rows) {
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

} // namespace
