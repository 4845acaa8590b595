/*
 * Converts each action type's parameter record to and from its fixed little-endian byte block,
 * field by field at fixed offsets through the le_bytes helpers. Some encoders first zero the whole
 * block with memset, so bytes they do not name stay zero. The others fill every byte themselves or
 * zero their trailing pad bytes one by one. Each decoder fills its record from the bytes and then
 * returns whether every checked field lies in the range the tool_ranges limits allow, which is
 * what DecodesInRange reports. Open, Rotate and Mirror blocks are checked straight from their
 * bytes, without a record, and Open and Alpha blocks share the path field handled by GetPath and
 * EncodePathField.
 */
#include "viewer/actions/action_blocks.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "viewer/actions/action_types.h"
#include "viewer/actions/le_bytes.h"
#include "viewer/logic/tool_ranges.h"

namespace {

// The path fields of Open and Alpha Channel blocks: 960 bytes after the
// leading 32-bit field, UTF-16 with a terminating zero.
constexpr size_t kPathOffset = 4;
// 480 UTF-16 units fill the 960-byte field exactly; GetPath reads up to all 480, while
// EncodePathField writes at most 479 so that the last unit can stay zero.
constexpr size_t kPathUnits = 480;

// The text up to its zero; false when the field holds none.
bool GetPath(const uint8_t* in, std::u16string* path) {
    // Cleared first so the path holds only this field's text; for example, a field holding 'C',
    // ':', 0 returns true with the path "C:".
    path->clear();
    for (size_t i = 0; i < kPathUnits; ++i) {
        // Low byte first: the bytes 0x41, 0x00 make the unit 0x0041.
        const auto unit = static_cast<char16_t>(in[2 * i] | in[2 * i + 1] << 8);
        if (unit == 0) return true;
        path->push_back(unit);
    }
    // No zero within the 480 units means the field is unterminated, so the partial text is dropped
    // and the caller gets an empty path together with false.
    path->clear();
    return false;
}

// Shared by the Crop and Expand blocks: left, right, top and bottom at offsets 0, 4, 8 and 12, the
// same order GetMargins reads back.
void PutMargins(const MarginsBlock& b, uint8_t* out) {
    PutI32(out, b.left);
    PutI32(out + 4, b.right);
    PutI32(out + 8, b.top);
    PutI32(out + 12, b.bottom);
}

MarginsBlock GetMargins(const uint8_t* in) {
    return {GetI32(in), GetI32(in + 4), GetI32(in + 8), GetI32(in + 12)};
}

} // namespace

// Writes no terminator of its own and relies on the field already being zero. For example, a
// 600-unit path stores its first 479 units, and bytes 958 and 959 keep whatever the caller left
// there, which is zero after EncodeBlock's memset of an Alpha block.
void EncodePathField(std::u16string_view path, uint8_t* field) {
    const size_t n = std::min(path.size(), kPathUnits - 1);
    for (size_t i = 0; i < n; ++i) {
        field[2 * i] = static_cast<uint8_t>(path[i]);
        field[2 * i + 1] = static_cast<uint8_t>(path[i] >> 8);
    }
}

// A color takes 20 bytes: four floats at 0 to 15 and the index at 16. An Expand block places it at
// 16, ending at 36 (kExpandBytes), and a Write Text block places it at 60 to 79.
void EncodeColor(const ILColor& c, uint8_t* out) {
    PutF32(out, c.r);
    PutF32(out + 4, c.g);
    PutF32(out + 8, c.b);
    PutF32(out + 12, c.a);
    PutI32(out + 16, c.index);
}

ILColor DecodeColor(const uint8_t* in) {
    ILColor c;
    c.r = GetF32(in);
    c.g = GetF32(in + 4);
    c.b = GetF32(in + 8);
    c.a = GetF32(in + 12);
    c.index = GetI32(in + 16);
    return c;
}

void EncodeInt(int32_t v, uint8_t* out) {
    PutI32(out, v);
}

// The memset zeroes all 12 bytes, so bytes 4 to 7 and 10 to 11, which no field uses, come out
// zero.
void EncodeBlock(const ModeBlock& b, uint8_t* out) {
    std::memset(out, 0, kModeBytes);
    PutI32(out, b.command);
    out[8] = b.dither;
    out[9] = b.alphaMode;
}

