// Radiance reading and writing: high-dynamic-range RGBE and XYZE pictures
// (three 8-bit mantissas sharing an 8-bit exponent).
// Read: run-length and flat scanlines (with repeat markers), RGBE and XYZE
// (converted to linear R, G, B); rows in file order, the first scanline on
// top (an X-major file loads transposed).
// Written: Y-major, top-down files, RGBE or XYZE by the handle's
// radianceXYZE option, scanlines of 8 to 32767 pixels run-length encoded.
// Not handled: the header's exposure, colour correction and primaries.
#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "imglib/convert/converter_owner.h"
#include "imglib/formats/codec_guard.h"
#include "imglib/formats/codecs.h"
#include "imglib/image_admission.h"
#include "imglib/io/stream.h"
#include "imglib/memory_owner.h"
#include "imglib/metadata/info.h"

namespace {

constexpr char kModule[] = "RADIANCE";
// Widths from 8 to 32767 use run-length scanlines in both the reader and the writer, and any other
// width uses flat pixels. The upper bound keeps the width's high byte below 0x80, which is the bit
// ReadScanline tests to tell a run-length marker from a plain pixel.
constexpr uint32_t kMinRleLength = 8;
constexpr uint32_t kMaxRleLength = 0x7FFF;

// A cursor over the whole file in memory. Byte gives -1 at the end, so callers must test for a
// negative value.
struct Bytes {
    const uint8_t* data;
    size_t size, pos = 0;
    int Byte() { return pos < size ? data[pos++] : -1; }
};

// The header up to its empty line: 13 for RGBE, 14 for XYZE, 0 otherwise.
uint32_t ReadHeader(Bytes* in) {
    // Only the last FORMAT= line counts, and an unknown value resets it to 0. A header without
    // that line therefore yields 0, and Load refuses it.
    uint32_t colorType = 0;
    std::string line;
    for (;;) {
        const int c = in->Byte();
        if (c < 0) return 0;
        if (c != '\n') {
            line.push_back(static_cast<char>(c));
            continue;
        }
        // The first empty line ends the header. The resolution line follows it.
        if (line.empty()) return colorType;
        if (line.compare(0, 7, "FORMAT=") == 0) {
            // The value is trimmed at both ends by whitespace, so "FORMAT= 32-bit_rle_rgbe\r"
            // still matches the RGBE name.
            const size_t start = line.find_first_not_of(" \t\r\v\f", 7);
            const size_t end =
                start == std::string::npos ? start : line.find_first_of(" \t\r\n\v\f", start);
            const std::string value =
                start == std::string::npos ? "" : line.substr(start, end - start);
            colorType = value == "32-bit_rle_rgbe"   ? uint32_t{IL_CT_RGBE}
                        : value == "32-bit_rle_xyze" ? uint32_t{IL_CT_XYZE}
                                                     : 0;
        }
        line.clear();
    }
}

// "-Y 480 +X 640": width the minor axis's size, height the major's.
bool ReadResolution(Bytes* in, uint32_t* width, uint32_t* height) {
    std::string line;
    // The line stops at a newline, the end of data, or 31 characters, whichever comes first.
    for (int c = in->Byte(); c >= 0 && c != '\n' && line.size() < 31; c = in->Byte())
        line.push_back(static_cast<char>(c));
    // The signs before X and Y are never read: strtol starts after each letter. Row order
    // therefore always follows the file.
    const size_t x = line.rfind('X'), y = line.rfind('Y');
    if (x == std::string::npos || y == std::string::npos) return false;
    const long xs = std::strtol(line.c_str() + x + 1, nullptr, 10);
    const long ys = std::strtol(line.c_str() + y + 1, nullptr, 10);
    if (xs <= 0 || ys <= 0 || xs > INT32_MAX || ys > INT32_MAX) return false;
    // For "-Y 480 +X 640", y=1 and x=8, so the file is Y-major and loads as 640 by 480. For "+X
    // 640 -Y 480", the width becomes 480 and the height 640.
    const bool yMajor = y < x;
    *width = static_cast<uint32_t>(yMajor ? xs : ys);
    *height = static_cast<uint32_t>(yMajor ? ys : xs);
    return true;
}

// Flat pixels into row from pixel x on; repeat markers 1, 1, 1, n repeat
// the previous pixel n << shift times. Excess repeats are dropped; a marker
// with no pixel before it fails.
bool ReadFlat(Bytes* in, uint8_t* row, uint32_t x, uint32_t width) {
    // Each consecutive marker adds 8 to the shift. Markers 1,1,1,2 and then 1,1,1,3 repeat 2 and
    // then 3<<8 = 768 more copies.
    uint32_t shift = 0;
    while (x < width) {
        if (in->size - in->pos < 4) return false;
        const uint8_t* p = in->data + in->pos;
        in->pos += 4;
        if (p[0] == 1 && p[1] == 1 && p[2] == 1) {
            // A repeat needs a pixel before it. A fifth marker in a row would shift by 32, so it
            // fails.
            if (x == 0 || shift > 24) return false;
            // The count is clamped to the pixels left in the row. The 64-bit type holds 255<<24
            // without overflow.
            const uint64_t count = std::min<uint64_t>(uint64_t{p[3]} << shift, width - x);
            for (uint64_t k = 0; k < count; ++k, ++x)
                std::memcpy(row + 4 * size_t{x}, row + 4 * size_t{x - 1}, 4);
            shift += 8;
            continue;
        }
        std::memcpy(row + 4 * size_t{x++}, p, 4);
        // A real pixel resets the shift, so the next marker counts from 1 again.
        shift = 0;
    }
    return true;
}

bool ReadScanline(Bytes* in, uint8_t* row, uint32_t width) {
    if (width < kMinRleLength || width > kMaxRleLength) return ReadFlat(in, row, 0, width);
    if (in->size - in->pos < 4) return false;
    const uint8_t* p = in->data + in->pos;
    // The pos value has not moved yet, so ReadFlat rereads these four bytes as the first pixel.
    if (p[0] != 2) return ReadFlat(in, row, 0, width);
    in->pos += 4;
    // A leading 2 with no valid marker after it is an ordinary pixel that was already consumed. It
    // is stored as pixel 0, and flat reading resumes at pixel 1.
    if (p[1] != 2 || (p[2] & 0x80)) {
        std::memcpy(row, p, 4);
        return ReadFlat(in, row, 1, width);
    }
    // The width in the marker must equal the header's width exactly.
    if ((uint32_t{p[2]} << 8 | p[3]) != width) return false;
    // The four components come one after another, each covering the full width. They are
    // interleaved into the row at byte offset k.
    for (uint32_t k = 0; k < 4; ++k) {
        for (uint32_t x = 0; x < width;) {
            const int count = in->Byte();
            if (count <= 0) return false;
            // A count of 129 to 255 is a run of count-128 copies of one byte. For example, 200
            // repeats the next byte 72 times. A count of 1 to 128 copies that many literal bytes,
            // and 0 fails.
            if (count > 128) {
                const uint32_t n = static_cast<uint32_t>(count) - 128;
                const int value = in->Byte();
                // A run or literal that would cross the row's end fails rather than spill into the
                // next component.
                if (value < 0 || n > width - x) return false;
                for (uint32_t i = 0; i < n; ++i)
                    row[4 * size_t{x++} + k] = static_cast<uint8_t>(value);
            } else {
                const uint32_t n = static_cast<uint32_t>(count);
                if (n > width - x || in->size - in->pos < n) return false;
                for (uint32_t i = 0; i < n; ++i)
                    row[4 * size_t{x++} + k] = in->data[in->pos++];
            }
        }
    }
    return true;
}

void Decode(const uint8_t* p, float* out) {
    // An exponent byte of 0 means black, whatever the mantissas hold.
    if (p[3] == 0) {
        out[0] = out[1] = out[2] = 0;
        return;
    }
    // The scale 2^(e-136) is 2^(e-128)/256, and the +0.5 centres each mantissa step. For bytes
    // 128,64,0,129, f=2^-7 and red = 128.5/128 ≈ 1.004.
    const float f = std::ldexp(1.0f, p[3] - 136);
    for (int k = 0; k < 3; ++k)
        out[k] = (p[k] + 0.5f) * f;
}

void Encode(const float* v, uint8_t* p) {
    const float d = std::max({v[0], v[1], v[2]});
    // The negated test also zeroes a NaN maximum, along with negative and tiny ones.
    if (!(d > 1e-32f)) {
        std::memset(p, 0, 4);
        return;
    }
    int e = 0;
    // The frexp call gives d = m·2^e with m in [0.5, 1), so the largest component maps to 128–255.
    // For (1, 0.5, 0.25): e=1, scale≈127.99995, giving bytes 127, 63, 31, 129.
    const float m = std::frexp(d, &e);
    const float scale = m * 255.9999f / d;
    for (int k = 0; k < 3; ++k)
        p[k] = v[k] > 0 ? static_cast<uint8_t>(v[k] * scale) : 0;
    p[3] = static_cast<uint8_t>(e + 128);
}

// Linear R, G, B and X, Y, Z.
void XyzToRgb(const float* xyz, float* rgb) {
    rgb[0] = 3.24071f * xyz[0] - 1.53726f * xyz[1] - 0.498571f * xyz[2];
    rgb[1] = -0.969258f * xyz[0] + 1.87599f * xyz[1] + 0.0415557f * xyz[2];
    rgb[2] = 0.0556352f * xyz[0] - 0.203996f * xyz[1] + 1.05707f * xyz[2];
}
// Save uses this for XYZE files. Load uses XyzToRgb in the other direction.
void RgbToXyz(const float* rgb, float* xyz) {
    xyz[0] = 0.412424f * rgb[0] + 0.357579f * rgb[1] + 0.180464f * rgb[2];
    xyz[1] = 0.212656f * rgb[0] + 0.715158f * rgb[1] + 0.0721856f * rgb[2];
    xyz[2] = 0.0193324f * rgb[0] + 0.119193f * rgb[1] + 0.950444f * rgb[2];
}

ILResult Load(ILHandle* h, const char16_t* path, ILImage* image, ILInfo* info) {
    ILFileReader file;
    if (const ILResult opened = file.Open(h, path, info); opened != IL_OK) return opened;
    // The whole file is held in memory. ReadHeader, ReadResolution and ReadScanline then advance
    // the one cursor in that order.
    std::vector<uint8_t> data(file.size);
    if (file.Read(data.data(), data.size()) != data.size()) return ILReportReadFailed(h);
    Bytes in{data.data(), data.size()};
    const uint32_t colorType = ReadHeader(&in);
    uint32_t width = 0, height = 0;
    if (!colorType || !ReadResolution(&in, &width, &height)) return ILReportInvalidHeader(h);
    // The info is filled before the image test, so an info-only call with a null image ends just
    // after it.
    if (info) {
        info->formatId = IL_FORMAT_RADIANCE;
        info->colorType = colorType;
        info->width = width;
        info->height = height;
        info->bitsPerPixel = 32;
        info->channels = 4;
        info->compression = IL_COMP_RLE;
        info->gamma = 1.0;
        info->gammaKind = IL_GAMMA_STORED;
        info->pages = 1;
    }
    if (!image) return IL_OK;

    ILClearImage(image);
    // Half-float BGR is the type asked for. The handle's settings may pick another target, or
    // none, in which case the load fails.
    const ILPixelType target = ILGetLoadPixelType(h, IL_BGR_HALF, false);
    if (!target) return ILReportUnsupportedDataFormat(h);
    // A scanline takes 4 bytes at least, a run-length one about a byte per
    // 32 pixels.
    const ILImageClaim claim{.width = width,
                             .height = height,
                             .type = target,
                             .needed = uint64_t{height} * std::max<uint64_t>(4, width / 32),
                             .carried = in.size - in.pos,
                             .fileSize = file.size};
    if (const ILResult refused = ILAdmitImage(h, claim, image); refused != IL_OK) return refused;
    ILConverterOwner converter;
    ILConverter* c = &converter.c;
    // Rows pass through as three floats per pixel in B, G, R order and are converted to the target
    // type one row at a time.
    ILConverterSetModes(c, IL_BGR_FLOAT, target, width);
    if (!ILConverterPrepare(c)) return ILReportUnsupportedDataFormat(h);
    std::vector<uint8_t> pixels(size_t{width} * 4);
    std::vector<float> floats(size_t{width} * 3);
    for (uint32_t y = 0; y < height; ++y) {
        if (!ReadScanline(&in, pixels.data(), width)) {
            ILErrorF(h, "Invalid code in scanline %u.", y);
            // A bad first row leaves nothing to keep, so it reports a compression error. A later
            // failure zeros the failing row and all below it, keeps the earlier rows, and reports
            // an unexpected end.
            if (y == 0) return ILReportInvalidCompression(h);
            for (uint32_t k = y; k < height; ++k)
                std::memset(image->data + int64_t{k} * image->stride, 0, image->stride);
            return ILReportUnexpectedEnd(h);
        }
        for (uint32_t x = 0; x < width; ++x) {
            float v[3], rgb[3];
            Decode(pixels.data() + 4 * size_t{x}, v);
            if (colorType == IL_CT_XYZE)
                XyzToRgb(v, rgb);
            else
                std::copy(v, v + 3, rgb);
            float* out = floats.data() + 3 * size_t{x};
            // The channels are swapped because the converter's source type is BGR while Decode
            // yields R, G, B.
            out[0] = rgb[2];
            out[1] = rgb[1];
            out[2] = rgb[0];
        }
        c->rowKernel(c, floats.data(), image->data + int64_t{y} * image->stride);
    }
    return IL_OK;
}

// One component as packets: runs of 4 to 127 equal bytes, short runs of 2
// or 3 before a run, literal packets of up to 128 bytes.
void EncodeComponent(const uint8_t* bytes, uint32_t n, std::vector<uint8_t>* out) {
    // The value j marks the first byte not yet written out.
    uint32_t j = 0;
    while (j < n) {
        uint32_t beg = j, run = 0;
        // This scans forward for the first run of at least 4 equal bytes, capped at 127. It leaves
        // beg at that run's start, or at n when there is none.
        while (beg < n) {
            run = 1;
            while (run < 127 && beg + run < n && bytes[beg + run] == bytes[beg])
                ++run;
            if (run >= 4) break;
            beg += run;
        }
        if (beg >= n) run = 0;
        // Two or three equal bytes just before the run cost 2 bytes as a short run. For
        // 5,5,5,7,7,7,7 the output is 131,5 and then 132,7.
        if (beg - j >= 2 && beg - j <= 3 &&
            std::all_of(bytes + j, bytes + beg, [&](uint8_t b) { return b == bytes[j]; })) {
            out->push_back(static_cast<uint8_t>(128 + beg - j));
            out->push_back(bytes[j]);
            j = beg;
        }
        while (j < beg) {
            // Literal counts stay within 1–128, so they never collide with run codes, which are
            // above 128.
            const uint32_t count = std::min(128u, beg - j);
            out->push_back(static_cast<uint8_t>(count));
            out->insert(out->end(), bytes + j, bytes + j + count);
            j += count;
        }
        if (run >= 4) {
            out->push_back(static_cast<uint8_t>(128 + run));
            out->push_back(bytes[beg]);
            j = beg + run;
        }
    }
}

ILResult Save(ILHandle* h, const char16_t* path, const ILImage* image) {
    // An invalid image is refused before any file is opened.
    if (!image || !ILIsValidImage(image)) return IL_BAD_ARGUMENT;
    const bool xyze = h->radianceXYZE != 0;
    ILConverterOwner converter;
    ILConverter* c = &converter.c;
    // Alpha is resolved against the handle's alpha mode and background, since the format stores
    // none.
    if (ILHasAlpha(image->type)) {
        ILConverterSetAlphaMode(c, h->alphaMode);
        ILConverterSetBackground(c, h->background);
    }
    ILConverterSetImageTarget(c, image, IL_BGR_FLOAT);
    if (!ILConverterPrepare(c)) return ILReportUnsupportedDataFormat(h);
    const uint32_t w = image->width;
    std::vector<float> floats(size_t{w} * 3);
    std::vector<uint8_t> pixels(size_t{w} * 4), component(w), line;

    ILFileWriter out;
    if (const ILResult opened = out.Open(h, path); opened != IL_OK) return opened;
    char resolution[64];
    std::snprintf(resolution, sizeof resolution, "-Y %u +X %u\n", image->height, w);
    // The header ends with the empty line ReadHeader stops at, then the Y-major, top-down
    // resolution line.
    const std::string header = std::string("#?RADIANCE\nGAMMA=1.0\nEXPOSURE=1.0\nFORMAT=") +
                               (xyze ? "32-bit_rle_xyze" : "32-bit_rle_rgbe") + "\n\n" + resolution;
    if (out.Write(header.data(), header.size()) != header.size()) return ILReportWriteFailed(h);
    const bool rle = w >= kMinRleLength && w <= kMaxRleLength;
    for (uint32_t y = 0; y < image->height; ++y) {
        c->rowKernel(c, image->data + int64_t{y} * image->stride, floats.data());
        for (uint32_t x = 0; x < w; ++x) {
            const float* bgr = floats.data() + 3 * size_t{x};
            const float rgb[3] = {bgr[2], bgr[1], bgr[0]};
            float v[3];
            if (xyze)
                RgbToXyz(rgb, v);
            else
                std::copy(rgb, rgb + 3, v);
            Encode(v, pixels.data() + 4 * size_t{x});
        }
        const uint8_t* bytes = pixels.data();
        size_t count = pixels.size();
        if (rle) {
            // The marker is 2, 2, then the width's high and low bytes. A width of at most 32767
            // keeps the high bit clear.
            line.assign({2, 2, static_cast<uint8_t>(w >> 8), static_cast<uint8_t>(w)});
            for (uint32_t k = 0; k < 4; ++k) {
                for (uint32_t x = 0; x < w; ++x)
                    component[x] = pixels[4 * size_t{x} + k];
                EncodeComponent(component.data(), w, &line);
            }
            bytes = line.data();
            count = line.size();
        }
        // Flat rows are written as 4 bytes per pixel exactly as encoded. A short write stops the
        // save with a write error.
        if (out.Write(bytes, count) != count) return ILReportWriteFailed(h);
    }
    // A failure on close is also reported as a write failure.
    if (!out.Close()) return ILReportWriteFailed(h);
    return IL_OK;
}

} // namespace

ILResult ILLoadRadiance(ILHandle* h, const char16_t* path, ILImage* image, ILInfo* info) {
    return ILGuardLoad(h, kModule, image, [&] { return Load(h, path, image, info); });
}

ILResult ILSaveRadiance(ILHandle* h, const char16_t* path, const ILImage* image, const ILInfo*) {
    return ILGuardSave(h, kModule, [&] { return Save(h, path, image); });
}
