/*
 * Turns a recorded action into positioned display items collected in DescribeLines: texts at an x
 * and y, color swatches, UTF-16 texts with an ellipsis kind and a size, and mode and font items.
 * Each Describe function decodes its block with DecodeBlock but ignores the answer, so it shows
 * whatever the bytes hold, and floats become integers only through Truncate. Rows start at y 18
 * and step by 15, with labels at x 0 and values in a column whose x depends on the action type.
 * Only Invert and Swap Red/Blue read the bool, using it to drop their single line when it is true.
 */
#include "viewer/actions/action_description.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "viewer/actions/action_names.h"
#include "viewer/logic/control_values.h"
#include "viewer/actions/le_bytes.h"
#include "viewer/logic/text_utils.h"

namespace {

// The degree sign written as UTF-8, added after angle, hue and white-point numbers.
constexpr const char* kDegree = "\u00B0";

// Output longer than 159 characters is cut off by vsnprintf, which still terminates the buffer.
std::string Format(const char* format, ...) {
    char buffer[160];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return buffer;
}

// Truncation toward zero that stays defined for any float from a file.
int Truncate(double v) {
    return SaturatingTruncate(v);
}

// The UTF-16 text of a fixed field, up to its zero (or its end).
std::u16string FieldText(const uint8_t* field, size_t units) {
    std::u16string text;
    for (size_t i = 0; i < units; ++i) {
        const auto unit = static_cast<char16_t>(field[2 * i] | field[2 * i + 1] << 8);
        if (!unit) break;
        text.push_back(unit);
    }
    return text;
}

// The text on one line: each line break (CR LF, or a lone CR or LF) shows
// as a pilcrow, which the interface font has, not as a missing glyph.
std::u16string OneLine(const char16_t* text) {
    std::u16string line;
    for (const char16_t* c = text; c && *c; ++c) {
        // A CR followed by LF skips the CR so that the pair becomes one pilcrow: "a\r\nb" becomes
        // "a¶b", while "a\n\rb" becomes "a¶¶b". A null text gives an empty line.
        if (*c == u'\r' && c[1] == u'\n') ++c;
        line.push_back(*c == u'\r' || *c == u'\n' ? u'\u00B6' : *c);
    }
    return line;
}

} // namespace

void DescribeLines::Text(int x, int y, std::string text) {
    DescribeItem item;
    item.x = x;
    item.y = y;
    item.text = std::move(text);
    items.push_back(std::move(item));
}

// Stacks the labels at x 0, 15 apart, starting at y; for example, Labels(18, {"A", "B"}) places
// them at 18 and 33, the rows the value texts use.
void DescribeLines::Labels(int y, std::initializer_list<const char*> labels) {
    for (const char* label : labels) {
        Text(0, y, label);
        y += 15;
    }
}

void DescribeLines::Swatch(int x, int y, const ILColor& color) {
    DescribeItem item;
    item.kind = DescribeKind::Swatch;
    item.x = x;
    item.y = y;
    item.color = color;
    items.push_back(std::move(item));
}

void DescribeLines::Wide(DescribeKind kind, int y, std::u16string text, int width, int height) {
    DescribeItem item;
    item.kind = kind;
    item.y = y;
    item.wide = std::move(text);
    item.width = width;
    item.height = height;
    items.push_back(std::move(item));
}

// The source is read without validation, so any source that is not known shows as "Unknown".
void DescribeOpenAction(const Action& action, bool, DescribeLines& out) {
    const uint8_t* block = action.block;
    switch (GetI32(block)) {
        case OPEN_FROM_FILE:
            out.Text(0, 18, "Image File");
            // The path is shown as a wide text that ellipsizes as a path, in a box 202 wide and 16
            // high.
            out.Wide(DescribeKind::PathEllipsis, 36, FieldText(block + 4, 480), 202, 16);
            break;
        case OPEN_FROM_CLIPBOARD:
            out.Text(0, 18, "Clipboard");
            break;
        case OPEN_ACQUIRED: {
            out.Text(0, 18, "Acquired");
            const char* name = reinterpret_cast<const char*>(block + 4);
            // strnlen keeps the acquired name within its 960 bytes even when no zero is present.
            out.Text(0, 36, std::string(name, strnlen(name, 960)));
            break;
        }
        default:
            out.Text(0, 18, "Unknown");
            break;
    }
}

