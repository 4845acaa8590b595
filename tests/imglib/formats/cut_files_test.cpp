// Files cut short, as a copy or a download stopped early leaves them: at
// every byte of their last 64 and at every 5 % of their length, from two
// encoders of each format. The full load and the header-only load (the
// List's) give one answer with one message, and a cut file never loads as
// whole: what it lost, rows or what came after them, is said.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "codec_fixture.h"
#include "png_chunks.h"
#include "support/files.h"
#include "support/tools.h"

namespace fs = std::filesystem;
using namespace vxtest;

namespace {

using Bytes = std::vector<uint8_t>;

class CutFiles : public CodecTest {
protected:
    // The file made from the detail picture by `command` (IN and OUT stand
    // for the paths), empty when the tool is missing.
    Bytes Made(const std::string& tool, const std::string& command, const std::string& out) {
        if (!HaveTool(tool)) return {};
        const fs::path in = dir / "detail.ppm";
        if (!WriteBytes(in, DetailPpm(37, 23))) return {};
        std::string line = command;
        line.replace(line.find("IN"), 2, "'" + in.string() + "'");
        line.replace(line.find("OUT"), 3, "'" + (dir / out).string() + "'");
        if (Shell(line + " >/dev/null 2>&1") != 0) return {};
        return ReadBytes(dir / out);
    }

    // Our own encoding of the detail picture.
    Bytes Ours(const std::string& out) {
        const fs::path in = dir / "detail.ppm";
        if (!WriteBytes(in, DetailPpm(37, 23))) return {};
        OwnedImage image;
        ILInfo info;
        ILSetText(&info.texts, IL_TEXT_TITLE, 5, "Shore");
        if (Load(in, &image) != IL_OK || Save(dir / out, image, &info) != IL_OK) return {};
        return ReadBytes(dir / out);
    }

    struct Answer {
        ILResult result;
        std::vector<std::string> errors;
    };

    Answer LoadCut(const fs::path& path, bool full) {
        errors.clear();
        warnings.clear();
        OwnedImage image;
        ILInfo info;
        const ILResult result = Load(path, full ? &image : nullptr, &info);
        std::vector<std::string> said = errors;
        // The full load counts what it met decoding beyond the first fault.
        for (std::string& e : said)
            if (const size_t at = e.find(" (and "); at != std::string::npos) e.resize(at);
        return {result, said};
    }
};

// The PNG's image data moved into chunks of one byte each, as some
// streaming writers emit them.
Bytes OneByteImageData(const Bytes& png) {
    std::vector<pngtest::Chunk> out;
    bool placed = false;
    for (const pngtest::Chunk& c : pngtest::Chunks(png)) {
        if (c.type == "IEND") break; // File() ends with one
        if (c.type != "IDAT") {
            out.push_back(c);
            continue;
        }
        if (placed) continue;
        for (const pngtest::Chunk& d : pngtest::Chunks(png))
            if (d.type == "IDAT")
                for (const uint8_t b : d.data)
                    out.push_back({"IDAT", Bytes{b}});
        placed = true;
    }
    return pngtest::File(out);
}

TEST_F(CutFiles, BothLoadsAnswerAlikeAndNeverAsWhole) {
    const Bytes oursPng = Ours("o.png");
    const Bytes magickPng = Made("convert", "convert IN -set comment Shore OUT", "m.png");
    const struct Source {
        const char* name;
        const char* file; // the name the cut copies get
        Bytes bytes;
    } sources[] = {
        {"RLE8 BMP by ImageMagick", "c.bmp",
         Made("convert", "convert IN -colors 200 -compress RLE BMP3:OUT", "m.bmp")},
        {"RLE8 BMP of the BMP suite", "c.bmp",
         ReadBytes(Corpus("bmpsuite") / "bmp/g/pal8rle.bmp")},
        {"RLE4 BMP of the BMP suite", "c.bmp",
         ReadBytes(Corpus("bmpsuite") / "bmp/g/pal4rle.bmp")},
        {"our PNG", "c.png", oursPng},
        {"ImageMagick's PNG", "c.png", magickPng},
        {"our PNG in 1-byte image data chunks", "c.png",
         oursPng.empty() ? Bytes{} : OneByteImageData(oursPng)},
        {"ImageMagick's PNG in 1-byte image data chunks", "c.png",
         magickPng.empty() ? Bytes{} : OneByteImageData(magickPng)},
        {"our uncompressed TIFF", "c.tif", Ours("o.tif")},
        {"ImageMagick's uncompressed TIFF", "c.tif",
         Made("convert", "convert IN -compress None OUT", "m.tif")},
        {"old-style JPEG in TIFF", "c.tif",
         ReadBytes(Corpus("libtiff-tests") / "tiff/ojpeg_single_strip_no_rowsperstrip.tiff")},
        {"old-style JPEG in TIFF, subsampled", "c.tif",
         ReadBytes(Corpus("libtiff-tests") / "tiff/ojpeg_zackthecat_subsamp22_single_strip.tiff")},
    };
    for (const Source& s : sources) {
        SCOPED_TRACE(s.name);
        if (s.bytes.empty()) continue; // no tool or corpus to make it
        // The whole file loads as 1 without a word, in both loads.
        const fs::path path = dir / s.file;
        ASSERT_TRUE(WriteBytes(path, s.bytes));
        for (const bool full : {true, false}) {
            const Answer whole = LoadCut(path, full);
            ASSERT_EQ(whole.result, IL_OK);
            ASSERT_TRUE(whole.errors.empty());
        }
        std::set<size_t> lengths;
        for (size_t k = 1; k <= 64 && k < s.bytes.size(); ++k)
            lengths.insert(s.bytes.size() - k);
        for (size_t p = 1; p < 20; ++p)
            lengths.insert(s.bytes.size() * p / 20);
        for (const size_t length : lengths) {
            SCOPED_TRACE(::testing::Message() << "cut to " << length << " of " << s.bytes.size());
            ASSERT_TRUE(WriteBytes(
                path, Bytes(s.bytes.begin(), s.bytes.begin() + static_cast<ptrdiff_t>(length))));
            const Answer full = LoadCut(path, true);
            const Answer header = LoadCut(path, false);
            EXPECT_EQ(header.result, full.result);
            EXPECT_EQ(header.errors, full.errors);
            EXPECT_NE(full.result, IL_OK);
            EXPECT_EQ(full.errors.size(), 1u);
        }
    }
}

} // namespace
