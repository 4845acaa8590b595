// Header-only loads (the List's and the folder scans') against full loads of
// the same damaged files: what the header and the file's size show, both
// answer alike, with the same code and the same error (warnings about data
// only a full load reads are its own).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "codec_fixture.h"
#include "png_chunks.h"
#include "support/files.h"
#include "support/tools.h"
#include "tiff_files.h"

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
// the file cuts: libpng never reads it, but the end chunk is lost.
Bytes PngCutAfterItsStream() {
    Bytes file = pngtest::File({pngtest::Ihdr(8, 8, 8, 0),
                                pngtest::Idat(std::vector<std::vector<uint8_t>>(8, Bytes(8, 9))),
                                pngtest::Chunk{"IDAT", Bytes(40, 1)}});
    file.resize(file.size() - 12 - 20); // IEND and half the last chunk
    return file;
}

// A PNG of noise whose image data come in chunks of 100 bytes, cut `extra`
// bytes after the end of its second one: at the boundary (0) or in the
// next chunk's length and type (1-7).
Bytes PngCutAfterAnImageDataChunk(size_t extra) {
    std::mt19937 random(5);
    std::vector<std::vector<uint8_t>> rows(40, std::vector<uint8_t>(120));
    for (auto& row : rows)
        for (uint8_t& v : row)
            v = static_cast<uint8_t>(random());
    const pngtest::Chunk all = pngtest::Idat(rows);
    std::vector<pngtest::Chunk> chunks{pngtest::Ihdr(40, 40, 8, 2)};
    for (size_t at = 0; at < all.data.size(); at += 100)
        chunks.push_back({"IDAT", Bytes(all.data.begin() + static_cast<ptrdiff_t>(at),
                                        all.data.begin() + static_cast<ptrdiff_t>(
                                                               std::min(at + 100, all.data.size())))});
    Bytes file = pngtest::File(chunks);
    // Signature, IHDR (25 bytes with its frame), two IDATs of 112.
    file.resize(8 + 25 + 2 * 112 + extra);
    return file;
}

// A PNG whose only image data chunk the file cuts before the bytes of one
// whole row.
Bytes PngCutBeforeItsFirstRow() {
    std::mt19937 random(9);
    std::vector<std::vector<uint8_t>> rows(30, std::vector<uint8_t>(300));
    for (auto& row : rows)
        for (uint8_t& v : row)
            v = static_cast<uint8_t>(random());
    Bytes file = pngtest::File({pngtest::Ihdr(100, 30, 8, 2), pngtest::Idat(rows)});
    file.resize(8 + 25 + 8 + 150); // 150 bytes of a 301-byte row
    return file;
}

// An old-style JPEG TIFF made from a baseline grey JPEG of cjpeg's: its
// quantisation and Huffman tables at the end of the file, behind the
// scan's data; `cut` bytes taken off the end. Empty without cjpeg.
Bytes OldStyleJpeg(const fs::path& dir, size_t cut) {
    if (!HaveTool("cjpeg")) return {};
    std::string pgm = "P5 16 16 255\n";
    for (int i = 0; i < 256; ++i)
        pgm += static_cast<char>(i % 16 * 16 + i / 16);
    const fs::path grey = dir / "grey.pgm", jpg = dir / "grey.jpg";
    if (!WriteBytes(grey, Bytes(pgm.begin(), pgm.end())) ||
        Shell("cjpeg -grayscale -outfile '" + jpg.string() + "' '" + grey.string() + "'") != 0)
        return {};
    const Bytes j = ReadBytes(jpg);
    Bytes q, dc, ac, scan;
    for (size_t at = 2; at + 4 <= j.size() && j[at] == 0xFF;) {
        const uint8_t marker = j[at + 1];
        const size_t length = size_t{j[at + 2]} << 8 | j[at + 3];
        const size_t body = at + 4, end = at + 2 + length;
        if (marker == 0xDB && q.empty()) q.assign(j.begin() + body + 1, j.begin() + body + 65);
        for (size_t t = body; marker == 0xC4 && t < end;) {
            size_t values = 0;
            for (int k = 1; k <= 16; ++k)
                values += j[t + k];
            Bytes& table = (j[t] >> 4) ? ac : dc;
            if (table.empty()) table.assign(j.begin() + t + 1, j.begin() + t + 17 + values);
            t += 17 + values;
        }
        if (marker == 0xDA) {
            scan.assign(j.begin() + end, j.end() - 2); // up to EOI
            break;
        }
        at = end;
    }
    if (q.size() != 64 || dc.empty() || ac.empty() || scan.empty()) return {};
    tifftest::File f = tifftest::Basic(16, 16, 8, 1, 1);
    f.Set(259, tifftest::SHORT, {6});
    f.Set(512, tifftest::SHORT, {1});
    // Placeholders no other entry holds, replaced by the tables' offsets.
    constexpr uint32_t kPlaceholder = 0x7F5A5A00;
    f.Set(519, tifftest::LONG, {kPlaceholder + 1});
    f.Set(520, tifftest::LONG, {kPlaceholder + 2});
    f.Set(521, tifftest::LONG, {kPlaceholder + 3});
    f.strips = {scan};
    Bytes b = f.Build();
    const Bytes* tables[] = {&q, &dc, &ac};
    for (uint32_t t = 0; t < 3; ++t) {
        const uint32_t placeholder = kPlaceholder + t + 1, at = static_cast<uint32_t>(b.size());
        for (size_t i = 8; i + 4 <= b.size(); ++i) {
            uint32_t v = 0;
            for (int k = 0; k < 4; ++k)
                v |= uint32_t{b[i + k]} << (8 * k);
            if (v != placeholder) continue;
            for (int k = 0; k < 4; ++k)
                b[i + k] = static_cast<uint8_t>(at >> (8 * k));
            break;
        }
        b.insert(b.end(), tables[t]->begin(), tables[t]->end());
    }
    b.resize(b.size() - cut);
    return b;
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
        {"PNG cut in a chunk past its stream's end", "e.png", PngCutAfterItsStream(), IL_PARTIAL},
        {"old-style JPEG in TIFF cut inside its strip", "o.tif", OldStyleJpegCutInItsStrip(),
         IL_PARTIAL},
        {"PNG cut at the end of an image data chunk", "b0.png", PngCutAfterAnImageDataChunk(0),
         IL_PARTIAL},
        {"PNG cut in the length of the chunk after one", "b2.png", PngCutAfterAnImageDataChunk(2),
         IL_PARTIAL},
        {"PNG cut in the type of the chunk after one", "b6.png", PngCutAfterAnImageDataChunk(6),
         IL_PARTIAL},
        {"PNG cut before its first row's data", "r.png", PngCutBeforeItsFirstRow(), IL_FAILED},
        {"whole old-style JPEG in TIFF", "w.tif", OldStyleJpeg(dir, 0), IL_OK},
        {"old-style JPEG in TIFF cut inside its tables", "t.tif", OldStyleJpeg(dir, 40),
         IL_FAILED},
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
