// Walks every pair of pixel types the plain route converts: each one must
// prepare and turn a row of varied pixels into what an independent model
// computes (double precision, std::pow sRGB curves, Imath half), within the
// error that the kernels' own quantisation allows. Every other pair of the
// 102 source and 49 target types must be refused.
#include <gtest/gtest.h>

#include <Imath/half.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "imglib/convert/converter.h"
#include "imglib/handle.h"
#include "imglib/image.h"
#include "imglib/pixel_type_spelling.h"
#include "suite_handle.h"

namespace {

using Imath::half;

// ---------------------------------------------------------------------------
// The supported pairs, read from the table as written (so that the table in
// the library and this list are two independent transcriptions).

const char* kPairText = R"(
IL_GREY1 | IL_GREY1, IL_GREY8, IL_BGR8, IL_GREY16, IL_BGR16, IL_GREY_HALF, IL_BGR_HALF, IL_GREY_FLOAT, IL_BGR_FLOAT, IL_RGB8, IL_RGB16, IL_RGB_HALF, IL_RGB_FLOAT
IL_GREY2 | IL_GREY2, IL_GREY4, ONEBIT
IL_GREY4 | IL_GREY4, ONEBIT
IL_GREY8 | IL_GREY8, IL_BGR8, IL_GREY16, IL_BGR16, IL_GREY_HALF, IL_BGR_HALF, IL_GREY_FLOAT, IL_BGR_FLOAT, IL_GREY_A8, IL_RGB8, IL_RGB16, IL_RGB_HALF, IL_RGB_FLOAT
IL_INDEX1, IL_INDEX_A1 | IL_INDEX1, IL_INDEX_A1, INDEXED
IL_INDEX2, IL_INDEX_A2 | IL_INDEX2, IL_INDEX4, IL_INDEX_A2, IL_INDEX_A4, INDEXED
IL_INDEX4, IL_INDEX_A4 | IL_INDEX4, IL_INDEX_A4, INDEXED
IL_INDEX8, IL_INDEX_A8 | IL_INDEX1, IL_INDEX2, IL_INDEX4, INDEXED
IL_BGR8 | IL_GREY8, IL_INDEX8, IL_BGR8, IL_GREY16, IL_BGR16, IL_GREY_HALF, IL_BGR_HALF, IL_GREY_FLOAT, IL_BGR_FLOAT, IL_BGRX8, IL_BGRA8, IL_BGRPA8, IL_RGB8, IL_RGB16, IL_RGB_HALF, IL_RGB_FLOAT
IL_GREY16 | IL_GREY8, IL_BGR8, IL_GREY16, IL_BGR16, IL_GREY_HALF, IL_BGR_HALF, IL_GREY_FLOAT, IL_BGR_FLOAT, IL_GREY_A16, IL_GREY_PA16, IL_RGB8, IL_RGB16, IL_RGB_HALF, IL_RGB_FLOAT
IL_BGR16 | IL_GREY8, IL_INDEX8, IL_BGR8, IL_GREY16, IL_BGR16, IL_GREY_HALF, IL_BGR_HALF, IL_GREY_FLOAT, IL_BGR_FLOAT, IL_BGRA16, IL_RGB8, IL_RGB16
IL_GREY_HALF, IL_GREY_FLOAT | IL_GREY1, IL_GREY2, IL_GREY4, IL_GREY8, IL_BGR8, IL_GREY16, IL_BGR16, IL_GREY_HALF, IL_BGR_HALF, IL_GREY_FLOAT, IL_BGR_FLOAT, PLUS2000, PLUS4000, IL_RGB8, IL_RGB16, IL_RGB_HALF, IL_RGB_FLOAT
IL_BGR_HALF | IL_GREY8, IL_INDEX8, IL_BGR8, IL_GREY16, IL_BGR16, IL_GREY_HALF, IL_BGR_HALF, IL_GREY_FLOAT, IL_BGR_FLOAT, IL_BGRA_HALF, IL_RGB8, IL_RGB16, IL_RGB_HALF, IL_RGB_FLOAT
IL_BGR_FLOAT | IL_GREY8, IL_INDEX8, IL_BGR8, IL_GREY16, IL_BGR16, IL_GREY_HALF, IL_BGR_HALF, IL_GREY_FLOAT, IL_BGR_FLOAT, IL_BGRA_FLOAT, IL_RGB8, IL_RGB_FLOAT
IL_RGB8 | IL_BGR8, IL_BGR16, IL_BGR_HALF, IL_BGR_FLOAT, IL_RGB8, IL_RGB16, IL_RGB_HALF, IL_RGB_FLOAT, IL_RGBX8, IL_RGBA8, IL_RGBPA8
IL_RGB16 | IL_BGR8, IL_BGR16, IL_RGB8, IL_RGB16
IL_RGB_HALF | IL_BGR8, IL_BGR16, IL_BGR_HALF, IL_BGR_FLOAT, IL_RGB8, IL_RGB_HALF, IL_RGB_FLOAT
IL_BGRX8, IL_BGRA8, IL_BGRPA8 | IL_BGR8, IL_BGR_FLOAT, IL_BGRX8, IL_GREY_A8, IL_BGRA8, IL_GREY_A16, IL_BGRA16, IL_GREY_A_HALF, IL_BGRA_HALF, IL_GREY_A_FLOAT, IL_BGRA_FLOAT, IL_GREY_PA8, IL_BGRPA8, IL_GREY_PA16, IL_BGRPA16, IL_GREY_PA_HALF, IL_BGRPA_HALF, IL_GREY_PA_FLOAT, IL_BGRPA_FLOAT, IL_RGB8, IL_RGBX8, IL_RGBA8, IL_RGBPA8
IL_GREY_A8, IL_GREY_PA8 | IL_GREY1, IL_GREY2, IL_GREY4, IL_GREY8, IL_BGR8, IL_BGR_FLOAT, ALPHA, IL_RGB8, IL_RGBA8, IL_RGBA16, IL_RGBA_HALF, IL_RGBA_FLOAT, IL_RGBPA8, IL_RGBPA16, IL_RGBPA_HALF, IL_RGBPA_FLOAT
IL_GREY_A16, IL_GREY_PA16 | IL_GREY8, IL_BGR8, IL_GREY16, IL_BGR_FLOAT, ALPHA, IL_RGB8, RGBA
IL_GREY_A_HALF, IL_GREY_PA_HALF | IL_GREY8, IL_BGR8, IL_GREY_HALF, IL_BGR_FLOAT, ALPHA, IL_RGB8, RGBA
IL_GREY_A_FLOAT, IL_GREY_PA_FLOAT | IL_GREY8, IL_BGR8, IL_GREY_FLOAT, IL_BGR_FLOAT, ALPHA, IL_RGB8, RGBA
IL_BGRA16, IL_BGRPA16 | IL_BGR8, IL_BGR16, IL_BGR_FLOAT, ALPHA, IL_RGB8, IL_RGBA16, IL_RGBPA16
IL_BGRA_HALF, IL_BGRPA_HALF | IL_BGR8, IL_BGR_HALF, IL_BGR_FLOAT, ALPHA, IL_RGB8, IL_RGBA_HALF, IL_RGBPA_HALF
IL_BGRA_FLOAT, IL_BGRPA_FLOAT | IL_BGR8, IL_BGR_FLOAT, ALPHA, IL_RGB8, IL_RGBA_FLOAT, IL_RGBPA_FLOAT
IL_RGBX8, IL_RGBA8, IL_RGBPA8 | IL_BGR8, IL_BGRX8, IL_BGRA8, IL_BGRA16, IL_BGRPA8, IL_RGB8
IL_CMYK8, IL_BGR_555, IL_BGR_565, IL_BGRX4, IL_RGB4 | IL_BGR8, IL_RGB8
IL_YCBCR8 | IL_BGR8
IL_GREY12 | IL_BGR8, IL_GREY16, IL_RGB8
IL_BGR12, IL_CMYK16, IL_BGR_101010, IL_RGB12 | IL_BGR8, IL_BGR16, IL_RGB8
IL_GREY32, IL_GREY_FLOAT24, IL_GREY_DOUBLE, IL_GREY_FIXED32 | IL_BGR8, IL_GREY_FLOAT, IL_RGB8
IL_GREY_FIXED16 | IL_BGR8, IL_GREY_HALF, IL_RGB8
IL_BGR_FIXED16, IL_RGB_FIXED16 | IL_BGR8, IL_BGR_HALF, IL_RGB8
IL_BGR_FIXED32, IL_RGB_FLOAT24, IL_RGB_FLOAT, IL_RGB_FIXED32 | IL_BGR8, IL_BGR_FLOAT, IL_RGB8
IL_BGR_RGBE | IL_BGR8, IL_BGR_HALF, IL_BGR_FLOAT, IL_RGB8
IL_RGB_DOUBLE | IL_BGR8, IL_BGR_FLOAT
IL_CMYK_A8 | IL_BGR8, IL_BGRA8, IL_RGB8
IL_YCBCR_A8, IL_YCBCR_PA8 | IL_BGR8, IL_BGRA8, IL_BGRPA8
IL_GREY_A12, IL_GREY_PA12 | IL_BGR8, IL_GREY_A16, IL_GREY_PA16, IL_RGB8
IL_BGRA12, IL_BGRPA12, IL_RGBA12, IL_RGBA16, IL_RGBPA12, IL_RGBPA16 | IL_BGR8, IL_BGRA16, IL_BGRPA16, IL_RGB8
IL_CMYK_A16 | IL_BGR8, IL_BGRA16, IL_RGB8
IL_GREY_A32, IL_GREY_A_FLOAT24, IL_GREY_A_DOUBLE, IL_GREY_PA32, IL_GREY_PA_FLOAT24, IL_GREY_PA_DOUBLE | IL_BGR8, IL_GREY_A_FLOAT, IL_GREY_PA_FLOAT, IL_RGB8
IL_BGRA_FIXED16, IL_BGRPA_FIXED16, IL_RGBA_HALF, IL_RGBA_FIXED16, IL_RGBPA_HALF, IL_RGBPA_FIXED16 | IL_BGR8, IL_BGRA_HALF, IL_BGRPA_HALF, IL_RGB8
IL_BGRA_FIXED32, IL_BGRPA_FIXED32, IL_RGBA_FLOAT, IL_RGBA_FIXED32, IL_RGBPA_FLOAT, IL_RGBPA_FIXED32 | IL_BGR8, IL_BGRA_FLOAT, IL_BGRPA_FLOAT, IL_RGB8
IL_RGBA4, IL_RGBPA4 | IL_BGR8, IL_BGRA8, IL_BGRPA8, IL_RGB8
IL_RGBA_FLOAT24, IL_RGBA_DOUBLE, IL_RGBPA_FLOAT24, IL_RGBPA_DOUBLE | IL_BGR8, IL_BGRA_FLOAT, IL_BGRPA_FLOAT
)";

