// Header-only loads (the List's and the folder scans') against full loads of
// the same damaged files: what the header and the file's size show, both
// answer alike, with the same code and the same error (warnings about data
// only a full load reads are its own).
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "codec_fixture.h"
#include "png_chunks.h"
#include "support/files.h"

namespace fs = std::filesystem;
using namespace vxtest;

namespace {

using Bytes = std::vector<uint8_t>;

class HeaderOnly : public CodecTest {};

// The messages without the count of those left out.
std::vector<std::string> WithoutCount(std::vector<std::string> messages) {
    for (std::string& m : messages)
        if (const size_t at = m.find(" (and "); at != std::string::npos) m.resize(at);
    return messages;
}

Bytes Text(const std::string& header, size_t dataBytes) {
    Bytes b(header.begin(), header.end());
    b.resize(b.size() + dataBytes, 0x41);
    return b;
}

// A PNG of noise whose single image data chunk is far longer than the part
// of it the file keeps.
Bytes PngCutInItsFirstImageData() {
    std::mt19937 random(3);
    std::vector<std::vector<uint8_t>> rows(100, std::vector<uint8_t>(300));
    for (auto& row : rows)
        for (uint8_t& v : row)
            v = static_cast<uint8_t>(random());
    Bytes file = pngtest::File({pngtest::Ihdr(100, 100, 8, 2), pngtest::Idat(rows)});
    file.resize(10000);
    return file;
}

// A whole PNG followed by an image data chunk past the stream's end that
// the file cuts: libpng never reads it.
Bytes PngCutAfterItsStream() {
    Bytes file = pngtest::File({pngtest::Ihdr(8, 8, 8, 0),
                                pngtest::Idat(std::vector<std::vector<uint8_t>>(8, Bytes(8, 9))),
                                pngtest::Chunk{"IDAT", Bytes(40, 1)}});
    file.resize(file.size() - 12 - 20); // IEND and half the last chunk
    return file;
}

// The corpus's old-style JPEG TIFF with its strip moved behind the
// directory, cut inside it; empty without the corpus.
Bytes OldStyleJpegCutInItsStrip() {
    const fs::path source = Corpus("libtiff-tests") / "tiff/ojpeg_single_strip_no_rowsperstrip.tiff";
    if (!fs::exists(source)) return {};
    Bytes b = ReadBytes(source);
    const auto be16 = [&](size_t at) { return uint32_t{b[at]} << 8 | b[at + 1]; };
    const auto be32 = [&](size_t at) { return be16(at) << 16 | be16(at + 2); };
    const size_t directory = be32(4);
    size_t offsetEntry = 0, count = 0;
    for (size_t i = 0, n = be16(directory); i < n; ++i) {
        const size_t e = directory + 2 + 12 * i;
        if (be16(e) == 273) offsetEntry = e + 8;
        if (be16(e) == 279) count = be32(e + 8);
    }
    if (!offsetEntry || !count) return {};
    const size_t strip = be32(offsetEntry), moved = b.size();
    b.insert(b.end(), b.begin() + static_cast<ptrdiff_t>(strip),
             b.begin() + static_cast<ptrdiff_t>(strip + count));
    for (int k = 0; k < 4; ++k)
        b[offsetEntry + k] = static_cast<uint8_t>(moved >> (24 - 8 * k));
    b.resize(b.size() - count / 2);
    return b;
}

TEST_F(HeaderOnly, DamageTheHeaderShowsIsAnsweredAsByTheFullLoad) {
    const struct Case {
        const char* name;
        const char* file;
        Bytes bytes;
        ILResult result;
    } cases[] = {
        {"colour floatmap claiming more than it holds", "f.pfm", Text("PF\n512 768\n-1.0\n", 18),
         IL_PARTIAL},
        {"grey floatmap claiming more than it holds", "g.pfm", Text("Pf\n16 16\n1.0\n", 10),
         IL_PARTIAL},
        {"whole grey floatmap", "w.pfm", Text("Pf\n2 2\n1.0\n", 16), IL_OK},
        {"pixmap claiming more than it holds", "p.ppm", Text("P6 64 64 255\n", 100), IL_PARTIAL},
        {"ASCII graymap with fewer bytes than samples", "a.pgm", Text("P2 8 8 255\n1 2 3\n", 0),
         IL_PARTIAL},
        {"PNG whose first image data chunk runs past the file", "c.png",
         PngCutInItsFirstImageData(), IL_PARTIAL},
        {"PNG cut in a chunk past its stream's end", "e.png", PngCutAfterItsStream(), IL_OK},
        {"old-style JPEG in TIFF cut inside its strip", "o.tif", OldStyleJpegCutInItsStrip(),
         IL_PARTIAL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.bytes.empty()) continue; // the corpus is missing
        const fs::path path = dir / c.file;
        ASSERT_TRUE(WriteBytes(path, c.bytes));
        errors.clear();
        warnings.clear();
        OwnedImage image;
        ILInfo full;
        EXPECT_EQ(Load(path, &image, &full), c.result);
        const std::vector<std::string> fullErrors = errors;
        EXPECT_EQ(fullErrors.size(), c.result == IL_OK ? 0u : 1u);
        errors.clear();
        warnings.clear();
        ILInfo header;
        EXPECT_EQ(Load(path, nullptr, &header), c.result);
        // The full load also counts what the codec said while decoding.
        EXPECT_EQ(WithoutCount(errors), WithoutCount(fullErrors));
        EXPECT_EQ(header.width, full.width);
    }
}

} // namespace