// Only command ids between kFirstModeCommand and kLastModeCommand inclusive are accepted, along
// with a dither of 0 to 3 and an alpha mode of 0 to 2.
bool DecodeBlock(const uint8_t* in, ModeBlock* b) {
    b->command = GetI32(in);
    b->dither = in[8];
    b->alphaMode = in[9];
    return b->command >= kFirstModeCommand && b->command <= kLastModeCommand && b->dither <= 3 &&
           b->alphaMode <= 2;
}

// The kind sits at offset 0, and the kind-specific fields overlap from offset 4 onward. Zeroing
// all 964 bytes first leaves the other kinds' bytes zero and also supplies the terminator that
// EncodePathField does not write.
void EncodeBlock(const AlphaBlock& b, uint8_t* out) {
    std::memset(out, 0, kAlphaBytes);
    PutI32(out, b.kind);
    switch (b.kind) {
        case ALPHA_ADD_MASK:
            PutI32(out + 4, b.border);
            PutF32(out + 8, b.opacity);
            PutI32(out + 12, b.shape);
            break;
        case ALPHA_REMOVE:
            out[4] = b.removeAlphaMode;
            break;
        case ALPHA_LOAD_FILE:
            EncodePathField(b.path, out + kPathOffset);
            break;
        default:
            break;
    }
}

// The reset gives every field that does not belong to the kind its default value instead of
// whatever the record held before.
bool DecodeBlock(const uint8_t* in, AlphaBlock* b) {
    *b = AlphaBlock{};
    b->kind = GetI32(in);
    switch (b->kind) {
        case ALPHA_ADD_MASK:
            b->border = GetI32(in + 4);
            b->opacity = GetF32(in + 8);
            b->shape = GetI32(in + 12);
            return b->border >= 0 && b->opacity >= 0 && b->opacity <= 1 &&
                   (b->shape == 1 || b->shape == 2);
        case ALPHA_REMOVE:
            b->removeAlphaMode = in[4];
            // Only 0 and 2 are accepted here, so a remove mode of 1 makes the block invalid.
            return b->removeAlphaMode == 0 || b->removeAlphaMode == 2;
        case ALPHA_LOAD_FILE:
            // A Load block must carry a terminated path that is not empty.
            return GetPath(in + kPathOffset, &b->path) && !b->path.empty();
        case ALPHA_INVERT:
        case ALPHA_SAVE_FILE:
            // Invert and Save carry no fields beyond the kind.
            return true;
        default:
            return false;
    }
}

// The six 4-byte fields fill all 24 bytes, so no memset is needed.
void EncodeBlock(const ToneMapBlock& b, uint8_t* out) {
    PutF32(out, b.exposure);
    PutF32(out + 4, b.black);
    PutF32(out + 8, b.exponent);
    PutF32(out + 12, b.hue);
    PutF32(out + 16, b.chroma);
    PutI32(out + 20, b.whitePoint);
}

bool DecodeBlock(const uint8_t* in, ToneMapBlock* b) {
    b->exposure = GetF32(in);
    b->black = GetF32(in + 4);
    b->exponent = GetF32(in + 8);
    b->hue = GetF32(in + 12);
    b->chroma = GetF32(in + 16);
    b->whitePoint = GetI32(in + 20);
    // Each value as its slider makes it (tone_map_settings.cpp).
    const float minimumExponent = 1.0f / (kToneExponentRange.maximum / 100.0f);
    const float maximumExponent = 1.0f / (kToneExponentRange.minimum / 100.0f);
    // Exposure is compared as its square root, so the stored value is the square of the slider's
    // value. The white point is compared against its range's limits multiplied by 10.
    return kToneExposureRange.HoldsScaled(std::sqrt(b->exposure), 100.0f) &&
           kToneBlackRange.HoldsScaled(b->black, 1000.0f) && b->exponent >= minimumExponent &&
           b->exponent <= maximumExponent && kToneChromaRange.HoldsScaled(b->chroma, 100.0f) &&
           kToneHueRange.HoldsScaled(b->hue, 1.0f) &&
           b->whitePoint >= kToneWhiteRange.minimum * 10 &&
           b->whitePoint <= kToneWhiteRange.maximum * 10;
}

// The four floats fill all 16 bytes.
void EncodeBlock(const ColorFilterBlock& b, uint8_t* out) {
    PutF32(out, b.shadowHue);
    PutF32(out + 4, b.lightHue);
    PutF32(out + 8, b.shadowStrength);
    PutF32(out + 12, b.lightStrength);
}