void DescribeModeAction(const Action& action, bool, DescribeLines& out) {
    ModeBlock b;
    DecodeBlock(action.block, &b);
    DescribeItem item;
    // The item carries the raw command id, and its text is left to whoever draws the mode item.
    item.kind = DescribeKind::ModeItem;
    item.y = 18;
    item.number = b.command;
    out.items.push_back(item);
    static const char* const kDither[] = {"dither off", "dither ordered", "dither Floyd-Steinberg",
                                          "dither halftone"};
    // The index guard keeps a dither byte above 3 from reading past the four names.
    if (b.dither < 4) out.Text(0, 36, kDither[b.dither]);
    // Any nonzero alpha mode, 1 or 2, reads as "alpha apply".
    out.Text(0, 51, b.alphaMode ? "alpha apply" : "alpha ignore");
}

void DescribeAlphaAction(const Action& action, bool, DescribeLines& out) {
    const uint8_t* block = action.block;
    AlphaBlock b;
    DecodeBlock(block, &b);
    switch (b.kind) {
        case ALPHA_ADD_MASK:
            out.Text(0, 18, "Add");
            out.Labels(36, {"Opacity:", "Border:"});
            // Adding 0.4999 instead of 0.5 rounds exact halves down: 0.756 becomes 76 %, while
            // 0.125 becomes 12 %.
            out.Text(50, 36, Format("%d%%", Truncate(b.opacity * 100 + 0.4999)));
            out.Text(50, 51, Format("%d pixel", b.border));
            break;
        case ALPHA_REMOVE:
            out.Text(0, 18,
                     b.removeAlphaMode == 2 ? "Remove and blend with background"
                                            : "Remove and ignore background");
            break;
        case ALPHA_INVERT:
            out.Text(0, 18, "Invert");
            break;
        case ALPHA_LOAD_FILE: {
            out.Text(0, 18, "Load from file");
            std::u16string path = FieldText(block + 4, 480);
            // Only the file name after the last backslash is shown, ellipsized at the end within
            // 128 units.
            const size_t slash = path.find_last_of(u'\\');
            if (slash != std::u16string::npos) path.erase(0, slash + 1);
            out.Wide(DescribeKind::EndEllipsis, 36, path, 128, 15);
            break;
        }
        default:
            break;
    }
}

void DescribeToneMapAction(const Action& action, bool, DescribeLines& out) {
    ToneMapBlock b;
    DecodeBlock(action.block, &b);
    out.Labels(18, {"Exposure:", "Black:", "Exponent:", "Chroma:", "Hue:", "Whitepoint:"});
    // The stored exposure is the square of what the slider shows, hence the square root. A value
    // that is not positive shows 0 instead of being passed to sqrt.
    const double exposure = b.exposure > 0 ? std::sqrt(b.exposure) : 0;
    out.Text(62, 18, FormatFixedPoint(exposure, 2));
    out.Text(62, 33, FormatFixedPoint(b.black, 3));
    // The exponent is shown as its reciprocal, so a stored 0.5 reads 2.00, and 0 is shown as 0
    // instead of being divided by.
    out.Text(62, 48, FormatFixedPoint(b.exponent != 0 ? 1.0 / b.exponent : 0, 2));
    // Rounded as the dialog's sliders take them: a chroma of 152 % is stored
    // as a float just below 1.52 and reads 152 % in both.
    out.Text(65, 63, Format("%d%%", Truncate(std::floor(b.chroma * 100.0 + 0.5))));
    out.Text(65, 78, Format("%d%s", Truncate(std::floor(b.hue + 0.5)), kDegree));
    // The digits are cut to five characters before the degree sign is added, so 6500 reads
    // "6500°".
    out.Text(65, 93, Format("%d", b.whitePoint).substr(0, 5) + kDegree);
}

