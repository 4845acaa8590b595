// ILColor: one colour in linear light, decoded from and encoded to every
// stored sample form.
#include <cstring>

#include "imglib/color.h"
#include "imglib/half_float.h"
#include "imglib/srgb_transfer.h"

namespace {

// Thin wrappers so the conversions below read the same way for half samples as for the others.
uint16_t ToHalf(float v) {
    return ILFloatToHalf(v);
}
float FromHalf(uint16_t bits) {
    return ILHalfToFloat(bits);
}

} // namespace

// Restores every member to its default initialiser, index and alpha included.
void ILColor::Reset() {
    *this = ILColor{};
}

void ILColor::SetBlack() {
    Set(0.0f, 0.0f, 0.0f);
}

void ILColor::SetWhite() {
    Set(1.0f, 1.0f, 1.0f);
}

void ILColor::SetYellow() {
    Set(1.0f, 1.0f, 0.0f);
}

// Every Set makes the colour opaque and clears the palette index to -1, so the From forms with
// alpha set it after this call.
void ILColor::Set(float red, float green, float blue) {
    r = red;
    g = green;
    b = blue;
    a = 1.0f;
    index = -1;
}

void ILColor::SetGray(float v) {
    Set(v, v, v);
}

void ILColor::MakeGray() {
    // Goes through Set, so alpha also becomes 1 and the index -1.
    SetGray(Luminance());
}

bool ILColor::Differs(const ILColor& other) const {
    // Written as negated equality so that a NaN on either side differs.
    return !(r == other.r) || !(g == other.g) || !(b == other.b) || !(a == other.a);
}

// Works on linear values; the three weights sum to 1, so white (1, 1, 1) gives 1 and black gives
// 0.
float ILColor::Luminance() const {
    return (g * 0.715158f + r * 0.212656f) + b * 0.072186f;
}

// Bytes are in blue, green, red order, and each goes through the sRGB-to-linear table.
void ILColor::FromBGR8(const uint8_t* bgr) {
    Set(ILSrgbTable8[bgr[2]], ILSrgbTable8[bgr[1]], ILSrgbTable8[bgr[0]]);
}

// Red is the low byte, green the next and blue the third: 0x0000FF decodes as pure red.
void ILColor::FromCOLORREF(uint32_t colorref) {
    Set(ILSrgbTable8[colorref & 0xFF], ILSrgbTable8[(colorref >> 8) & 0xFF],
        ILSrgbTable8[(colorref >> 16) & 0xFF]);
}

void ILColor::FromBGR16(const uint16_t* bgr) {
    Set(ILSrgbTable16[bgr[2]], ILSrgbTable16[bgr[1]], ILSrgbTable16[bgr[0]]);
}

// Alpha is scaled linearly from 0 to 65535 onto 0 to 1, not through the sRGB table.
void ILColor::FromBGRA16(const uint16_t* bgra) {
    FromBGR16(bgra);
    a = bgra[3] / 65535.0f;
}

// Float samples are taken as linear already and stored unchanged, out-of-range values and NaN
// included.
void ILColor::FromBGRFloat(const float* bgr) {
    Set(bgr[2], bgr[1], bgr[0]);
}

void ILColor::FromBGRAFloat(const float* bgra) {
    FromBGRFloat(bgra);
    a = bgra[3];
}

void ILColor::FromBGRHalf(const uint16_t* bgr) {
    Set(FromHalf(bgr[2]), FromHalf(bgr[1]), FromHalf(bgr[0]));
}

void ILColor::FromGrayAlphaFloat(const float* ga) {
    SetGray(ga[0]);
    a = ga[1];
}

// Each channel is encoded back to sRGB and written in blue, green, red order, the reverse of the
// members.
void ILColor::ToBGR8(uint8_t* out) const {
    out[0] = ILLinearToSrgb8(b);
    out[1] = ILLinearToSrgb8(g);
    out[2] = ILLinearToSrgb8(r);
}

void ILColor::ToBGRA8(uint8_t* out) const {
    ToBGR8(out);
    // Alpha is clamped, not sRGB-encoded.
    out[3] = ILClampToU8(a);
}

uint32_t ILColor::ToCOLORREF() const {
    // The same byte layout FromCOLORREF reads; alpha is dropped.
    return ILLinearToSrgb8(r) | ILLinearToSrgb8(g) << 8 | ILLinearToSrgb8(b) << 16;
}

void ILColor::ToBGR16(uint16_t* out) const {
    out[0] = ILLinearToSrgb16(b);
    out[1] = ILLinearToSrgb16(g);
    out[2] = ILLinearToSrgb16(r);
}

void ILColor::ToBGRA16(uint16_t* out) const {
    ToBGR16(out);
    out[3] = ILClampToU16(a);
}

void ILColor::ToBGRFloat(float* out) const {
    out[0] = b;
    out[1] = g;
    out[2] = r;
}