bool DecodeBlock(const uint8_t* in, ColorFilterBlock* b) {
    b->shadowHue = GetF32(in);
    b->lightHue = GetF32(in + 4);
    b->shadowStrength = GetF32(in + 8);
    b->lightStrength = GetF32(in + 12);
    return kFilterHueRange.HoldsScaled(b->shadowHue, 1.0f) &&
           kFilterHueRange.HoldsScaled(b->lightHue, 1.0f) &&
           kFilterStrengthRange.HoldsScaled(b->shadowStrength, 1.0f) &&
           kFilterStrengthRange.HoldsScaled(b->lightStrength, 1.0f);
}

void EncodeBlock(const GaussBlock& b, uint8_t* out) {
    PutI32(out, b.operation);
    PutF32(out + 4, b.amount);
    PutI32(out + 8, b.radius);
    PutF32(out + 12, b.gain);
    // The four channel bytes are copied as they are and are not part of the check in DecodeBlock.
    std::memcpy(out + 16, b.channels, 4);
}

bool DecodeBlock(const uint8_t* in, GaussBlock* b) {
    b->operation = GetI32(in);
    b->amount = GetF32(in + 4);
    b->radius = GetI32(in + 8);
    b->gain = GetF32(in + 12);
    std::memcpy(b->channels, in + 16, 4);
    // The operation must be 1, 2 or 3, matching sharpen, blur and bloom.
    return b->operation >= 1 && b->operation <= 3 && kGaussRadiusRange.Holds(b->radius) &&
           kGaussAmountRange.HoldsScaled(b->amount, 100.0f) &&
           kGaussGainRange.HoldsScaled(b->gain, 100.0f);
}

void EncodeBlock(const MarginsBlock& b, uint8_t* out) {
    PutMargins(b, out);
}

// Crop margins are checked against kCropMarginRange, while Expand uses kExpandBorderRange for the
// same four fields.
bool DecodeBlock(const uint8_t* in, MarginsBlock* b) {
    *b = GetMargins(in);
    return kCropMarginRange.Holds(b->left) && kCropMarginRange.Holds(b->right) &&
           kCropMarginRange.Holds(b->top) && kCropMarginRange.Holds(b->bottom);
}

void EncodeBlock(const ExpandBlock& b, uint8_t* out) {
    PutMargins(b.margins, out);
    EncodeColor(b.color, out + 16);
}

// Uses the Crop layout for the margins, with the color after them at 16; the color takes no part
// in the check.
bool DecodeBlock(const uint8_t* in, ExpandBlock* b) {
    b->margins = GetMargins(in);
    b->color = DecodeColor(in + 16);
    const MarginsBlock& m = b->margins;
    return kExpandBorderRange.Holds(m.left) && kExpandBorderRange.Holds(m.right) &&
           kExpandBorderRange.Holds(m.top) && kExpandBorderRange.Holds(m.bottom);
}

void EncodeBlock(const ShiftBlock& b, uint8_t* out) {
    PutI32(out, b.dx);
    PutI32(out + 4, b.dy);
}

bool DecodeBlock(const uint8_t* in, ShiftBlock* b) {
    b->dx = GetI32(in);
    b->dy = GetI32(in + 4);
    return kShiftRange.Holds(b->dx) && kShiftRange.Holds(b->dy);
}

void EncodeBlock(const ResampleBlock& b, uint8_t* out) {
    // The memset zeroes all 12 bytes, so bytes 9 to 11 after the filter byte stay zero.
    std::memset(out, 0, kResampleBytes);
    PutI32(out, b.width);
    PutI32(out + 4, b.height);
    out[8] = b.filter;
}

bool DecodeBlock(const uint8_t* in, ResampleBlock* b) {
    b->width = GetI32(in);
    b->height = GetI32(in + 4);
    b->filter = in[8];
    // The filter byte is unsigned, so checking it against the count alone bounds it on both sides.
    return kResampleSizeRange.Holds(b->width) && kResampleSizeRange.Holds(b->height) &&
           b->filter < IL_RESAMPLE_FILTER_COUNT;
}