// Targets that the INDEXED entry in the pair text expands to; the list is parsed with source 0,
// since it holds plain names and no PLUS entries.
const char* kIndexedSet =
    "IL_GREY8, IL_INDEX8, IL_BGR8, IL_GREY16, IL_BGR16, IL_GREY_HALF, IL_BGR_HALF, IL_GREY_FLOAT, "
    "IL_BGR_FLOAT, IL_BGRX8, IL_GREY_A8, IL_INDEX_A8, IL_BGRA8, "
    "IL_GREY_A16, IL_BGRA16, IL_GREY_A_HALF, IL_BGRA_HALF, IL_GREY_A_FLOAT, IL_BGRA_FLOAT, "
    "IL_GREY_PA_HALF, IL_BGRPA_HALF, IL_RGB8, IL_RGBX8, IL_RGBA8";
// Targets that the ALPHA entry expands to: grey and BGR types that carry a straight or
// premultiplied alpha sample.
const char* kAlphaSet =
    "IL_GREY_A8, IL_BGRA8, IL_GREY_A16, IL_BGRA16, IL_GREY_A_HALF, IL_BGRA_HALF, IL_GREY_A_FLOAT, "
    "IL_BGRA_FLOAT, IL_GREY_PA8, IL_BGRPA8, IL_GREY_PA16, "
    "IL_BGRPA16, IL_GREY_PA_HALF, IL_BGRPA_HALF, IL_GREY_PA_FLOAT, IL_BGRPA_FLOAT";
// Targets that the RGBA entry expands to: the RGB-ordered alpha types in both forms.
const char* kRgbaSet =
    "IL_RGBA8, IL_RGBA16, IL_RGBA_HALF, IL_RGBA_FLOAT, IL_RGBPA8, IL_RGBPA16, IL_RGBPA_HALF, "
    "IL_RGBPA_FLOAT";
// Targets that the ONEBIT entry expands to.
const char* kOneBitSet =
    "IL_GREY8, IL_BGR8, IL_GREY16, IL_BGR16, IL_GREY_HALF, IL_BGR_HALF, IL_GREY_FLOAT, "
    "IL_BGR_FLOAT, IL_RGB8, IL_RGB16, IL_RGB_HALF, IL_RGB_FLOAT";

// Every source type that the refusal test crosses with every target; each pair not in ListedPairs
// must be rejected by ILConverterPrepare under both alpha handlings.
const std::vector<uint32_t> kSources = {
    IL_GREY1,           IL_INDEX1,        IL_GREY2,         IL_INDEX2,         IL_GREY4,
    IL_INDEX4,          IL_GREY8,         IL_INDEX8,        IL_BGR8,           IL_CMYK8,
    IL_YCBCR8,          IL_GREY12,        IL_BGR12,         IL_GREY16,         IL_BGR16,
    IL_CMYK16,          IL_GREY32,        IL_GREY_HALF,     IL_BGR_HALF,       IL_GREY_FLOAT24,
    IL_GREY_FLOAT,      IL_BGR_FLOAT,     IL_GREY_DOUBLE,   IL_GREY_FIXED16,   IL_BGR_FIXED16,
    IL_GREY_FIXED32,    IL_BGR_FIXED32,   IL_BGR_RGBE,      IL_BGR_555,        IL_BGR_565,
    IL_BGR_101010,      IL_BGRX4,         IL_BGRX8,         IL_INDEX_A1,       IL_INDEX_A2,
    IL_INDEX_A4,        IL_GREY_A8,       IL_INDEX_A8,      IL_BGRA8,          IL_CMYK_A8,
    IL_YCBCR_A8,        IL_GREY_A12,      IL_BGRA12,        IL_GREY_A16,       IL_BGRA16,
    IL_CMYK_A16,        IL_GREY_A32,      IL_GREY_A_HALF,   IL_BGRA_HALF,      IL_GREY_A_FLOAT24,
    IL_GREY_A_FLOAT,    IL_BGRA_FLOAT,    IL_GREY_A_DOUBLE, IL_BGRA_FIXED16,   IL_BGRA_FIXED32,
    IL_GREY_PA8,        IL_BGRPA8,        IL_YCBCR_PA8,     IL_GREY_PA12,      IL_BGRPA12,
    IL_GREY_PA16,       IL_BGRPA16,       IL_GREY_PA32,     IL_GREY_PA_HALF,   IL_BGRPA_HALF,
    IL_GREY_PA_FLOAT24, IL_GREY_PA_FLOAT, IL_BGRPA_FLOAT,   IL_GREY_PA_DOUBLE, IL_BGRPA_FIXED16,
    IL_BGRPA_FIXED32,   IL_RGB4,          IL_RGB8,          IL_RGB12,          IL_RGB16,
    IL_RGB_HALF,        IL_RGB_FLOAT24,   IL_RGB_FLOAT,     IL_RGB_DOUBLE,     IL_RGB_FIXED16,
    IL_RGB_FIXED32,     IL_RGBX8,         IL_RGBA4,         IL_RGBA8,          IL_RGBA12,
    IL_RGBA16,          IL_RGBA_HALF,     IL_RGBA_FLOAT24,  IL_RGBA_FLOAT,     IL_RGBA_DOUBLE,
    IL_RGBA_FIXED16,    IL_RGBA_FIXED32,  IL_RGBPA4,        IL_RGBPA8,         IL_RGBPA12,
    IL_RGBPA16,         IL_RGBPA_HALF,    IL_RGBPA_FLOAT24, IL_RGBPA_FLOAT,    IL_RGBPA_DOUBLE,
    IL_RGBPA_FIXED16,   IL_RGBPA_FIXED32};
// Every target type of the walk; the refusal test pairs each of these with each source.
const std::vector<uint32_t> kTargets = {
    IL_GREY1,       IL_INDEX1,     IL_GREY2,        IL_INDEX2,     IL_GREY4,         IL_INDEX4,
    IL_GREY8,       IL_INDEX8,     IL_BGR8,         IL_GREY16,     IL_BGR16,         IL_GREY_HALF,
    IL_BGR_HALF,    IL_GREY_FLOAT, IL_BGR_FLOAT,    IL_BGRX8,      IL_INDEX_A1,      IL_INDEX_A2,
    IL_INDEX_A4,    IL_GREY_A8,    IL_INDEX_A8,     IL_BGRA8,      IL_GREY_A16,      IL_BGRA16,
    IL_GREY_A_HALF, IL_BGRA_HALF,  IL_GREY_A_FLOAT, IL_BGRA_FLOAT, IL_GREY_PA8,      IL_BGRPA8,
    IL_GREY_PA16,   IL_BGRPA16,    IL_GREY_PA_HALF, IL_BGRPA_HALF, IL_GREY_PA_FLOAT, IL_BGRPA_FLOAT,
    IL_RGB8,        IL_RGB16,      IL_RGB_HALF,     IL_RGB_FLOAT,  IL_RGBX8,         IL_RGBA8,
    IL_RGBA16,      IL_RGBA_HALF,  IL_RGBA_FLOAT,   IL_RGBPA8,     IL_RGBPA16,       IL_RGBPA_HALF,
    IL_RGBPA_FLOAT};