void DescribeWriteTextAction(const Action& action, bool, DescribeLines& out) {
    WriteTextBlock b;
    DecodeBlock(action.block, &b);
    std::u16string text = OneLine(ActionText(action));
    // A text of up to 29 units is shown whole; a longer one keeps its first 28 units followed by
    // "...".
    if (text.size() > 29) text = text.substr(0, 28) + u"...";
    out.Wide(DescribeKind::WideText, 18, text, 0, 0);
    out.Labels(33, {"Font:", "Align lines:", "Orientation:", "Anchor:"});
    DescribeItem font;
    font.kind = DescribeKind::FontLabel;
    font.x = 60;
    font.y = 33;
    font.width = 140;
    font.font = b.font;
    out.items.push_back(font);
    out.Text(60, 48, AlignmentName(b.alignment));
    out.Text(60, 63, OrientationName(b.orientation));
    out.Text(60, 78, Format("%s (%i,%i)", AnchorName(b.anchor), b.anchorX, b.anchorY));
    // The size is the effect times 20, truncated: -0.15 gives -3, which shows as "Shadow:" with 3,
    // and any effect whose magnitude is below 0.05 shows "No effect".
    const int e = Truncate(b.effect * 20.0);
    if (e == 0) {
        out.Text(0, 93, "No effect");
        return;
    }
    out.Text(0, 93, e < 0 ? "Shadow:" : "Glow:");
    out.Text(
        60, 93,
        Format("%i, blur %i, offset (%i,%i)", std::abs(e), b.effectBlur, b.effectX, b.effectY));
}

void DescribeColorFilterAction(const Action& action, bool, DescribeLines& out) {
    ColorFilterBlock b;
    DecodeBlock(action.block, &b);
    out.Labels(18, {"Hue lights:", "Filter lights:", "Hue shadows:", "Filter shadows:"});
    // These values are truncated, not rounded: a hue of 29.9 reads 29°.
    out.Text(77, 18, Format("%d%s", Truncate(b.lightHue), kDegree));
    out.Text(77, 33, Format("%d%%", Truncate(b.lightStrength)));
    out.Text(77, 48, Format("%d%s", Truncate(b.shadowHue), kDegree));
    out.Text(77, 63, Format("%d%%", Truncate(b.shadowStrength)));
}

void DescribeGaussAction(const Action& action, bool, DescribeLines& out) {
    GaussBlock b;
    DecodeBlock(action.block, &b);
    out.Labels(18, {"Operation:", "Filter:", "Radius:", "Gain:"});
    out.Text(62, 18, GaussOperationName(b.operation));
    // The amount is shown as a rounded percentage, and the gain with two decimals.
    out.Text(62, 33, Format("%d%%", Truncate(std::floor(b.amount * 100.0 + 0.5))));
    out.Text(62, 48, Format("%d", b.radius));
    out.Text(59, 63, Format("%.2f", static_cast<double>(b.gain)));
}

void DescribeMarginsAction(const Action& action, bool, DescribeLines& out) {
    const uint8_t* block = action.block;
    ExpandBlock b;
    // Crop and Expand share this function. Only the margins are decoded, and the color is read at
    // offset 16 only for Expand, because a Crop block is just 16 bytes long.
    DecodeBlock(block, &b.margins);
    out.Labels(18, {"Left border:", "Right border:", "Top border:", "Bottom border:"});
    const int32_t values[] = {b.margins.left, b.margins.right, b.margins.top, b.margins.bottom};
    for (int i = 0; i < 4; ++i)
        out.Text(75, 18 + 15 * i, Format("%d", values[i]));
    if (action.type == ACTION_EXPAND) {
        out.Text(0, 78, "Border color");
        out.Swatch(75, 78, DecodeColor(block + 16));
    }
}

