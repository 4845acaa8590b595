/*
 * Tells what a save format cannot keep of an image's pixels and metadata texts, as the text shown
 * in the save dialog. PixelLimitsText looks at the format and pixel type and notes depth and alpha
 * limits. FormatLimitsText then adds a note about texts when the image has them and StoresTexts
 * says the format drops them.
 */
#include "viewer/logic/format_limits.h"

#include "imglib/format_id.h"

namespace {

// What the alpha check after the switch in PixelLimitsText does: None flags any alpha bits,
// UpToPremultiplied accepts them, and NotChecked skips the check.
enum class Extra { None, UpToPremultiplied, NotChecked };

const char* const kOnly8 = "Selected format supports only 8 bps";
const char* const kOnly16 = "Selected format supports only 16 bps";

// Both tests read the same masked field of the pixel type and differ only in their threshold.
bool WiderThan8(ILPixelType t) {
    return (t & 0xFF0) > 0x40;
}
bool WiderThan16(ILPixelType t) {
    return (t & 0xFF0) >= 0x70;
}

// The formats whose savers write the info's texts, whole in UTF-8 or, in
// PNG, in Latin-1 or UTF-8 as the text needs; a PFM header (float and half
// samples saved as PNM) takes no comments.
bool StoresTexts(uint32_t formatId, ILPixelType t) {
    // The codec variant bits are masked off, so every variant of a format gets the same answer.
    switch (formatId & IL_FORMAT_ROW_MASK) {
        case IL_FORMAT_JPEG:
        case IL_FORMAT_PNG:
        case IL_FORMAT_TIFF:
        case IL_FORMAT_JPEG2000:
        case IL_FORMAT_JXR:
        case IL_FORMAT_EXR:
            return true;
        case IL_FORMAT_PNM:
            // PNM stores texts only up to a masked value of 0x60; higher values get no comments.
            return (t & 0xFF0) <= 0x60;
        default:
            return false;
    }
}

} // namespace

// Only SGI and Cineon lack an option dialog; any other id, including an unknown one, answers true.
bool HasFormatOptions(uint32_t formatId) {
    const uint32_t f = formatId & IL_FORMAT_ROW_MASK;
    return f != IL_FORMAT_SGI && f != IL_FORMAT_CINEON;
}

namespace {

// What the format cannot store of the pixels.
std::string PixelLimitsText(uint32_t formatId, ILPixelType t) {
    std::string text;
    // NotChecked is the default, so JXR, TIFF, OpenEXR and any unlisted format never reach the
    // alpha message below.
    Extra extra = Extra::NotChecked;
    switch (formatId & IL_FORMAT_ROW_MASK) {
        case IL_FORMAT_BMP:
        case IL_FORMAT_PCX:
        case IL_FORMAT_JPEG:
            if (WiderThan8(t)) text = kOnly8;
            extra = Extra::None;
            break;
        case IL_FORMAT_GIF:
            if (WiderThan8(t) || ILChannelCount(t) > 1)
                text = "Selected format supports only indexed 8 bps colors";
            extra = Extra::None;
            break;
        case IL_FORMAT_PNM:
        case IL_FORMAT_RADIANCE:
        case IL_FORMAT_CINEON:
            extra = Extra::None;
            break;
        case IL_FORMAT_TGA:
        case IL_FORMAT_WEBP:
            if (WiderThan8(t)) text = kOnly8;
            extra = Extra::UpToPremultiplied;
            break;
        case IL_FORMAT_PGF:
            // This return skips both the depth check and the alpha check, so PGF reports at most
            // this one pixel limit.
            if ((t & 0xF000) != 0 && t != IL_BGRA8)
                return "Selected format supports alpha channels only with 8bps RGB";
            [[fallthrough]];
        case IL_FORMAT_PNG:
        case IL_FORMAT_JPEG2000:
        case IL_FORMAT_SGI:
            if (WiderThan16(t)) text = kOnly16;
            extra = Extra::UpToPremultiplied;
            break;
        case IL_FORMAT_JXR:
            // This needs both a gray model and alpha bits above 0x1FFF; in every other case JXR
            // reports no limit.
            if ((t & 0xF) == IL_MODEL_GRAY && (t & 0xF000) > 0x1FFF)
                return "Selected format does not support grayscale with alpha channels";
            break;
        default: // TIFF, OpenEXR
            break;
    }
    // "Up to premultiplied alpha" admits every extra channel the types have.
    if (extra == Extra::None && (t & 0xF000) != 0)
        text = text.empty() ? "Selected format does not support alpha channels"
                            : text + " and no alpha channels";
    // For example, a BMP image with alpha and a type wider than 8 gives "Selected format supports
    // only 8 bps and no alpha channels".
    return text;
}

} // namespace

std::string FormatLimitsText(uint32_t formatId, ILPixelType type, bool texts) {
    std::string text = PixelLimitsText(formatId, type);
    // When there are no texts, or the format keeps them, the pixel text is returned unchanged. A
    // GIF with texts and no pixel limit gives only the metadata sentence.
    if (!texts || StoresTexts(formatId, type)) return text;
    return text.empty() ? "Selected format does not store the metadata texts"
                        : text + "; no metadata texts";
}