// Splits a comma list into codes, trimming spaces around each item, and expands the four set names
// and the two PLUS entries. Set names recurse with source 0 because their lists hold only plain
// names. Duplicates are kept here; ListedPairs removes them by inserting into a set.
std::vector<uint32_t> ParseCodes(const std::string& list, uint32_t source) {
    std::vector<uint32_t> codes;
    std::stringstream ss(list);
    std::string item;
    while (std::getline(ss, item, ',')) {
        // An item that is all spaces becomes empty here, because find_first_not_of returns npos,
        // and it is then skipped below; " IL_GREY8 " becomes "IL_GREY8".
        item.erase(0, item.find_first_not_of(' '));
        item.erase(item.find_last_not_of(' ') + 1);
        if (item.empty()) continue;
        if (item == "INDEXED") {
            for (uint32_t c : ParseCodes(kIndexedSet, 0))
                codes.push_back(c);
        } else if (item == "ALPHA") {
            for (uint32_t c : ParseCodes(kAlphaSet, 0))
                codes.push_back(c);
        } else if (item == "RGBA") {
            for (uint32_t c : ParseCodes(kRgbaSet, 0))
                codes.push_back(c);
        } else if (item == "ONEBIT") {
            for (uint32_t c : ParseCodes(kOneBitSet, 0))
                codes.push_back(c);
        } else if (item == "PLUS2000") {
            // The PLUS entries derive the target from the source line by line: with IL_GREY_HALF
            // as source, PLUS2000 yields the same code with the 0x2000 Extra bit set, which
            // HasAlpha counts as alpha.
            codes.push_back(source + 0x2000);
        } else if (item == "PLUS4000") {
            codes.push_back(source + 0x4000);
        } else {
            // Any name not matched above is looked up by spelling; the lookup comes from
            // pixel_type_spelling.h.
            codes.push_back(CodeFromName(item));
        }
    }
    return codes;
}

// Builds the set of supported pairs from kPairText: each line is "sources | targets", and every
// source on a line pairs with every target. Lines without a bar, such as the leading and trailing
// blank lines of the raw string, are skipped.
std::set<std::pair<uint32_t, uint32_t>> ListedPairs() {
    std::set<std::pair<uint32_t, uint32_t>> pairs;
    std::stringstream lines(kPairText);
    std::string line;
    while (std::getline(lines, line)) {
        const auto bar = line.find('|');
        if (bar == std::string::npos) continue;
        // Targets are parsed once for each source so that PLUS2000 and PLUS4000 add to that
        // source's own code.
        for (uint32_t s : ParseCodes(line.substr(0, bar), 0))
            for (uint32_t t : ParseCodes(line.substr(bar + 1), s))
                pairs.insert({s, t});
    }
    // A std::set, so a pair that appears on two lines counts once toward the 1045 checked by the
    // first test.
    return pairs;
}

// ---------------------------------------------------------------------------
// Independent arithmetic.

double Enc(double x) {
    // The sRGB encoding curve from linear light to a code fraction: linear below the threshold, a
    // 1/2.4 power above it; 0.5 encodes to about 0.7354.
    return x <= 0.0031308 ? 12.92 * x : 1.055 * std::pow(x, 1 / 2.4) - 0.055;
}
double Dec(double e) {
    // The inverse sRGB curve; Dec(Enc(x)) returns x within double rounding for x in [0, 1].
    return e <= 0.04045 ? e / 12.92 : std::pow((e + 0.055) / 1.055, 2.4);
}
double Clamp01(double v) {
    // NaN maps to 0 rather than propagating, so a NaN in the model yields a finite expected code.
    return std::isnan(v) ? 0 : std::clamp(v, 0.0, 1.0);
}
double Lum(const double* rgb) {
    // Luminance of linear R, G, B; the three weights sum to 1, so grey input keeps its value.
    return 0.212656 * rgb[0] + 0.715158 * rgb[1] + 0.072186 * rgb[2];
}
double HalfOf(double v) {
    // Rounds to the nearest half and widens again, which models a value stored in a half sample.
    return static_cast<float>(half(static_cast<float>(v)));
}
double HalfBits(uint16_t b) {
    // Builds a half from its raw 16 bits, as ReadSample reads a half target.
    half h;
    h.setBits(b);
    return static_cast<float>(h);
}

uint32_t Model(uint32_t t) {
    // The type code is read as bit fields: low nibble the model, bits 4 to 11 the sample kind,
    // bits 12 to 15 the extra (alpha or filler) form, and bit 16 the channel order.
    return t & 0xF;
}
uint32_t Kind(uint32_t t) {
    return t & 0xFF0;
}
uint32_t Extra(uint32_t t) {
    return t & 0xF000;
}
bool RgbOrder(uint32_t t) {
    return t & 0x10000;
}
bool HasAlpha(uint32_t t) {
    // True for either Extra bit that this test treats as alpha, 0x2000 or 0x4000; bits 0x1000 and
    // 0x8000 alone do not count.
    return t & 0x6000;
}
bool IsIndexed(uint32_t t) {
    // Model 2 is the indexed model; a 0x2000 bit on an index type adds palette alpha but keeps one
    // code per pixel.
    return Model(t) == 2;
}
int ColourCount(uint32_t t) {
    // Models 1 and 2 hold one colour sample, model 4 holds four (the CMYK fill writes four inks),
    // and every other model holds three.
    switch (Model(t)) {
        case 1:
        case 2:
            return 1;
        case 4:
            return 4;
        default:
            return 3;
    }
}

// Which value the kernel is modelled as carrying: kEnc for encoded codes, kLin for linear light;
// ExpectPixel uses it to choose the error budget.
enum Domain { kEnc, kLin };

// A pixel as the model sees it: colour (R, G, B; grey in all three) both
// encoded and linear, which of the two the kernels carry, alpha, and the
// error that earlier quantisation allows.
struct Px {
    // Encoded colour in R, G, B order, in [0, 1] for everything derived from codes.
    double enc[3] = {0, 0, 0};
    // Linear colour in R, G, B order; unlike enc, it may fall below 0 or above 1 when it comes
    // from float, fixed or RGBE samples.
    double lin[3] = {0, 0, 0};
    Domain domain = kEnc;
    bool grey = false;
    bool hasAlpha = false; // alpha or filler sample present
    // Straight alpha fraction; it stays 1 when the source has no alpha.
    double alpha = 1;
    // abs is added in full to the tolerance, while rel is scaled by the magnitude of the value,
    // and both are in units of full scale.
    double abs = 0, rel = 0; // error budget of the values (normalised units)
    // Set for packed and 8-bit indexed sources; palette sources take their colour from the entry
    // at this index.
    int index = -1;          // indexed source code
};

void SetEnc(Px& p, int k, double e) {
    // Setting the encoded value always refreshes the linear one, so enc and lin never disagree
    // after a write.
    p.enc[k] = e;
    p.lin[k] = Dec(e);
}
void SetLin(Px& p, int k, double l) {
    p.lin[k] = l;
    // Negative light encodes to 0, and light above 1 encodes past 1 and is then clamped: 1.2 gives
    // an enc of 1, while lin keeps 1.2.
    p.enc[k] = Clamp01(Enc(std::max(l, 0.0)));
}

// ---------------------------------------------------------------------------
// Source rows: random samples written by type, decoded by the model.

constexpr uint32_t kWidth = 11;

// References an outside vector and grows it one zeroed byte at a time, so the OR can only set
// bits; Put(5, 4) followed by Put(3, 4) yields the byte 0x53.
struct Bits { // big-endian bit writer for 12-bit and 4-4-4 streams
    std::vector<uint8_t>& out;
    size_t bit = 0;
    void Put(uint32_t v, int n) {
        for (int i = n - 1; i >= 0; --i, ++bit) {
            if (out.size() <= bit / 8) out.resize(bit / 8 + 1, 0);
            if ((v >> i) & 1) out[bit / 8] |= static_cast<uint8_t>(0x80 >> (bit % 8));
        }
    }
};

template <typename T>
void Append(std::vector<uint8_t>& v, T x) {
    // Copies the value's bytes in host order, which matches how ReadSample reads samples back with
    // memcpy.
    uint8_t b[sizeof(T)];
    std::memcpy(b, &x, sizeof(T));
    v.insert(v.end(), b, b + sizeof(T));
}

// Reads a 24-bit float laid out as sign bit 23, a 7-bit exponent biased by 63, and a 16-bit
// mantissa; 0x3F0000 reads as 1.0, and exponent 0 scales the mantissa by 2^-78 with no implicit
// one.
double Float24Value(uint32_t v) {
    const double sign = (v & 0x800000) ? -1 : 1;
    const int e = (v >> 16) & 0x7F;
    const int m = v & 0xFFFF;
    if (e == 0) return sign * std::ldexp(m, -78);
    return sign * std::ldexp(1.0 + m / 65536.0, e - 63);
}

// The CMYK model: inverted inks, powers, then the colour matrix.
void CmykToLinear(double c, double m, double y, double k, double* rgb) {
    // The arguments are inverted inks (1 minus the stored sample), so 1 means no ink; with all
    // four at 1, r, g and b are 1 and the rows give about 1.1042, 0.9869 and 0.8232.
    const double f = std::pow(k, 1.2);
    const double r = std::pow(c, 2.2) * f, g = std::pow(m, 2.2) * f, b = std::pow(y, 2.2) * f;
    rgb[0] = 0.951473 * r + 0.134574 * g + 0.018108 * b;
    rgb[1] = 0.060909 * r + 0.909772 * g + 0.016185 * b;
    rgb[2] = 0.050806 * r + 0.100327 * g + 0.67203 * b;
}

// A source row as the converter receives it (bytes) next to the model's reading of each pixel;
// pixels holds kWidth entries in column order.
struct SourceRow {
    std::vector<uint8_t> bytes;
    std::vector<Px> pixels;
};