void DescribeShiftAction(const Action& action, bool, DescribeLines& out) {
    const uint8_t* block = action.block;
    out.Labels(18, {"horizontal:", "vertical:"});
    // The offsets are read straight from the block, without decoding.
    out.Text(72, 18, Format("%d", GetI32(block)));
    out.Text(72, 33, Format("%d", GetI32(block + 4)));
}

void DescribeRotateAction(const Action& action, bool, DescribeLines& out) {
    out.Text(0, 18, "clockwise:");
    out.Text(65, 18, Format("%d%s", GetI32(action.block), kDegree));
}

void DescribeMirrorAction(const Action& action, bool, DescribeLines& out) {
    // Any nonzero direction reads "left/right", matching the Mirror commands' 1.
    out.Text(0, 18, GetI32(action.block) ? "left/right" : "up/down");
}

void DescribeResampleAction(const Action& action, bool, DescribeLines& out) {
    ResampleBlock b;
    DecodeBlock(action.block, &b);
    out.Labels(18, {"Width:", "Height:", "Filter:"});
    out.Text(60, 18, Format("%d", b.width));
    out.Text(60, 33, Format("%d", b.height));
    out.Text(60, 48, ResampleFilterName(b.filter));
}

void DescribeInvertAction(const Action&, bool withName, DescribeLines& out) {
    if (!withName) out.Text(0, 18, "Invert image colors");
}

void DescribeSwapRedBlueAction(const Action&, bool withName, DescribeLines& out) {
    if (!withName) out.Text(0, 18, "Swap red/blue color channels");
}

void DescribeAffineAction(const Action& action, bool, DescribeLines& out) {
    ILAffineParams b;
    DecodeBlock(action.block, &b);
    out.Labels(18, {"Rotate:", "Scale:", "Translate:", "Oversample:", "Border color"});
    out.Text(65, 18, Format("%1.1f%s", b.angle, kDegree));
    // Only the horizontal scale is shown.
    out.Text(65, 33, Format("%1.1f%%", b.scaleX * 100));
    out.Text(65, 48, Format("X: %1.3f  Y:%1.3f", b.shiftX, b.shiftY));
    out.Text(65, 63, Format("%ix%i", b.oversampling, b.oversampling));
    out.Swatch(65, 78, b.background);
}

void DescribePerspectiveAction(const Action& action, bool, DescribeLines& out) {
    ILPerspectiveParams b;
    DecodeBlock(action.block, &b);
    const double* c = b.corners;
    out.Text(0, 18, "Selection:");
    out.Labels(48, {"Scale:", "Mapping:", "Oversample:", "Border color"});
    // The eight corner fractions are shown as four points, two per row.
    out.Text(65, 18, Format("(%1.3f, %1.3f), (%1.3f, %1.3f)", c[0], c[1], c[2], c[3]));
    out.Text(65, 33, Format("(%1.3f, %1.3f), (%1.3f, %1.3f)", c[4], c[5], c[6], c[7]));
    out.Text(65, 48, Format("X: %1.1f%%  Y: %1.1f%%", b.scaleX * 100, b.scaleY * 100));
    out.Text(65, 63, MappingName(b.mapping));
    out.Text(65, 78, Format("%ix%i", b.oversampling, b.oversampling));
    out.Swatch(65, 93, b.background);
}

void DescribeProjectionAction(const Action& action, bool, DescribeLines& out) {
    ILProjectionParams b;
    DecodeBlock(action.block, &b);
    out.Labels(18, {"SP:", "DP:", "Oversample:", "Border color"});
    // SP and DP are short labels, so their values start at x 19 instead of in the wider value
    // column.
    out.Text(19, 18, ProjectionName(b.sourceProjection));
    out.Text(19, 33, ProjectionName(b.targetProjection));
    out.Text(60, 48, Format("%ix%i", b.oversampling, b.oversampling));
    out.Swatch(65, 63, b.background);
}