void ILColor::ToBGRAFloat(float* out) const {
    ToBGRFloat(out);
    out[3] = a;
}

void ILColor::ToBGRHalf(uint16_t* out) const {
    out[0] = ToHalf(b);
    out[1] = ToHalf(g);
    out[2] = ToHalf(r);
}

void ILColor::ToBGRAHalf(uint16_t* out) const {
    ToBGRHalf(out);
    out[3] = ToHalf(a);
}

// Gray forms encode the luminance, so a colour and its MakeGray give the same gray sample.
uint8_t ILColor::ToGray8() const {
    return ILLinearToSrgb8(Luminance());
}

uint16_t ILColor::ToGray16() const {
    return ILLinearToSrgb16(Luminance());
}

void ILColor::ToGrayAlpha8(uint8_t* out) const {
    out[0] = ToGray8();
    out[1] = ILClampToU8(a);
}

void ILColor::ToGrayAlpha16(uint16_t* out) const {
    out[0] = ToGray16();
    out[1] = ILClampToU16(a);
}

float ILColor::ToGrayFloat() const {
    return Luminance();
}

void ILColor::ToGrayAlphaFloat(float* out) const {
    out[0] = Luminance();
    out[1] = a;
}

uint16_t ILColor::ToGrayHalf() const {
    return ToHalf(Luminance());
}

void ILColor::ToGrayAlphaHalf(uint16_t* out) const {
    out[0] = ToGrayHalf();
    out[1] = ToHalf(a);
}

// Returns false for a model or kind it does not write; byte-sized forms are written straight to
// the destination, while 16-bit, half and float ones are built in words or floats and copied at
// the end.
bool ILColor::ToPixel(ILPixelType type, void* destination) const {
    const uint32_t model = type & IL_MODEL_MASK;
    const uint32_t kind = type & IL_KIND_MASK;
    const bool extra = (type & IL_EXTRA_MASK) != 0;
    // The destination may be any byte of a row: 16-bit and float samples go
    // through local buffers so that no unaligned store is made.
    auto* out = static_cast<uint8_t*>(destination);
    uint16_t words[4];
    float floats[4];

    if (model == IL_MODEL_INDEXED) {
        *out = index < 0 ? 0 : static_cast<uint8_t>(index);
        return index >= 0;
    }
    if (model == IL_MODEL_GRAY) {
        if (!extra) {
            switch (kind) {
                case IL_KIND_1:
                    *out = ILLumaToBit(Luminance()) ? 1 : 0;
                    return true;
                case IL_KIND_2:
                    *out = ILLinearToSrgb2(Luminance());
                    return true;
                case IL_KIND_4:
                    *out = ILLinearToSrgb4(Luminance());
                    return true;
                case IL_KIND_8:
                    *out = ToGray8();
                    return true;
                case IL_KIND_16:
                    words[0] = ToGray16();
                    break;
                case IL_KIND_HALF:
                    words[0] = ToGrayHalf();
                    break;
                case IL_KIND_FLOAT:
                    floats[0] = ToGrayFloat();
                    break;
                default:
                    // Gray without extra accepts kinds 1, 2, 4, 8, 16, half and float; with extra
                    // only 8, 16, half and float.
                    return false;
            }
        } else {
            switch (kind) {
                case IL_KIND_8:
                    ToGrayAlpha8(out);
                    return true;
                case IL_KIND_16:
                    ToGrayAlpha16(words);
                    break;
                case IL_KIND_HALF:
                    ToGrayAlphaHalf(words);
                    break;
                case IL_KIND_FLOAT:
                    ToGrayAlphaFloat(floats);
                    break;
                default:
                    return false;
            }
        }
    } else if (model == IL_MODEL_RGB) {
        switch (kind) {
            case IL_KIND_8:
                extra ? ToBGRA8(out) : ToBGR8(out);
                return true;
            case IL_KIND_16:
                extra ? ToBGRA16(words) : ToBGR16(words);
                break;
            case IL_KIND_HALF:
                extra ? ToBGRAHalf(words) : ToBGRHalf(words);
                break;
            case IL_KIND_FLOAT:
                extra ? ToBGRAFloat(floats) : ToBGRFloat(floats);
                break;
            default:
                return false;
        }
    } else {
        // Models other than indexed, gray and RGB write nothing.
        return false;
    }

    // For example RGBA16 copies 4 samples of 2 bytes, 8 bytes, and gray float 1 sample of 4 bytes;
    // half samples share the words buffer with 16-bit ones.
    const size_t samples = (model == IL_MODEL_GRAY ? 1 : 3) + (extra ? 1 : 0);
    if (kind == IL_KIND_FLOAT)
        std::memcpy(out, floats, samples * sizeof(float));
    else
        std::memcpy(out, words, samples * sizeof(uint16_t));
    return true;
}