// A single generator feeds a whole test, so every case draws from where the previous one stopped;
// the fixed seed makes the walk repeatable only while the case order stays the same.
class Generator {
public:
    explicit Generator(uint32_t seed) : rng_(seed) {}
    // Inclusive at both ends: Int(255) yields 0 to 255.
    uint32_t Int(uint32_t max) { return std::uniform_int_distribution<uint32_t>(0, max)(rng_); }
    double Real(double lo, double hi) {
        return std::uniform_real_distribution<double>(lo, hi)(rng_);
    }

    // Alpha as a fraction: transparent, opaque, then varied.
    double AlphaFraction(uint32_t x) {
        // x is the pixel column, so pixel 0 of every alpha row is transparent and pixel 1 is
        // opaque; the remaining columns get alpha from 0.05 up to 1.
        if (x == 0) return 0;
        if (x == 1) return 1;
        return Real(0.05, 1.0);
    }

private:
    std::mt19937 rng_;
};

// Writes one sample of a kind holding the normalised value or code chosen
// here, and returns what the model reads from it.
struct SampleOut {
    double enc = 0, lin = 0;
    Domain domain = kEnc;
};

// scale: premultiplied colour is drawn no larger than its alpha.
SampleOut WriteSample(uint32_t kind, std::vector<uint8_t>& b, Generator& g, bool isAlpha,
                      double alpha, double scale = 1) {
    SampleOut s;
    switch (kind) {
        case 0x40: {
            const uint32_t v =
                static_cast<uint32_t>(std::lround(isAlpha ? alpha * 255 : g.Int(255) * scale));
            b.push_back(static_cast<uint8_t>(v));
            s.enc = v / 255.0;
            s.lin = Dec(s.enc);
            break;
        }
        case 0x60: {
            const uint32_t v =
                static_cast<uint32_t>(std::lround(isAlpha ? alpha * 65535 : g.Int(65535) * scale));
            Append<uint16_t>(b, static_cast<uint16_t>(v));
            s.enc = v / 65535.0;
            s.lin = Dec(s.enc);
            break;
        }
        case 0x70: {
            // Alpha is written as alpha times 2^32 - 1; colour is a random 32-bit code.
            const uint32_t v = isAlpha ? static_cast<uint32_t>(std::llround(alpha * 4294967295.0))
                                       : static_cast<uint32_t>(g.Int(0xFFFFFFFFu));
            Append<uint32_t>(b, v);
            // Integer targets see the high 16 bits; alpha reads as v * 2^-32.
            s.enc = isAlpha ? std::ldexp(v, -32) : (v >> 16) / 65535.0;
            // Colour light follows the shape of Dec applied to the full 32-bit fraction, with a
            // straight scale below the threshold and the power curve above it, so it keeps
            // precision that the 16-bit enc drops.
            s.lin = isAlpha ? s.enc
                            : (v > 173731427u ? std::pow((v / 4294967295.0 + 0.055) / 1.055, 2.4)
                                              : v / 55490977451.4);
            break;
        }
        case 0x100: {
            // Colour spans -0.05 to 1.2, so kernels see values below 0 and above 1 as well as
            // inside the range.
            const float v = static_cast<float>(isAlpha ? alpha : g.Real(-0.05, 1.2) * scale);
            // The half holds the rounded value, and s.lin keeps that rounded value, not the draw.
            const half h(v);
            Append<uint16_t>(b, h.bits());
            s.lin = static_cast<float>(h);
            s.domain = kLin;
            break;
        }
        case 0x110: {
            uint32_t v;
            if (isAlpha) {
                // 0, 1, or a value in [0.5, 1) with a random mantissa.
                v = alpha == 0 ? 0 : alpha == 1 ? 0x3F0000u : (62u << 16) | g.Int(0xFFFF);
            } else {
                // Colour exponents 55 to 63 give magnitudes from 2^-8 up to just under 2, and one
                // draw in ten sets the sign bit.
                v = (static_cast<uint32_t>(55 + g.Int(8)) << 16) | g.Int(0xFFFF);
                if (g.Int(9) == 0) v |= 0x800000;
            }
            // Stored low byte first, three bytes per sample.
            b.push_back(static_cast<uint8_t>(v));
            b.push_back(static_cast<uint8_t>(v >> 8));
            b.push_back(static_cast<uint8_t>(v >> 16));
            s.lin = Float24Value(v);
            s.domain = kLin;
            break;
        }
        case 0x120: {
            const float v = static_cast<float>(isAlpha ? alpha : g.Real(-0.05, 1.2) * scale);
            Append<float>(b, v);
            s.lin = v;
            s.domain = kLin;
            break;
        }
        case 0x130: {
            const double v = isAlpha ? alpha : g.Real(-0.05, 1.2);
            Append<double>(b, v);
            // The value is narrowed to float in the model, matching the precision that the other
            // linear kinds carry.
            s.lin = static_cast<float>(v);
            s.domain = kLin;
            break;
        }
        case 0x140: {
            // Alpha maps 1 to 8191; colour codes run from -400 to 9100, so values span about
            // -0.049 to 1.111.
            const int32_t n = isAlpha ? static_cast<int32_t>(std::lround(alpha * 8191))
                                      : static_cast<int32_t>(g.Int(9500)) - 400;
            Append<int16_t>(b, static_cast<int16_t>(n));
            s.lin = n / 8191.0;
            s.domain = kLin;
            break;
        }
        case 0x150: {
            // Alpha maps 1 to 16777215; colour codes run from -700000 to 18300000, about -0.042 to
            // 1.091.
            const int64_t n = isAlpha ? std::llround(alpha * 16777215)
                                      : static_cast<int64_t>(g.Int(19000000)) - 700000;
            Append<int32_t>(b, static_cast<int32_t>(n));
            s.lin = n / 16777215.0;
            s.domain = kLin;
            break;
        }
        default:
            ADD_FAILURE() << "no sample writer for kind " << kind;
    }
    // Linear kinds derive enc from clamped light, the same as SetLin.
    if (s.domain == kLin) s.enc = Clamp01(Enc(std::max(s.lin, 0.0)));
    if (isAlpha) {
        // Alpha never goes through the curve: an 8-bit alpha code of 128 gives enc = lin = 128 /
        // 255, about 0.502.
        s.lin = s.domain == kLin ? s.lin : s.enc;
        s.enc = s.lin;
    }
    return s;
}

// Each layout below writes kWidth pixels into row.bytes and records in
// row.pixels what the model reads from them.

// 1-, 2- and 4-bit grey or indices.
void FillPackedCodes(SourceRow& row, uint32_t type, Generator& g, bool oneBitWhite) {
    const uint32_t kind = Kind(type);
    const int bits = kind == 0x10 ? 1 : kind == 0x20 ? 2 : 4;
    Bits w{row.bytes};
    for (Px& p : row.pixels) {
        const uint32_t n = g.Int((1u << bits) - 1);
        w.Put(n, bits);
        p.grey = true;
        p.index = static_cast<int>(n);
        double e = n / double((1u << bits) - 1);
        if (bits == 1 && !oneBitWhite) e = 1 - e;
        for (int k = 0; k < 3; ++k)
            SetEnc(p, k, e);
        if (bits == 2) {
            // 2-bit grey takes its light from this fixed table of four levels rather than from Dec
            // of the code; enc stays the plain code fraction.
            static const double kLevels[4] = {0, 0.0892, 0.40983, 1.0};
            for (double& l : p.lin)
                l = kLevels[n];
        }
    }
}

// Stores only the index; the colour comes later from MakePalette through PalettePixel, so pixels
// keep their default colour.
void FillIndices8(SourceRow& row, Generator& g) {
    for (Px& p : row.pixels) {
        p.index = static_cast<int>(g.Int(255));
        row.bytes.push_back(static_cast<uint8_t>(p.index));
    }
}

// Packs 12-bit samples MSB-first, so two samples share three bytes, and widens each to 16 bits by
// bit replication: 4095 becomes 65535 and 2048 becomes 32776. When the type has an Extra form, the
// last sample of each pixel is alpha, written from the alpha MakeSource drew.
void FillStream12(SourceRow& row, uint32_t type, Generator& g) {
    const bool alpha = Extra(type) != 0;
    const bool reversed = !RgbOrder(type); // stored B, G, R
    Bits w{row.bytes};
    const int n = ColourCount(type) + (alpha ? 1 : 0);
    for (Px& p : row.pixels) {
        p.grey = Model(type) == 1;
        double values[4];
        for (int s = 0; s < n; ++s) {
            const bool isA = alpha && s == n - 1;
            const uint32_t v =
                isA ? static_cast<uint32_t>(std::lround(p.alpha * 4095)) : g.Int(4095);
            w.Put(v, 12);
            values[s] = (v * 16 + v / 256) / 65535.0;
        }
        // The stored alpha replaces the drawn fraction, so the model sees the quantised 12-bit
        // value.
        if (alpha) p.alpha = values[n - 1];
        for (int k = 0; k < 3; ++k)
            SetEnc(p, k, values[p.grey ? 0 : (reversed ? 2 - k : k)]);
    }
}

