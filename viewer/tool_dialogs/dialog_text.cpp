/*
 * Draws and measures UTF-8 texts by widening them with WidenText into 128-unit buffers and passing
 * them to GDI's wide-character calls. ValueAfterName measures a name in the small interface font
 * on a window DC, then puts the previous font back, to find where a following value starts.
 */
#include "viewer/tool_dialogs/dialog_text.h"

#include "viewer/style/style.h"
#include "viewer/platform/wide_text.h"

namespace {

int WideWidth(HDC context, const WCHAR* text, int units) {
    SIZE size = {};
    GetTextExtentPoint32W(context, text, units, &size);
    return static_cast<int>(size.cx);
}

} // namespace

void DrawText8(HDC context, int x, int y, const std::string& text) {
    WCHAR wide[128];
    const int units = WidenText(text, wide);
    // A text that widens to nothing is not drawn at all.
    if (units > 0) TextOutW(context, x, y, wide, units);
}

int Text8Width(HDC context, const std::string& text) {
    WCHAR wide[128];
    return WideWidth(context, wide, WidenText(text, wide));
}

int ValueAfterName(HWND window, int x, const WCHAR* name) {
    int width = 0;
    if (const HDC dc = GetDC(window)) {
        const HGDIOBJ oldFont = SelectObject(dc, g_interfaceFonts.smallFont);
        width = WideWidth(dc, name, lstrlenW(name));
        SelectObject(dc, oldFont);
        ReleaseDC(window, dc);
    }
    // If no DC is available the name's width counts as 0, so the value starts at x plus the gap.
    return x + width + kValueGap;
}

int ValueAfterName(HWND window, int x, const std::string& name) {
    WCHAR wide[128];
    wide[WidenText(name, wide)] = 0;
    return ValueAfterName(window, x, wide);
}

void DrawValueText(HDC context, int x, int y, int width, const std::string& text) {
    const RECT box = {x, y, x + width, y + g_interfaceFonts.smallLineHeight};
    FillRect(context, &box, g_styleBrushes.Face);
    DrawText8(context, x, y, text);
}