void EncodeBlock(const WriteTextBlock& b, uint8_t* out) {
    // The memset zeroes all 112 bytes, so every byte from 103 to 111 stays zero.
    std::memset(out, 0, kWriteTextBytes);
    const ActionLogFont& f = b.font;
    PutI32(out, f.height);
    PutI32(out + 4, f.width);
    PutI32(out + 8, f.escapement);
    PutI32(out + 12, f.orientation);
    PutI32(out + 16, f.weight);
    const uint8_t flags[8] = {f.italic,       f.underline,     f.strikeOut, f.charSet,
                              f.outPrecision, f.clipPrecision, f.quality,   f.pitchAndFamily};
    std::memcpy(out + 20, flags, 8);
    // Only 31 face-name bytes are copied, so byte 59 stays zero from the memset and the stored
    // name is always terminated.
    std::memcpy(out + 28, f.faceName, 31);
    EncodeColor(b.color, out + 60);
    PutI32(out + 80, b.alignment);
    PutI32(out + 84, b.anchorX);
    PutI32(out + 88, b.anchorY);
    out[92] = b.anchor;
    out[93] = b.orientation;
    out[94] = b.dialogSetting;
    PutF32(out + 96, b.effect);
    out[100] = b.effectBlur;
    // The signed offset is stored as its two's-complement byte and cast back to int8_t on decode:
    // -3 becomes 0xFD and reads back as -3.
    out[101] = static_cast<uint8_t>(b.effectX);
    out[102] = static_cast<uint8_t>(b.effectY);
}

bool DecodeBlock(const uint8_t* in, WriteTextBlock* b) {
    ActionLogFont& f = b->font;
    f.height = GetI32(in);
    f.width = GetI32(in + 4);
    f.escapement = GetI32(in + 8);
    f.orientation = GetI32(in + 12);
    f.weight = GetI32(in + 16);
    f.italic = in[20];
    f.underline = in[21];
    f.strikeOut = in[22];
    f.charSet = in[23];
    f.outPrecision = in[24];
    f.clipPrecision = in[25];
    f.quality = in[26];
    f.pitchAndFamily = in[27];
    // All 32 bytes are read, so a block written elsewhere may lack the zero.
    std::memcpy(f.faceName, in + 28, 32);
    // Whether a zero was present is recorded before the terminator is forced, so an unterminated
    // name still fails the check even though the record's copy becomes usable.
    const bool faceTerminated = std::memchr(f.faceName, 0, 32) != nullptr;
    f.faceName[31] = 0;
    b->color = DecodeColor(in + 60);
    b->alignment = GetI32(in + 80);
    b->anchorX = GetI32(in + 84);
    b->anchorY = GetI32(in + 88);
    b->anchor = in[92];
    b->orientation = in[93];
    b->dialogSetting = in[94];
    b->effect = GetF32(in + 96);
    b->effectBlur = in[100];
    b->effectX = static_cast<int8_t>(in[101]);
    b->effectY = static_cast<int8_t>(in[102]);
    // The low two bits give the line alignment (0 to 2), and the only other bit allowed is
    // kRightToLeftReading. For example, 0x20001 (centered, right to left) passes, while 3 fails,
    // and so does 0x4.
    return faceTerminated && kFontHeightRange.Holds(f.height) && kFontWeightRange.Holds(f.weight) &&
           (b->alignment & 3) <= 2 && (b->alignment & ~(3 | kRightToLeftReading)) == 0 &&
           b->anchor <= 8 && b->orientation <= 3 && kTextOffsetRange.Holds(b->anchorX) &&
           kTextOffsetRange.Holds(b->anchorY) && kTextEffectRange.HoldsScaled(b->effect, 20.0f) &&
           kTextBlurRange.Holds(b->effectBlur) && kTextEffectOffsetRange.Holds(b->effectX) &&
           kTextEffectOffsetRange.Holds(b->effectY);
}

// Five doubles take bytes 0 to 39, the color 40 to 59, then two single bytes; there is no memset,
// so the two pad bytes 62 and 63 are zeroed by hand to complete the 64 bytes.
void EncodeBlock(const ILAffineParams& b, uint8_t* out) {
    PutF64(out, b.angle);
    PutF64(out + 8, b.scaleX);
    PutF64(out + 16, b.scaleY);
    PutF64(out + 24, b.shiftX);
    PutF64(out + 32, b.shiftY);
    EncodeColor(b.background, out + 40);
    out[60] = b.oversampling;
    out[61] = b.fitCanvas;
    out[62] = out[63] = 0;
}