// 5-5-5 with a spare bit, 5-6-5 and 10-10-10 colour.
void FillPackedColour(SourceRow& row, uint32_t kind, Generator& g) {
    auto& b = row.bytes;
    for (Px& p : row.pixels) {
        double rgb[3];
        if (kind == 0x220) {
            uint32_t f[3], v = 0;
            for (int k = 0; k < 3; ++k)
                f[k] = g.Int(1023), v |= f[k] << (10 * k);
            Append<uint32_t>(b, v);
            for (int k = 0; k < 3; ++k)
                rgb[2 - k] = ((f[k] << 6) | ((f[k] & 3) << 2)) / 65535.0;
        } else {
            const int gBits = kind == 0x210 ? 6 : 5;
            const uint32_t bl = g.Int(31), gr = g.Int((1u << gBits) - 1), rd = g.Int(31);
            Append<uint16_t>(b, static_cast<uint16_t>(bl | (gr << 5) | (rd << (5 + gBits)) |
                                                      (kind == 0x200 ? g.Int(1) << 15 : 0)));
            rgb[0] = ((rd << 3) | (rd >> 2)) / 255.0;
            rgb[1] = (gBits == 6 ? ((gr << 2) | (gr >> 4)) : ((gr << 3) | (gr >> 2))) / 255.0;
            rgb[2] = ((bl << 3) | (bl >> 2)) / 255.0;
        }
        for (int k = 0; k < 3; ++k)
            SetEnc(p, k, rgb[k]);
    }
}

// Three 4-bit layouts: IL_BGRX4 holds two bytes per pixel with a random filler nibble; IL_RGB4
// holds a 12-bit MSB-first stream, so pixels cross byte boundaries; every other type is read as
// RGBA holding two bytes per pixel with alpha in the low nibble of the second byte.
void FillColour444(SourceRow& row, uint32_t type, Generator& g) {
    auto& b = row.bytes;
    Bits w{b};
    for (uint32_t x = 0; x < kWidth; ++x) {
        Px& p = row.pixels[x];
        uint32_t n[4] = {g.Int(15), g.Int(15), g.Int(15), g.Int(15)};
        if (type == IL_BGRX4) { // byte 0: B low, G high; byte 1: R low, filler high
            b.push_back(static_cast<uint8_t>(n[2] | (n[1] << 4)));
            b.push_back(static_cast<uint8_t>(n[0] | (n[3] << 4)));
        } else if (type == IL_RGB4) {
            w.Put(n[0], 4), w.Put(n[1], 4), w.Put(n[2], 4);
        } else { // RGBA: byte 0 R high, G low; byte 1 B high, A low
            // Alpha is quantised to 4 bits and written back, so 0.5 becomes 8/15.
            n[3] = static_cast<uint32_t>(std::lround(p.alpha * 15));
            p.alpha = n[3] / 15.0;
            b.push_back(static_cast<uint8_t>((n[0] << 4) | n[1]));
            b.push_back(static_cast<uint8_t>((n[2] << 4) | n[3]));
        }
        for (int k = 0; k < 3; ++k)
            SetEnc(p, k, n[k] / 15.0);
        // The BGRX4 filler is random and carries no alpha, so the model treats these pixels as
        // lacking it.
        if (type == IL_BGRX4) p.hasAlpha = false;
    }
}

// Writes three 8-bit mantissas and a shared exponent byte; each channel's light is (m + 0.5) times
// 2^(e - 136). For example, m = 255 with e = 128 gives 255.5 / 256, about 0.998.
void FillRgbe(SourceRow& row, Generator& g) {
    auto& b = row.bytes;
    for (uint32_t x = 0; x < kWidth; ++x) {
        Px& p = row.pixels[x];
        const uint32_t m[3] = {g.Int(255), g.Int(255), g.Int(255)};
        // Pixel 3 uses exponent 0, which the model reads as black; the other pixels use exponents
        // 128 to 131, reaching up to about 8.
        const uint32_t e = x == 3 ? 0 : 128 + g.Int(3);
        for (uint32_t v : m)
            b.push_back(static_cast<uint8_t>(v));
        b.push_back(static_cast<uint8_t>(e));
        for (int k = 0; k < 3; ++k)
            SetLin(p, k, e == 0 ? 0 : (m[k] + 0.5) * std::ldexp(1.0, int(e) - 136));
        p.domain = kLin;
    }
}

// Stores Y, Cb, Cr as one byte each and converts them to RGB codes with the full-range inverse
// matrix, clamped to [0, 1]; Y = Cb = Cr = 128 gives grey 128 / 255. With alpha, a fourth byte
// follows the three.
void FillYCbCr8(SourceRow& row, bool alpha, Generator& g) {
    auto& b = row.bytes;
    for (Px& p : row.pixels) {
        const double y = g.Int(255), cb = g.Int(255), cr = g.Int(255);
        b.push_back(uint8_t(y)), b.push_back(uint8_t(cb)), b.push_back(uint8_t(cr));
        const double rgb[3] = {y + 1.402 * (cr - 128),
                               y - 0.344136 * (cb - 128) - 0.714136 * (cr - 128),
                               y + 1.772 * (cb - 128)};
        for (int k = 0; k < 3; ++k)
            SetEnc(p, k, Clamp01(rgb[k] / 255));
        // Clamping happens before quantisation, so only one code of rounding is budgeted.
        p.abs = 1.0 / 255; // the tables round each term
        if (alpha) {
            const uint32_t a = static_cast<uint32_t>(std::lround(p.alpha * 255));
            b.push_back(static_cast<uint8_t>(a));
            p.alpha = a / 255.0;
        }
    }
}

// CMYK 8 or 16.
void FillCmyk(SourceRow& row, uint32_t kind, bool alpha, Generator& g) {
    auto& b = row.bytes;
    for (Px& p : row.pixels) {
        double inv[4];
        for (double& v : inv) {
            const SampleOut s = WriteSample(kind, b, g, false, 0);
            v = 1 - s.enc;
        }
        double rgb[3];
        CmykToLinear(inv[0], inv[1], inv[2], inv[3], rgb);
        for (int k = 0; k < 3; ++k)
            SetLin(p, k, rgb[k]);
        p.domain = kLin;
        if (alpha) p.alpha = WriteSample(kind, b, g, true, p.alpha).lin;
    }
}

// Grey and RGB in the plain sample kinds.
void FillPlainSamples(SourceRow& row, uint32_t type, Generator& g) {
    const uint32_t kind = Kind(type);
    const bool reversed = !RgbOrder(type); // stored B, G, R
    const int colours = ColourCount(type);
    for (Px& p : row.pixels) {
        p.grey = colours == 1;
        SampleOut s[3];
        const double scale = Extra(type) == 0x4000 ? p.alpha : 1;
        for (int i = 0; i < colours; ++i)
            s[i] = WriteSample(kind, row.bytes, g, false, 0, scale);
        for (int k = 0; k < 3; ++k) {
            const SampleOut& o = s[p.grey ? 0 : (reversed ? 2 - k : k)];
            p.enc[k] = o.enc;
            p.lin[k] = o.lin;
            p.domain = o.domain;
        }
        if (Extra(type)) {
            // A filler sample counts as alpha where a kernel reads it.
            const SampleOut a = WriteSample(kind, row.bytes, g, true, p.alpha);
            // The alpha actually stored replaces the drawn fraction, so an 8-bit 0.5 becomes 128 /
            // 255.
            p.alpha = a.lin;
        }
    }
    // Integer kinds are carried as codes whatever was drawn.
    if (kind == 0x70 || kind == 0x60 || kind == 0x40)
        for (Px& p : row.pixels)
            p.domain = kEnc;
}

// Builds one source row of kWidth pixels. Alpha is drawn per pixel before the layout is filled,
// because the fill functions quantise and store p.alpha. The dispatch order matters: packed grey
// and index kinds come before the kind 0x30 colour check, and index types come before every other
// layout.
SourceRow MakeSource(uint32_t type, Generator& g, bool oneBitWhite) {
    SourceRow row;
    const uint32_t kind = Kind(type), model = Model(type);
    const bool alpha = Extra(type) != 0;
    for (uint32_t x = 0; x < kWidth; ++x) {
        Px p;
        p.hasAlpha = alpha;
        p.alpha = alpha ? g.AlphaFraction(x) : 1;
        row.pixels.push_back(p);
    }

    // Packed and special layouts first.
    if (kind <= 0x30 && (model == 1 || model == 2))
        FillPackedCodes(row, type, g, oneBitWhite);
    else if (model == 2)
        FillIndices8(row, g);
    else if (kind == 0x50)
        FillStream12(row, type, g);
    else if (kind == 0x200 || kind == 0x210 || kind == 0x220)
        FillPackedColour(row, kind, g);
    else if (kind == 0x30)
        FillColour444(row, type, g);
    else if (kind == 0x160)
        FillRgbe(row, g);
    else if (model == 5)
        FillYCbCr8(row, alpha, g);
    else if (model == 4)
        FillCmyk(row, kind, alpha, g);
    else
        FillPlainSamples(row, type, g);
    return row;
}

// ---------------------------------------------------------------------------
// The background and palettes of the walk.

struct Background {
    // Linear R, G, B of the background handed to the converter; its luminance is about 0.3919.
    double lin[3] = {0.8, 0.3, 0.1}; // R, G, B
    double greyLin() const { return Lum(lin); }
};

