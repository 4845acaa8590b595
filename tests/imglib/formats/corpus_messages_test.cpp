// Files of other projects' test collections on which the codec libraries
// speak: what reaches the user is at most one message, in our words, and
// none where the file is sound.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codec_fixture.h"

using namespace vxtest;

namespace {

class CorpusMessages : public CodecTest {};

TEST_F(CorpusMessages, WholeFilesSayNothingAndFaultsOneThing) {
    const struct Case {
        const char* path;
        ILResult result;
        std::vector<std::string> warnings;
    } cases[] = {
        // Stray bytes between the header's markers, before any image data:
        // five ("hello") could have been a segment, one cannot.
        {"pillow-tests/jpeg/junk_jpeg_header.jpg",
         IL_OK,
         {"JPEG: The file's header is damaged: 5 bytes that are no segment are skipped before "
          "marker 0xDB"}},
        {"pillow-tests/jpeg/truncated_app14.jpg", IL_OK, {}},
        // A grey key outside the 1-bit range; bytes after the stream. The
        // picture is whole, but the file is not as written should be.
        {"pillow-tests/png/1_trns.png",
         IL_OK,
         {"PNG: The transparent colour lies outside the sample range: no pixel is transparent"}},
        {"pillow-tests/png/padded_idat.png",
         IL_OK,
         {"PNG: Extra bytes follow the compressed image data: they are ignored"}},
        {"pillow-tests/png/unknown_compression_method.png",
         IL_OK,
         {"PNG: The embedded colour profile is not applied: its chunk is damaged"}},
        {"pillow-tests/gif/test_extents_transparency.gif",
         IL_OK,
         {"GIF: Undefined record in GIF file"}},
        {"pillow-tests/bmp/mmap_error.bmp",
         IL_OK,
         {"BMP: The file holds no palette for its pixel indices"}},
    };
    size_t seen = 0;
    for (const Case& c : cases) {
        const auto path = Corpus(c.path);
        if (!std::filesystem::exists(path)) continue;
        ++seen;
        SCOPED_TRACE(c.path);
        errors.clear();
        warnings.clear();
        OwnedImage image;
        EXPECT_EQ(Load(path, &image), c.result);
        EXPECT_EQ(errors, std::vector<std::string>{});
        EXPECT_EQ(warnings, c.warnings);
    }
    if (seen == 0) GTEST_SKIP() << "corpus not found at " << VX_CORPUS_DIR;
}

} // namespace
