// What describing an action draws: its text lines and colour swatches with
// their offsets from the top-left point, worked out apart from the device
// context that draws them (the Actions window and the named-action dialog).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "imglib/color.h"
#include "viewer/actions/action_blocks.h"
#include "viewer/actions/action_list.h"

enum class DescribeKind {
    Text,         // `text` (8-bit) at (x, y)
    WideText,     // `wide` at (x, y)
    PathEllipsis, // `wide` into the width x height box, shortened in the middle
    EndEllipsis,  // `wide` into the box, shortened at its end
    FontLabel,    // the font's label fitted into `width` pixels
    ModeItem,     // the Mode menu's text of command `number`
    Swatch,       // a 40 x 15 box of `color`
};

struct DescribeItem {
    DescribeKind kind = DescribeKind::Text;
    int x = 0, y = 0;
    std::string text;
    std::u16string wide;
    int width = 0, height = 0;
    int32_t number = 0;
    ILColor color;
    ActionLogFont font;
};

// The type's name at (0, 0) when asked for, then its parameter lines. Read
// from the table of kinds (action_kinds.cpp).
std::vector<DescribeItem> DescribeAction(const Action& action, bool withName);

// The items of one description as the table's describers add them.
class DescribeLines {
public:
    std::vector<DescribeItem> items;

    void Text(int x, int y, std::string text);
    // Labels at x = 0 from `y`, 15 apart.
    void Labels(int y, std::initializer_list<const char*> labels);
    void Swatch(int x, int y, const ILColor& color);
    void Wide(DescribeKind kind, int y, std::u16string text, int width, int height);
};

// The describers in the table of kinds, one a type (Crop and Expand share
// one), each for an action with a block.
void DescribeOpenAction(const Action& action, bool withName, DescribeLines& out);
void DescribeModeAction(const Action& action, bool withName, DescribeLines& out);
void DescribeAlphaAction(const Action& action, bool withName, DescribeLines& out);
void DescribeToneMapAction(const Action& action, bool withName, DescribeLines& out);
void DescribeColorFilterAction(const Action& action, bool withName, DescribeLines& out);
void DescribeGaussAction(const Action& action, bool withName, DescribeLines& out);
void DescribeMarginsAction(const Action& action, bool withName, DescribeLines& out);
void DescribeShiftAction(const Action& action, bool withName, DescribeLines& out);
void DescribeRotateAction(const Action& action, bool withName, DescribeLines& out);
void DescribeMirrorAction(const Action& action, bool withName, DescribeLines& out);
void DescribeResampleAction(const Action& action, bool withName, DescribeLines& out);
// Invert and Swap red/blue say what they do only in place of the name.
void DescribeInvertAction(const Action& action, bool withName, DescribeLines& out);
void DescribeSwapRedBlueAction(const Action& action, bool withName, DescribeLines& out);
void DescribeWriteTextAction(const Action& action, bool withName, DescribeLines& out);
void DescribeAffineAction(const Action& action, bool withName, DescribeLines& out);
void DescribePerspectiveAction(const Action& action, bool withName, DescribeLines& out);
void DescribeProjectionAction(const Action& action, bool withName, DescribeLines& out);