// Random 16-bit entries whose alpha cycles by index: entry 0 is opaque, entry 1 transparent, entry
// 2 random, and so on.
std::vector<ILPaletteEntry> MakePalette(Generator& g, uint32_t count) {
    std::vector<ILPaletteEntry> entries(count);
    for (uint32_t i = 0; i < count; ++i) {
        ILPaletteEntry& e = entries[i];
        e.blue = static_cast<uint16_t>(g.Int(65535));
        e.green = static_cast<uint16_t>(g.Int(65535));
        e.red = static_cast<uint16_t>(g.Int(65535));
        e.alpha = static_cast<uint16_t>(i % 3 == 0 ? 65535 : i % 3 == 1 ? 0 : g.Int(65535));
    }
    return entries;
}

// ---------------------------------------------------------------------------
// The model of one conversion.

struct Expect {
    // Set when the source has no alpha but the target has an extra sample; the kernel must leave
    // that sample as the sentinel bytes.
    bool sentinel = false; // the sample must keep what the row held
    double value = 0;      // in target units (codes for integers, values for floats)
    double tolerance = 0;
    // Set when the value overflows half; the sample must then equal that infinity exactly instead
    // of falling within a tolerance.
    bool infinite = false;
};

// Returns the alpha form of a type: 0x4000 premultiplied, 0x2000 straight, or 0 for none. Index
// types count as straight, and the premultiplied bit wins over the straight bits.
uint32_t FormOf(uint32_t t) {
    if (IsIndexed(t)) return 0x2000;
    if (t & 0x4000) return 0x4000;
    if (t & 0x3000) return 0x2000;
    return 0;
}

bool AlphaFormKind(uint32_t t) {
    const uint32_t k = Kind(t);
    // Only grey and three-colour types in 8-bit, 16-bit, half or float kinds can change alpha form
    // themselves, as ExpectPixel uses it.
    return (Model(t) == 1 || Model(t) == 3) && (k == 0x40 || k == 0x60 || k == 0x100 || k == 0x120);
}

// Straight <-> premultiplied in the domain of the kind that does it. A
// transparent pixel bound for half gets the largest half, else 1e8.
void ChangeForm(Px& p, uint32_t kind, uint32_t to, uint32_t targetKind) {
    const bool lin = kind >= 0x100;
    double a = p.alpha;
    if (kind == 0x100) {
        // A half kernel sees alpha rounded to half, which adds one half-step of relative error.
        a = HalfOf(a);
        p.rel += std::ldexp(1.0, -11);
    }
    for (int k = 0; k < 3; ++k) {
        if (lin) {
            double v = p.lin[k];
            if (to == 0x4000)
                v *= a;
            else
                v = a > 0 ? v / a : (targetKind == 0x100 ? 65504.0 : 1e8);
            SetLin(p, k, v);
        } else {
            double v = p.enc[k];
            if (to == 0x4000)
                v *= a;
            else
                v = a > 0 ? std::min(v / a, 1.0) : 1.0;
            SetEnc(p, k, v);
        }
    }
    p.domain = lin ? kLin : kEnc;
    // Earlier errors scale with the colour.
    if (to == 0x4000)
        p.abs *= a;
    else if (a > 0)
        p.abs /= a;
}

// Precision of a source kind's codes as the model holds them.
double CodeScale(uint32_t kind) {
    switch (kind) {
        case 0x30:
            return 15;
        case 0x40:
            return 255;
        default:
            return 65535;
    }
}

// Brings the pixel into the sample kind of an intermediate row; codes lose
// precision only when they come from light or from a finer kind.
void Quantise(Px& p, uint32_t kind, uint32_t fromKind, bool greyTarget) {
    if (greyTarget && !p.grey) {
        const double y = Lum(p.lin);
        p.grey = true;
        if (kind >= 0x100) {
            for (int k = 0; k < 3; ++k)
                SetLin(p, k, y);
        } else {
            for (int k = 0; k < 3; ++k)
                SetEnc(p, k, Clamp01(Enc(std::max(y, 0.0))));
            // The luminance was computed in light and then encoded, so the next check adds a code
            // of rounding.
            p.domain = kLin; // a code made from light
        }
    }
    if (kind >= 0x100) {
        p.domain = kLin;
        if (kind == 0x100) p.rel += std::ldexp(1.0, -11);
        return;
    }
    const double scale = kind == 0x60 ? 65535 : 255;
    if (p.domain == kLin || CodeScale(fromKind) > scale) p.abs += 1 / scale;
    p.domain = kEnc;
}

// One run of the walk: alphaHandling is passed to ILConverterSetAlphaMode, and oneBitWhite is
// varied only for IL_GREY1 sources.
struct Case {
    uint32_t s, t;
    int alphaHandling;
    bool oneBitWhite;
};

// Lists the pairs that the model composites over the background under alpha handling 2. The map is
// built once on first call, and each source listed points to its targets.
bool IsComposite(uint32_t s, uint32_t t) {
    static const std::map<uint32_t, std::vector<uint32_t>> kList = [] {
        std::map<uint32_t, std::vector<uint32_t>> m;
        auto add = std::initializer_list<std::pair<std::vector<uint32_t>, std::vector<uint32_t>>>{
            {{IL_BGRA8, IL_BGRPA8, IL_BGRA_FLOAT, IL_BGRPA_FLOAT},
             {IL_BGR8, IL_BGR_FLOAT, IL_RGB8}},
            {{IL_GREY_A8, IL_GREY_PA8}, {IL_GREY8, IL_BGR8, IL_BGR_FLOAT, IL_RGB8}},
            {{IL_GREY_A16, IL_GREY_PA16}, {IL_GREY8, IL_BGR8, IL_GREY16, IL_BGR_FLOAT, IL_RGB8}},
            {{IL_GREY_A_HALF, IL_GREY_PA_HALF},
             {IL_GREY8, IL_BGR8, IL_GREY_HALF, IL_BGR_FLOAT, IL_RGB8}},
            {{IL_GREY_A_FLOAT, IL_GREY_PA_FLOAT},
             {IL_GREY8, IL_BGR8, IL_GREY_FLOAT, IL_BGR_FLOAT, IL_RGB8}},
            {{IL_BGRA16, IL_BGRPA16}, {IL_BGR8, IL_BGR16, IL_BGR_FLOAT, IL_RGB8}},
            {{IL_BGRA_HALF, IL_BGRPA_HALF}, {IL_BGR8, IL_BGR_HALF, IL_BGR_FLOAT, IL_RGB8}},
            {{IL_RGBA8, IL_RGBA16, IL_RGBA_HALF, IL_RGBPA8, IL_RGBPA16, IL_RGBPA_HALF},
             {IL_BGR8, IL_RGB8}}};
        for (auto& [ss, ts] : add)
            for (uint32_t x : ss)
                m[x] = ts;
        return m;
    }();
    auto it = kList.find(s);
    return it != kList.end() &&
           std::find(it->second.begin(), it->second.end(), t) != it->second.end();
}

// Composites p over the background; returns the pixel in the domain the
// kernel writes from.
void Composite(Px& p, uint32_t s, uint32_t t, const Background& bg) {
    const bool prem = s & 0x4000;
    const bool greyTarget = Model(t) == 1;
    const double a = p.alpha;
    const bool encoded =
        prem && (Kind(s) == 0x40 || Kind(s) == 0x60) && (t != IL_BGR_FLOAT || s == IL_BGRPA16);
    for (int k = 0; k < 3; ++k) {
        // Grey targets composite over the background's luminance instead of one channel.
        const double bgLin = greyTarget ? bg.greyLin() : bg.lin[k];
        if (encoded) {
            // Premultiplied colour above alpha is capped at alpha before adding the encoded
            // background.
            const double v = std::min(a, p.enc[k]) + (1 - a) * Enc(bgLin);
            SetEnc(p, k, v);
        } else {
            const double c = p.lin[k];
            SetLin(p, k, prem ? c + (1 - a) * bgLin : a * c + (1 - a) * bgLin);
        }
    }
    p.domain = encoded ? kEnc : kLin;
    // Budgets two 16-bit codes for the background as the kernels hold it.
    p.abs += 2 / 65535.0; // background codes
}

// Largest code of an integer target kind; 0 marks the float kinds and selects RealExpect.
double FullScale(uint32_t kind) {
    switch (kind) {
        case 0x10:
            return 1;
        case 0x20:
            return 3;
        case 0x30:
            return 15;
        case 0x40:
            return 255;
        case 0x60:
            return 65535;
        default:
            return 0;
    }
}

Expect IntegerExpect(double v, double full, const Px& p, bool throughEnc) {
    Expect e;
    e.value = full * Clamp01(v);
    // Every writer truncates a value within one code: dithered ones add an
    // offset in (0, 1), rounding ones scale by full + 0.5; a value that float
    // arithmetic puts just below a whole code truncates to the code below.
    e.tolerance = 1 + full * (p.abs + p.rel * (throughEnc ? 1.2 : 1) * std::fabs(v) + 2e-6);
    return e;
}

// Expected float sample. For half, the tolerance includes half an ulp: the exponent of |v|,
// floored at -14 for subnormals, less 10 mantissa bits, so 0.75 gets an ulp of 2^-11. A value that
// rounds to half infinity must match exactly.
Expect RealExpect(double v, uint32_t kind, const Px& p) {
    Expect e;
    if (kind == 0x100) {
        const double h = HalfOf(v);
        if (std::isinf(h)) {
            e.infinite = true;
            e.value = h;
            return e;
        }
        const double ulp =
            std::ldexp(1.0, std::max(std::ilogb(std::max(std::fabs(v), 6.2e-5)), -14) - 10);
        e.value = v;
        e.tolerance = 0.5 * ulp + 2.5 * p.abs + (p.rel + 2e-6) * std::fabs(v) + 1e-9;
        return e;
    }
    e.value = v;
    // Codes carried to light: the decoding slope is at most 2.5.
    e.tolerance = 2.5 * p.abs + (p.rel + 2e-6) * std::fabs(v) + 1e-7;
    return e;
}