bool DecodeBlock(const uint8_t* in, ILAffineParams* b) {
    b->angle = GetF64(in);
    b->scaleX = GetF64(in + 8);
    b->scaleY = GetF64(in + 16);
    b->shiftX = GetF64(in + 24);
    b->shiftY = GetF64(in + 32);
    b->background = DecodeColor(in + 40);
    b->oversampling = in[60];
    b->fitCanvas = in[61];
    // The record's alignment bytes are given a defined zero value, since the block's pad bytes are
    // not read.
    b->alignment[0] = b->alignment[1] = 0;
    // The angle is scaled by 10 and the scales and shifts by 1000 before the range checks; both
    // scales use kProjectionScaleRange, the same range as the perspective block.
    return kAffineAngleRange.HoldsScaled(b->angle, 10.0) &&
           kProjectionScaleRange.HoldsScaled(b->scaleX, 1000.0) &&
           kProjectionScaleRange.HoldsScaled(b->scaleY, 1000.0) &&
           kAffineShiftRange.HoldsScaled(b->shiftX, 1000.0) &&
           kAffineShiftRange.HoldsScaled(b->shiftY, 1000.0) &&
           kOversamplingRange.Holds(b->oversampling) && b->fitCanvas <= 1;
}

// Eight corner doubles take bytes 0 to 63, the scales 64 to 79, the color 80 to 99, and mapping
// and oversampling 100 and 101, with 102 and 103 zeroed to reach 104 bytes.
void EncodeBlock(const ILPerspectiveParams& b, uint8_t* out) {
    for (int i = 0; i < 8; ++i)
        PutF64(out + 8 * i, b.corners[i]);
    PutF64(out + 64, b.scaleX);
    PutF64(out + 72, b.scaleY);
    EncodeColor(b.background, out + 80);
    out[100] = b.mapping;
    out[101] = b.oversampling;
    out[102] = out[103] = 0;
}

bool DecodeBlock(const uint8_t* in, ILPerspectiveParams* b) {
    for (int i = 0; i < 8; ++i)
        b->corners[i] = GetF64(in + 8 * i);
    b->scaleX = GetF64(in + 64);
    b->scaleY = GetF64(in + 72);
    b->background = DecodeColor(in + 80);
    b->mapping = in[100];
    b->oversampling = in[101];
    b->alignment[0] = b->alignment[1] = 0;
    // The corners are fractions of the image, as the corner fields give them.
    for (double corner : b->corners)
        if (!(corner >= 0 && corner <= 1)) return false;
    return kProjectionScaleRange.HoldsScaled(b->scaleX, 1000.0) &&
           kProjectionScaleRange.HoldsScaled(b->scaleY, 1000.0) && b->mapping <= 2 &&
           kOversamplingRange.Holds(b->oversampling);
}

void EncodeBlock(const ILProjectionParams& b, uint8_t* out) {
    // The projection block's layout is left entirely to the library's own byte conversion.
    ILProjectionParamsToBytes(&b, out);
}

bool DecodeBlock(const uint8_t* in, ILProjectionParams* b) {
    ILProjectionParamsFromBytes(in, b);
    // All three angles must pass before the enumerations, the size mode (0 to 2), the oversampling
    // and the size are checked.
    for (double angle : {b->angleX, b->angleY, b->angleZ})
        if (!kProjectionAngleRange.HoldsScaled(angle, 1.0)) return false;
    return b->sourceProjection < IL_PROJECTION_COUNT && b->targetProjection < IL_PROJECTION_COUNT &&
           b->sizeMode >= 0 && b->sizeMode <= 2 && kOversamplingRange.Holds(b->oversampling) &&
           kProjectionSizeRange.Holds(b->width) && kProjectionSizeRange.Holds(b->height);
}

bool RotateBlockIsValid(const uint8_t* block) {
    const int32_t degrees = GetI32(block);
    // Only the three right-angle turns are accepted; 0 and 360 are rejected.
    return degrees == 90 || degrees == 180 || degrees == 270;
}

bool MirrorBlockIsValid(const uint8_t* block) {
    const int32_t direction = GetI32(block);
    return direction == 0 || direction == 1;
}

// From a file, the path must be terminated but may be empty. Acquired, the name is narrow text and
// needs a zero byte somewhere in its 960 bytes. From the clipboard, nothing further is checked.
// Any other source is invalid.
bool OpenBlockIsValid(const uint8_t* block) {
    const int32_t source = GetI32(block);
    if (source == OPEN_FROM_FILE) {
        std::u16string path;
        return GetPath(block + kPathOffset, &path);
    }
    if (source == OPEN_ACQUIRED) return std::memchr(block + kPathOffset, 0, 960) != nullptr;
    return source == OPEN_FROM_CLIPBOARD;
}
