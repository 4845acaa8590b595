// The JPEG 2000 files of the shared corpus that users sent in from many
// encoders, one row each: the results the loader may give, whether a
// warning must come with it, and how close the picture comes to
// opj_decompress's decoding of the same file. Skipped without the corpus or
// the peer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "codec_fixture.h"
#include "pam_oracle.h"
#include "support/tools.h"

namespace fs = std::filesystem;
using namespace vxtest;

namespace {

class Jpeg2000Nonregression : public CodecTest {};

double Psnr(const Pam& a, const Pam& b) {
    if (a.samples.size() != b.samples.size() || a.samples.empty()) return 0;
    double mse = 0;
    for (size_t i = 0; i < a.samples.size(); ++i) {
        const double d = static_cast<double>(a.samples[i]) - b.samples[i];
        mse += d * d;
    }
    mse /= static_cast<double>(a.samples.size());
    return 10 * std::log10(65535.0 * 65535.0 / std::max(mse, 1e-9));
}

struct Row {
    const char* file; // under openjpeg-nonregression/jp2
    std::vector<ILResult> results;
    bool warning; // a warning must come with the result
    double psnr;  // against opj_decompress, in dB
};

TEST_F(Jpeg2000Nonregression, FilesAgainstOpjDecompress) {
    const fs::path folder = Corpus("openjpeg-nonregression") / "jp2";
    if (!fs::exists(folder)) GTEST_SKIP() << "no corpus at " << folder;
    if (!HaveTool("opj_decompress") || !HaveTool("pamdepth"))
        GTEST_SKIP() << "no opj_decompress or netpbm";
    const Row rows[] = {
        // A restricted ICC profile whose colorant matrix is singular: not
        // applied, the samples as stored.
        {"relax.jp2", {IL_OK, IL_PARTIAL}, true, 40},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.file);
        const fs::path file = folder / row.file;
        if (!fs::exists(file)) {
            ADD_FAILURE() << "missing from the corpus";
            continue;
        }
        const fs::path theirs = dir / (std::string(row.file) + ".pnm");
        ASSERT_EQ(Shell("opj_decompress -threads 1 -i '" + file.string() + "' -o '" +
                        theirs.string() + "' >/dev/null 2>&1"),
                  0);
        const Pam want = NetpbmPam("cat '" + theirs.string() + "'");
        ASSERT_GT(want.depth, 0u);

        warnings.clear();
        OwnedImage image;
        const ILResult result = Load(file, &image);
        EXPECT_NE(std::find(row.results.begin(), row.results.end(), result), row.results.end())
            << result << " " << LastError();
        if (result < IL_OK) continue;
        if (row.warning) {
            EXPECT_FALSE(warnings.empty());
        }
        EXPECT_GE(Psnr(OurPam(image, want.depth), want), row.psnr);
    }
}

} // namespace