// Expected samples of one target pixel, in the target's sample order.
std::vector<Expect> ExpectPixel(Px p, const Case& c, const Background& bg) {
    const uint32_t s = c.s, t = c.t;
    const uint32_t tk = Kind(t);
    const bool greyTarget = Model(t) == 1;

    // Compositing applies only under alpha handling 2 and only for pairs that IsComposite lists;
    // the pixel then counts as opaque.
    if (c.alphaHandling == 2 && IsComposite(s, t)) {
        Composite(p, s, t, bg);
        p.hasAlpha = false;
    } else {
        const uint32_t fs = FormOf(s), ft = FormOf(t);
        // A form change is modelled only when both types have an alpha form, the forms differ, and
        // the target stores an extra sample.
        if (fs && ft && fs != ft && (HasAlpha(t) || Extra(t))) {
            // Types that differ only in Extra bits change form in place with no quantisation step.
            const bool sameLayout = (s & ~0xF000u) == (t & ~0xF000u);
            const bool sourceWider = Kind(s) > Kind(t);
            // The source kind does the change when it is a non-indexed alpha-form kind and is
            // wider than the target or the target cannot do it; otherwise the pixel is quantised
            // into the target kind first.
            const bool onSource =
                !IsIndexed(s) && AlphaFormKind(s) && (sourceWider || !AlphaFormKind(t));
            if (sameLayout || onSource) {
                ChangeForm(p, Kind(s), ft, tk);
                if (!sameLayout) Quantise(p, tk, Kind(s), greyTarget);
            } else {
                Quantise(p, tk, Kind(s), greyTarget);
                ChangeForm(p, tk, ft, tk);
            }
        }
    }

    std::vector<Expect> out;
    const double full = FullScale(tk);
    double colour[3];
    // A value carried in light reaches integer targets through Enc, which scales relative error in
    // IntegerExpect.
    bool throughEnc = p.domain == kLin;
    if (greyTarget && !p.grey) {
        const double y = Lum(p.lin);
        // Integer grey targets take the encoded luminance; float grey targets take luminance in
        // light.
        colour[0] = full ? Clamp01(Enc(std::max(y, 0.0))) : y;
        throughEnc = true;
    } else {
        for (int k = 0; k < 3; ++k) {
            if (full)
                colour[k] = p.enc[k];
            else
                colour[k] = p.lin[k];
        }
    }
    // One-bit targets of linear sources threshold the linear value.
    if (tk == 0x10 && p.domain == kLin) colour[0] = Clamp01(p.lin[0]);

    const int n = greyTarget ? 1 : 3;
    for (int i = 0; i < n; ++i) {
        // BGR targets read R, G, B in reverse, so sample 0 is blue.
        const int k = greyTarget ? 0 : (RgbOrder(t) ? i : 2 - i);
        out.push_back(full ? IntegerExpect(colour[k], full, p, throughEnc)
                           : RealExpect(colour[k], tk, p));
    }
    if (Extra(t)) {
        if (!p.hasAlpha) {
            Expect e;
            e.sentinel = true;
            out.push_back(e);
        } else if (full) {
            // Integer alpha keeps the colour's abs budget, while float alpha drops it below
            // because colour rounding does not touch alpha.
            out.push_back(IntegerExpect(p.alpha, full, p, false));
        } else {
            Px alphaBudget = p;
            alphaBudget.abs = 0;
            out.push_back(RealExpect(p.alpha, tk, alphaBudget));
        }
    }
    return out;
}

// Palette entry i as a pixel, composited per entry by 8-bit colour tables
// under alpha handling 2.
Px PalettePixel(const ILPaletteEntry& e, uint32_t t, int alphaHandling, const Background& bg) {
    Px p;
    const double rgb[3] = {e.red / 65535.0, e.green / 65535.0, e.blue / 65535.0};
    for (int k = 0; k < 3; ++k)
        SetEnc(p, k, rgb[k]);
    p.hasAlpha = true;
    p.alpha = e.alpha / 65535.0;
    const bool eightBitColour = Kind(t) == 0x40 && Model(t) == 3;
    if (eightBitColour) {
        const int codes[3] = {e.red / 257, e.green / 257, e.blue / 257};
        for (int k = 0; k < 3; ++k)
            SetEnc(p, k, codes[k] / 255.0);
        if (alphaHandling == 2) {
            const double a = (e.alpha / 257) / 255.0;
            for (int k = 0; k < 3; ++k)
                SetLin(p, k, a * p.lin[k] + (1 - a) * bg.lin[k]);
            p.domain = kLin;
            p.alpha = 1;
            p.abs += 1 / 65535.0;
        }
        p.abs += 1 / 255.0; // entries reduced to 8 bits first
    }
    return p;
}

// ---------------------------------------------------------------------------
// Reading target rows.

// Indexed types with the palette-alpha flag still hold one code a pixel.
int SamplesPerPixel(uint32_t t) {
    return IsIndexed(t) ? 1 : ColourCount(t) + (Extra(t) ? 1 : 0);
}

