// The viewer's message boxes: a mark (?, i, !, x) in the kind's colour beside
// the text, one "OK" button, or "Yes" and "No" for a question. Each box is a
// simple dialog sized to its text, its buttons the custom push buttons. The
// question before a file is replaced has four answers. Long lines wrap.
#include "viewer/dialogs/message_box.h"

#include <algorithm>
#include <string>
#include <vector>

#include "viewer/controls/control_drawing.h"
#include "viewer/controls/owner_button.h"
#include "viewer/dialogs/simple_dialog.h"
#include "viewer/logic/text_wrap.h"
#include "viewer/style/style.h"
#include "viewer/platform/window_state.h"
#include "viewer/platform/window_utils.h"

namespace {

constexpr int kButtonYes = 6;
constexpr int kButtonNo = 7;
constexpr int kButtonYesToAll = 10;

// The box's state object.
struct MessageDialog {
    SimpleDialog dialog;
    const WCHAR* text = nullptr; // not owned
    std::u16string lines;        // the text broken into the lines it shows
    HWND owner = nullptr;        // the window that asks; none: the main window
    MessageBoxKind kind = BOX_INFORMATION;
    bool cancelAllowed = false;
    bool overwrite = false; // the four answers of AskOverwrite
    RECT textRect = {};
    RECT markRect = {};
};

struct Mark {
    const WCHAR* caption;
    WCHAR letter;
    COLORREF fill;
    COLORREF ink;
    int offset;
};

Mark MarkOf(MessageBoxKind kind) {
    switch (kind) {
        case BOX_CONFIRMATION:
            return {L"Vx Confirmation", L'?', 0x00C000, 0xFFFFFF, 2};
        case BOX_WARNING:
            return {L"Vx Warning", L'!', 0x00E0E0, 0x000000, 4};
        case BOX_ERROR:
            return {L"Vx Error", L'x', 0x0000FF, 0xFFFFFF, 2};
        case BOX_INFORMATION:
        default:
            return {L"Vx Information", L'i', 0xFF4040, 0xFFFFFF, 4};
    }
}

// Lines wrap at the readable width: between words, inside a word (a path)
// longer than a line. The breaks are made here, and each line is drawn at
// the advances it was measured with (DrawLines): the system's own breaking
// and drawing let a line run past the width it was measured to fit.

int32_t LineWidth(HDC dc, std::u16string_view line) {
    SIZE size = {};
    GetTextExtentPoint32W(dc, reinterpret_cast<const WCHAR*>(line.data()),
                          static_cast<int>(line.size()), &size);
    return static_cast<int32_t>(size.cx);
}

// Sizes the box to its text: 44 pixels wider (at least 160), 52 higher.
void MeasureText(MessageDialog& box, HWND window) {
    const HDC dc = GetDC(window);
    const HGDIOBJ oldFont = SelectObject(dc, g_interfaceFonts.normalFont);
    const int wrapWidth = BoxTextWrapWidth(WorkArea());
    // The text's own lines first: when they fit, they are the box's lines.
    RECT measured = {};
    DrawTextW(dc, box.text, -1, &measured, DT_CALCRECT | DT_NOPREFIX);
    box.lines = reinterpret_cast<const char16_t*>(box.text);
    if (measured.right > wrapWidth) {
        box.lines = WrapToWidth(box.lines, wrapWidth,
                                [dc](std::u16string_view piece) { return LineWidth(dc, piece); });
        TEXTMETRICW metrics = {};
        GetTextMetricsW(dc, &metrics);
        int widest = 0, count = 0;
        for (size_t at = 0; at < box.lines.size() || count == 0; ++count) {
            const size_t end = std::min(box.lines.find(u'\n', at), box.lines.size());
            std::u16string_view line(box.lines.data() + at, end - at);
            while (!line.empty() && line.back() == u' ')
                line.remove_suffix(1);
            widest = std::max(widest, LineWidth(dc, line));
            at = end + 1;
        }
        measured = {0, 0, widest, count * metrics.tmHeight};
    }
    SelectObject(dc, oldFont);
    ReleaseDC(window, dc);
    const int textWidth = measured.right - measured.left;
    box.dialog.width = textWidth < 116 ? 160 : textWidth + 44;
    box.dialog.height = (measured.bottom - measured.top) + 52;
    box.textRect = {0, 0, textWidth, measured.bottom - measured.top};
    OffsetRect(&box.textRect, 28, 10);
    box.markRect = {10, 10, 21, box.textRect.bottom + 1};
    if (box.overwrite && box.dialog.width < 250) box.dialog.width = 250;
}

void OnInitDialog(MessageDialog& box, HWND window) {
    MeasureText(box, window);
    BeginSimpleDialog(box.dialog, window);
    const int width = box.dialog.width;
    const int height = box.dialog.height;
    if (box.overwrite) {
        const int left = width / 2 - 110;
        CreatePushButton(window, kButtonYes, L"Yes", left, height - 26, 36);
        CreatePushButton(window, kButtonYesToAll, L"Yes to all", left + 42, height - 26, 72);
        CreatePushButton(window, kButtonNo, L"No", left + 120, height - 26, 36);
        CreatePushButton(window, IDCANCEL, L"Cancel", left + 162, height - 26, 58);
    } else if (box.kind == BOX_CONFIRMATION) {
        CreatePushButton(window, kButtonYes, L"Yes", width / 2 - 42, height - 26, 36);
        CreatePushButton(window, kButtonNo, L"No", width / 2 + 6, height - 26, 36);
    } else {
        SetWindowPos(GetDlgItem(window, IDOK), nullptr, width - 70, height - 26, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    EndSimpleDialogSetup(box.dialog);
}

// Each line is drawn with the advances it was measured with: the system
// places glyphs at advances of its own, which can add up to more, and a
// line that was measured to fit ran past the box's edge.
void DrawLines(HDC dc, const std::u16string& lines, int x, int y) {
    TEXTMETRICW metrics = {};
    GetTextMetricsW(dc, &metrics);
    std::vector<INT> ends, advances;
    for (size_t at = 0; at <= lines.size(); y += metrics.tmHeight) {
        const size_t end = std::min(lines.find(u'\n', at), lines.size());
        const auto* line = reinterpret_cast<const WCHAR*>(lines.data() + at);
        const int units = static_cast<int>(end - at);
        ends.assign(size_t(units) + 1, 0);
        advances.assign(size_t(units) + 1, 0);
        SIZE size = {};
        if (units > 0 && GetTextExtentExPointW(dc, line, units, 0, nullptr, ends.data(), &size)) {
            for (int i = 0; i < units; ++i)
                advances[size_t(i)] = ends[size_t(i)] - (i ? ends[size_t(i) - 1] : 0);
            ExtTextOutW(dc, x, y, 0, nullptr, line, static_cast<UINT>(units), advances.data());
        }
        at = end + 1;
    }
}

void Paint(const MessageDialog& box, HDC dc) {
    const HGDIOBJ pen = PaintSimpleDialogBackground(box.dialog, dc, true);
    const Mark mark = MarkOf(box.kind);
    const HBRUSH fill = CreateSolidBrush(mark.fill);
    FillRect(dc, &box.markRect, fill);
    DeleteObject(fill);
    FrameRect(dc, &box.markRect, g_styleBrushes.Text);
    SetBkMode(dc, TRANSPARENT);
    const HGDIOBJ oldFont = SelectObject(dc, g_interfaceFonts.boldFont);
    SetTextColor(dc, mark.ink);
    TextOutW(dc, box.markRect.left + mark.offset, box.markRect.top + 1, &mark.letter, 1);
    SelectTextStyle(dc);
    DrawLines(dc, box.lines, box.textRect.left, box.textRect.top);
    SelectObject(dc, oldFont);
    RestoreSimpleDialogPen(dc, pen);
}

// Y and N answer a question wherever the focus is: the custom buttons pass
// their keys on to the box.
void OnKeyDown(const MessageDialog& box, WPARAM key) {
    if (box.overwrite) {
        if (key == 'Y') CloseSimpleDialog(box.dialog, OVERWRITE_YES);
        if (key == 'A') CloseSimpleDialog(box.dialog, OVERWRITE_YES_TO_ALL);
        if (key == 'N') CloseSimpleDialog(box.dialog, OVERWRITE_NO);
        return;
    }
    if (box.kind == BOX_CONFIRMATION && (key == 'Y' || key == 'N'))
        CloseSimpleDialog(box.dialog, key == 'Y' ? 1 : 0);
}

void OnCommand(const MessageDialog& box, UINT id) {
    if (box.overwrite) {
        switch (id) {
            case kButtonYes:
            case IDOK:
                CloseSimpleDialog(box.dialog, OVERWRITE_YES);
                break;
            case kButtonYesToAll:
                CloseSimpleDialog(box.dialog, OVERWRITE_YES_TO_ALL);
                break;
            case kButtonNo:
                CloseSimpleDialog(box.dialog, OVERWRITE_NO);
                break;
            case IDCANCEL:
                CloseSimpleDialog(box.dialog, OVERWRITE_CANCEL);
                break;
            default:
                break;
        }
        return;
    }
    const bool question = box.kind == BOX_CONFIRMATION;
    switch (id) {
        case IDOK:
            CloseSimpleDialog(box.dialog, question ? 1 : 0);
            break;
        case kButtonYes:
        case kButtonNo:
            CloseSimpleDialog(box.dialog, id == kButtonYes ? 1 : 0);
            break;
        case IDCANCEL:
            if (!question || box.cancelAllowed) CloseSimpleDialog(box.dialog, 0);
            break;
        default:
            break;
    }
}

INT_PTR MessageDialogMessage(MessageDialog& box, HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
        case WM_INITDIALOG:
            OnInitDialog(box, dialog);
            return TRUE;
        case WM_ERASEBKGND:
            Paint(box, reinterpret_cast<HDC>(wParam));
            return TRUE;
        case WM_KEYDOWN:
            OnKeyDown(box, wParam);
            return TRUE;
        case WM_COMMAND:
            OnCommand(box, LOWORD(wParam));
            return TRUE;
        default:
            return FALSE;
    }
}

// Runs the box modally over its owner, centred on it, with busy bit 1 set;
// 0 without running it when a box is up already.
int RunMessageBox(Document& state, MessageDialog& box) {
    if (!state.busy.Set(BUSY_MESSAGE_BOX)) return 0;
    const bool question = box.kind == BOX_CONFIRMATION;
    const HWND main = state.host->OwnerWindow();
    SetupSimpleDialog(box.dialog,
                      box.overwrite ? L"Confirm file overwrite" : MarkOf(box.kind).caption, 100,
                      100, question ? -1 : 1, true, main);
    box.dialog.centred = true;
    const INT_PTR result =
        ShowSimpleDialogModal(box.dialog, box.owner ? box.owner : main,
                              DialogProcOf<MessageDialog, MessageDialogMessage>, &box);
    state.busy.Clear(BUSY_MESSAGE_BOX);
    return result > 0 ? static_cast<int>(result) : 0;
}

} // namespace

void ShowMessageBox(Document& state, MessageBoxKind kind, const WCHAR* text, HWND owner) {
    if (kind == BOX_CONFIRMATION) return;
    MessageDialog box;
    box.text = text ? text : L"";
    box.owner = owner;
    box.kind = kind;
    RunMessageBox(state, box);
}

int AskConfirmation(Document& state, const WCHAR* text, bool cancelAllowed, HWND owner) {
    MessageDialog box;
    box.text = text ? text : L"";
    box.owner = owner;
    box.kind = BOX_CONFIRMATION;
    box.cancelAllowed = cancelAllowed;
    return RunMessageBox(state, box);
}

OverwriteAnswer AskOverwrite(Document& state, const WCHAR* text, HWND owner) {
    MessageDialog box;
    box.text = text ? text : L"";
    box.owner = owner;
    box.kind = BOX_CONFIRMATION;
    box.cancelAllowed = true;
    box.overwrite = true;
    return static_cast<OverwriteAnswer>(RunMessageBox(state, box));
}
