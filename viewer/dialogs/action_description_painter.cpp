/*
 * Paints the items that DescribeAction lays out for an action; each item has a kind, a position
 * and, depending on the kind, 8-bit or wide text, a box size, a colour, a font or a menu command.
 * DescribeActionOn works in two passes. The first pass resolves each item's text with ItemText and
 * its width with ItemWidth, and pushes a column to the right wherever an earlier item on the same
 * line would run into it. The second pass draws each item by kind at its column's final x. The
 * mode-menu handle is loaded once and shared for the whole process.
 */
#include "viewer/dialogs/action_description_painter.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "viewer/actions/action_description.h"
#include "viewer/style/style.h"
#include "viewer/platform/log_font.h"
#include "viewer/platform/window_utils.h"
#include "viewer/platform/wide_text.h"

namespace {

// Widens the 8-bit text and draws it through TextOutW, so string items take the same wide path as
// the others.
void TextA(HDC context, int x, int y, const std::string& text) {
    const std::u16string wide = WidenText(text);
    TextOutW(context, x, y, reinterpret_cast<const WCHAR*>(wide.c_str()),
             static_cast<int>(wide.size()));
}

// Draws the item's wide text on one line, clipped to its own item.width by item.height box; the
// flag chooses whether the middle of a path or the end is cut, and DT_NOPREFIX keeps '&' literal.
void WideInBox(HDC context, int x, int y, const DescribeItem& item, UINT ellipsis) {
    RECT box = {x, y, x + item.width, y + item.height};
    DrawTextW(context, reinterpret_cast<const WCHAR*>(item.wide.c_str()),
              static_cast<int>(item.wide.size()), &box, DT_SINGLELINE | DT_NOPREFIX | ellipsis);
}

// The menu resource, loaded once for the process: painting asks for it
// often and it never changes.
HMENU ModeMenuTexts() {
    // A function-local static is initialised once. If LoadMenuW fails it stays null for the
    // process, and mode items then show empty text.
    static const HMENU menu = LoadMenuW(GetModuleHandleW(nullptr), L"Vx");
    return menu;
}

constexpr int kSwatchWidth = 40;
constexpr int kItemGap = 6; // between a name and a value pushed after it

// The width an item takes on its line.
int ItemWidth(HDC context, const DescribeItem& item, const std::string& text) {
    SIZE size = {};
    // Ellipsis items report their fixed box width because they are drawn clipped, and swatches
    // report a fixed 40. Text, font-label, mode and any other kind measure the 8-bit text after
    // widening it.
    switch (item.kind) {
        case DescribeKind::WideText:
            GetTextExtentPoint32W(context, reinterpret_cast<const WCHAR*>(item.wide.c_str()),
                                  static_cast<int>(item.wide.size()), &size);
            return size.cx;
        case DescribeKind::PathEllipsis:
        case DescribeKind::EndEllipsis:
            return item.width;
        case DescribeKind::Swatch:
            return kSwatchWidth;
        default: {
            const std::u16string wide = WidenText(text);
            GetTextExtentPoint32W(context, reinterpret_cast<const WCHAR*>(wide.c_str()),
                                  static_cast<int>(wide.size()), &size);
            return size.cx;
        }
    }
}

// The 8-bit text an item shows, for the kinds that show one.
std::string ItemText(HDC context, const DescribeItem& item) {
    switch (item.kind) {
        case DescribeKind::Text:
            return item.text;
        case DescribeKind::FontLabel:
            return FormatFontLabel(item.width, ToLogFont(item.font), context);
        case DescribeKind::ModeItem: {
            // The zeroed buffer leaves an empty string when there is no menu or no such command,
            // and GetMenuStringA cuts longer labels to 63 characters.
            char text[64] = {};
            if (const HMENU menu = ModeMenuTexts())
                GetMenuStringA(menu, static_cast<UINT>(item.number), text, 64, MF_BYCOMMAND);
            return text;
        }
        default:
            return {};
    }
}

} // namespace

void DescribeActionOn(HDC context, int x, int y, const Action& action, bool withName) {
    // A column of values stands where it is meant to, or a gap after the
    // widest name before it when the font draws a name past it
    // ("Oversample:"): the column moves as a whole.
    const std::vector<DescribeItem> items = DescribeAction(action, withName);
    std::vector<std::string> texts;
    std::map<int, int> lineEnds, columns;
    for (const DescribeItem& item : items) {
        texts.push_back(ItemText(context, item));
        const auto end = lineEnds.find(item.y);
        const int start = end == lineEnds.end() ? item.x : std::max(item.x, end->second + kItemGap);
        const auto column = columns.find(item.x);
        columns[item.x] = column == columns.end() ? start : std::max(column->second, start);
        lineEnds[item.y] = start + ItemWidth(context, item, texts.back());
    }
    // Items are drawn in list order at the settled column. Kinds the switch does not name are
    // measured but not drawn.
    for (size_t i = 0; i < items.size(); ++i) {
        const DescribeItem& item = items[i];
        const std::string& text = texts[i];
        const int left = x + columns[item.x], top = y + item.y;
        switch (item.kind) {
            case DescribeKind::Text:
            case DescribeKind::FontLabel:
            case DescribeKind::ModeItem:
                TextA(context, left, top, text);
                break;
            case DescribeKind::WideText:
                TextOutW(context, left, top, reinterpret_cast<const WCHAR*>(item.wide.c_str()),
                         static_cast<int>(item.wide.size()));
                break;
            case DescribeKind::PathEllipsis:
                WideInBox(context, left, top, item, DT_PATH_ELLIPSIS);
                break;
            case DescribeKind::EndEllipsis:
                WideInBox(context, left, top, item, DT_END_ELLIPSIS);
                break;
            case DescribeKind::Swatch: {
                // A 40 by 15 box is filled through a brush that is deleted at once, then framed
                // with the style's highlight brush.
                RECT box = {left, top, left + kSwatchWidth, top + 15};
                const HBRUSH brush = CreateSolidBrush(item.color.ToCOLORREF());
                FillRect(context, &box, brush);
                DeleteObject(brush);
                FrameRect(context, &box, g_styleBrushes.Highlight);
                break;
            }
        }
    }
}