// Reads sample `sample` of pixel x. Packed kinds read MSB-first as Bits writes them: for 2 bits,
// pixel 3 sits at bit 6 and shifts right by 0. Kinds without a case yield NaN, which fails every
// tolerance check.
double ReadSample(const std::vector<uint8_t>& row, uint32_t t, uint32_t x, int sample) {
    const uint32_t kind = Kind(t);
    if (kind <= 0x30) {
        const int bits = kind == 0x10 ? 1 : kind == 0x20 ? 2 : 4;
        const uint32_t bit = x * bits;
        return (row[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
    }
    const uint32_t i = x * SamplesPerPixel(t) + sample;
    switch (kind) {
        case 0x40:
            return row[i];
        case 0x60: {
            uint16_t v;
            std::memcpy(&v, &row[i * 2], 2);
            return v;
        }
        case 0x100: {
            uint16_t v;
            std::memcpy(&v, &row[i * 2], 2);
            return HalfBits(v);
        }
        case 0x120: {
            float v;
            std::memcpy(&v, &row[i * 4], 4);
            return v;
        }
    }
    return NAN;
}

// Bytes in one sample: 8-bit kinds 1, float 4, and 16-bit and half kinds 2.
size_t SampleBytes(uint32_t t) {
    return Kind(t) == 0x40 ? 1 : Kind(t) == 0x120 ? 4 : 2;
}

// Packed rows round up to whole bytes: 11 pixels of 2 bits is 22 bits, so 3 bytes.
size_t RowBytes(uint32_t t) {
    const uint32_t kind = Kind(t);
    if (kind <= 0x30) return (kWidth * (kind == 0x10 ? 1 : kind == 0x20 ? 2 : 4) + 7) / 8;
    return kWidth * SamplesPerPixel(t) * SampleBytes(t);
}

// Fill byte of target rows: bytes past the row, and extra samples that the source cannot fill,
// must still hold it after the kernel runs.
constexpr uint8_t kSentinel = 0xA5;

class PairTableTest : public SuiteHandleTest {};

// The prefix of a failure line: pair in hex, alpha handling, and for IL_GREY1 sources which
// one-bit reading was used.
std::string CaseName(const Case& c) {
    std::ostringstream why;
    why << std::hex << "0x" << c.s << " -> 0x" << c.t << std::dec << " alpha handling "
        << c.alphaHandling << (c.s == IL_GREY1 ? (c.oneBitWhite ? " white" : " black") : "")
        << ": ";
    return why.str();
}

int CodeBits(uint32_t t) {
    // Code width of packed kinds; every other kind reads as 8 bits, which covers the 8-bit index
    // types.
    return Kind(t) == 0x10 ? 1 : Kind(t) == 0x20 ? 2 : Kind(t) == 0x30 ? 4 : 8;
}

// Colour to index maps exact palette colours back to their entries: the
// source row is rewritten to hold only the palette's colours.
std::vector<ILPaletteEntry> PaletteColoursSource(const Case& c, SourceRow& src, Generator& g) {
    std::vector<ILPaletteEntry> entries;
    const uint8_t colours[8][3] = {{0, 0, 0},   {255, 255, 255}, {255, 0, 0},   {0, 255, 0},
                                   {0, 0, 255}, {255, 255, 0},   {0, 255, 255}, {128, 128, 128}};
    for (auto& col : colours)
        entries.push_back(
            {uint16_t(col[2] * 257), uint16_t(col[1] * 257), uint16_t(col[0] * 257), 65535});
    src.bytes.clear();
    for (uint32_t x = 0; x < kWidth; ++x) {
        const int i = static_cast<int>(g.Int(7));
        src.pixels[x].index = i;
        for (int k = 2; k >= 0; --k) { // B, G, R
            const uint8_t code = colours[i][k];
            switch (Kind(c.s)) {
                case 0x40:
                    src.bytes.push_back(code);
                    break;
                case 0x60:
                    Append<uint16_t>(src.bytes, uint16_t(code * 257));
                    break;
                case 0x100:
                    Append<uint16_t>(src.bytes, half(float(Dec(code / 255.0))).bits());
                    break;
                default:
                    Append<float>(src.bytes, float(Dec(code / 255.0)));
            }
        }
    }
    return entries;
}

// Runs the case's kernel over the source row into target; returns the
// failure text, empty on success.
std::string ConvertRow(const Case& c, const SourceRow& src,
                       const std::vector<ILPaletteEntry>& entries, const Background& bg,
                       std::vector<uint8_t>& target) {
    ILPalette palette;
    // A palette is set only when the case has entries: indexed sources and the colour-to-index
    // cases.
    if (!entries.empty()) {
        palette.Resize(static_cast<uint32_t>(entries.size()));
        for (size_t i = 0; i < entries.size(); ++i)
            palette.entries[i] = entries[i];
    }
    ILConverter conv;
    ILConverterInit(&conv);
    conv.oneBitWhite = c.oneBitWhite;
    if (!entries.empty()) ILConverterSetPalette(&conv, &palette);
    ILColor background;
    background.Set(static_cast<float>(bg.lin[0]), static_cast<float>(bg.lin[1]),
                   static_cast<float>(bg.lin[2]));
    ILConverterSetBackground(&conv, background);
    ILConverterSetAlphaMode(&conv, static_cast<uint8_t>(c.alphaHandling));
    ILConverterSetModes(&conv, c.s, c.t, kWidth);
    if (!ILConverterPrepare(&conv)) {
        ILConverterFree(&conv);
        return "does not prepare";
    }
    target.assign(RowBytes(c.t) + 16, kSentinel);
    conv.rowKernel(&conv, src.bytes.data(), target.data());
    ILConverterFree(&conv);
    for (size_t i = RowBytes(c.t); i < target.size(); ++i)
        if (target[i] != kSentinel) return "wrote past the row";
    return {};
}

// Copies and repacking of codes are exact.
std::string CheckCopy(const Case& c, const SourceRow& src, const std::vector<uint8_t>& target) {
    for (uint32_t x = 0; x < kWidth; ++x) {
        const int have = static_cast<int>(ReadSample(target, c.t, x, 0));
        int want;
        if (IsIndexed(c.s)) {
            const int tb = CodeBits(c.t);
            const int sb = CodeBits(c.s);
            want = sb == 8 && tb < 8 ? src.pixels[x].index >> (8 - tb) : src.pixels[x].index;
        } else if (c.s == IL_GREY1) {
            want = static_cast<int>(src.pixels[x].enc[0]);
        } else {
            continue; // compared bytewise below
        }
        if (have != want)
            return "pixel " + std::to_string(x) + ": have " + std::to_string(have) + ", want " +
                   std::to_string(want);
    }
    if (!IsIndexed(c.s) && c.s != IL_GREY1 &&
        std::memcmp(target.data(), src.bytes.data(), RowBytes(c.t)) != 0)
        return "copy differs";
    return {};
}

// Each target byte must be the palette index chosen in PaletteColoursSource for that pixel.
std::string CheckIndices(const SourceRow& src, const std::vector<uint8_t>& target) {
    for (uint32_t x = 0; x < kWidth; ++x)
        if (target[x] != src.pixels[x].index)
            return "pixel " + std::to_string(x) + ": have index " + std::to_string(target[x]) +
                   ", want " + std::to_string(src.pixels[x].index);
    return {};
}

// Every other conversion matches the model's expectation sample by sample.
std::string CheckAgainstModel(const Case& c, const SourceRow& src,
                              const std::vector<ILPaletteEntry>& entries, const Background& bg,
                              const std::vector<uint8_t>& target) {
    const int samples = Kind(c.t) <= 0x30 ? 1 : SamplesPerPixel(c.t);
    for (uint32_t x = 0; x < kWidth; ++x) {
        Px p = IsIndexed(c.s) ? PalettePixel(entries[src.pixels[x].index], c.t, c.alphaHandling, bg)
                              : src.pixels[x];
        const std::vector<Expect> want = ExpectPixel(p, c, bg);
        for (int i = 0; i < samples && i < static_cast<int>(want.size()); ++i) {
            const Expect& e = want[i];
            if (e.sentinel) {
                const size_t bytes = SampleBytes(c.t);
                // Extra samples sit at position x × samples + i, all of one width, so a sentinel
                // sample's bytes are found without ReadSample.
                const size_t at = (x * samples + i) * bytes;
                for (size_t b = 0; b < bytes; ++b)
                    if (target[at + b] != kSentinel)
                        return "pixel " + std::to_string(x) + " wrote alpha the source lacks";
                continue;
            }
            const double have = ReadSample(target, c.t, x, i);
            const bool ok = e.infinite ? have == e.value : std::fabs(have - e.value) <= e.tolerance;
            if (!ok) {
                std::ostringstream m;
                m << "pixel " << x << " sample " << i << ": have " << have << ", want " << e.value
                  << " +- " << e.tolerance;
                return m.str();
            }
        }
    }
    return {};
}

// One conversion; returns the failure text, empty on success.
std::string RunCase(const Case& c, Generator& g, const Background& bg) {
    const bool toIndex = c.t == IL_INDEX8 && !IsIndexed(c.s);
    SourceRow src = MakeSource(c.s, g, c.oneBitWhite);
    std::vector<ILPaletteEntry> entries;
    if (IsIndexed(c.s))
        entries = MakePalette(g, 1u << CodeBits(c.s));
    else if (toIndex)
        entries = PaletteColoursSource(c, src, g);
    // The 16 zero bytes lie past the row, so a packer reading whole bytes stays inside the buffer.
    src.bytes.resize(src.bytes.size() + 16,
                     0); // kernels must not need it, but packers read whole bytes

    std::vector<uint8_t> target;
    std::string failure = ConvertRow(c, src, entries, bg, target);
    if (failure.empty()) {
        // Same-type pairs and index-to-index pairs count as copies, checked exactly rather than
        // against the model.
        if (c.s == c.t || (IsIndexed(c.s) && IsIndexed(c.t)))
            failure = CheckCopy(c, src, target);
        else if (toIndex)
            failure = CheckIndices(src, target);
        else
            failure = CheckAgainstModel(c, src, entries, bg, target);
    }
    // Success returns the empty string; a failure gets the case name prefixed.
    return failure.empty() ? failure : CaseName(c) + failure;
}

// Checks that the transcription yields 1045 distinct pairs and that every pair uses types from the
// two lists, so the other tests cover the whole table.
TEST_F(PairTableTest, TheTableHoldsTheDocumentedNumberOfPairs) {
    const auto pairs = ListedPairs();
    EXPECT_EQ(pairs.size(), 1045u);
    for (const auto& [s, t] : pairs) {
        EXPECT_NE(std::find(kSources.begin(), kSources.end(), s), kSources.end()) << std::hex << s;
        EXPECT_NE(std::find(kTargets.begin(), kTargets.end(), t), kTargets.end()) << std::hex << t;
    }
}

// Runs every listed pair under alpha handlings 1 and 2, and IL_GREY1 sources also with black as
// one, all from one seeded generator. Failures are collected rather than stopping the test, and
// the report prints up to 60 of them.
TEST_F(PairTableTest, EveryListedPairConvertsLikeTheModel) {
    const auto pairs = ListedPairs();
    const Background bg;
    Generator g(20240611);
    std::vector<std::string> failures;
    size_t cases = 0;
    for (const auto& [s, t] : pairs) {
        for (int ah : {1, 2}) {
            for (bool white : {true, false}) {
                if (!white && s != IL_GREY1) continue;
                ++cases;
                const std::string f = RunCase({s, t, ah, white}, g, bg);
                if (!f.empty()) failures.push_back(f);
            }
        }
    }
    std::ostringstream report;
    for (size_t i = 0; i < failures.size() && i < 60; ++i)
        report << failures[i] << "\n";
    EXPECT_TRUE(failures.empty()) << failures.size() << " of " << cases << " cases fail:\n"
                                  << report.str();
}

// Every source and target pair absent from the table must leave rowKernel unset after Prepare
// under both alpha handlings. A four-entry palette is always set, so indexed sources are prepared
// with a palette just as they are in the walk.
TEST_F(PairTableTest, EveryOtherPairIsRefused) {
    const auto pairs = ListedPairs();
    std::vector<std::string> accepted;
    for (uint32_t s : kSources) {
        for (uint32_t t : kTargets) {
            if (pairs.count({s, t})) continue;
            for (uint8_t ah : {1, 2}) {
                ILConverter conv;
                ILConverterInit(&conv);
                ILPalette palette(4);
                ILConverterSetPalette(&conv, &palette);
                ILConverterSetAlphaMode(&conv, ah);
                ILConverterSetModes(&conv, s, t, kWidth);
                ILConverterPrepare(&conv);
                if (conv.rowKernel) {
                    std::ostringstream m;
                    m << std::hex << "0x" << s << " -> 0x" << t;
                    accepted.push_back(m.str());
                }
                ILConverterFree(&conv);
            }
        }
    }
    // Only the count and the first accepted pair are printed.
    EXPECT_TRUE(accepted.empty()) << accepted.size() << " unlisted pairs accepted, first "
                                  << (accepted.empty() ? "" : accepted.front());
}

} // namespace
