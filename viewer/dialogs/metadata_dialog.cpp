/*
 * Edits the picture's text entries in a modal option dialog. Each edit opens with its entry's
 * UTF-8 text widened. On OK every field is stored back into the document's info, and then the view
 * host is told. Cancel leaves the info as it was.
 */
#include "viewer/dialogs/metadata_dialog.h"

#include <string>

#include "viewer/controls/label.h"
#include "viewer/dialogs/option_dialog.h"
#include "viewer/logic/text_utils.h"
#include "viewer/platform/wide_text.h"

namespace {

constexpr int kWidth = 320;
// EM_LIMITTEXT caps each edit at kTextUnits - 1, so whatever is typed fits the buffer StoreTexts
// reads into whole.
constexpr int kTextUnits = 1680; // 1679 characters and the terminator

struct Field {
    int id;
    const WCHAR* label;
    ILTextKey key;
    int lines;
};
// The order here is the top-to-bottom layout and tab order, not the id order.
const Field kFields[] = {
    {10205, L"Title", IL_TEXT_TITLE, 1},
    {10206, L"Author / Artist", IL_TEXT_AUTHOR, 1},
    {10208, L"Creation time", IL_TEXT_CREATION_TIME, 1},
    {10207, L"Description", IL_TEXT_DESCRIPTION, 4},
    {10200, L"Copyright", IL_TEXT_COPYRIGHT, 1},
};

// Read as typed, in UTF-16, into the info's UTF-8: no code page stands
// between the user's text and the file. Blank-only texts remove their key.
void StoreTexts(HWND window, ILInfo& info) {
    for (const Field& field : kFields) {
        WCHAR text[kTextUnits] = {};
        GetDlgItemTextW(window, field.id, text, kTextUnits);
        std::string value = NarrowText(text);
        TrimBlanks(value);
        ILSetText(&info.texts, field.key, value.size(), value.c_str());
    }
}

class MetadataDialog : public OptionDialog {
    void CreateControls(HWND window) override {
        int y = 10;
        for (const Field& field : kFields) {
            CreateLabel(window, 0, field.label, 10, y + 3, 100, 1);
            const DWORD style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL |
                                (field.lines > 1 ? ES_MULTILINE | ES_AUTOVSCROLL | WS_VSCROLL : 0);
            const HWND edit = CreateWindowExW(
                0, L"EDIT", L"", style, 110, y, kWidth - 120, 20 * field.lines, window,
                reinterpret_cast<HMENU>(static_cast<INT_PTR>(field.id)), nullptr, nullptr);
            SendMessageW(edit, EM_LIMITTEXT, kTextUnits - 1, 0);
            const char* text = ILFindText(&state->info.texts, field.key);
            SetWindowTextW(edit,
                           reinterpret_cast<const WCHAR*>(WidenText(text ? text : "").c_str()));
            // Each row is 20 pixels per line plus 8: four single-line rows (28 each) and the
            // four-line description (88) start at 10 and end at 210, inside the height of 214.
            y += 20 * field.lines + 8;
        }
    }
    INT_PTR Accept() override {
        // The texts are stored before InfoTextsChanged, so the host already reads the new ones.
        StoreTexts(dialog.window, state->info);
        state->viewHost->InfoTextsChanged();
        return IDOK;
    }
    INT_PTR CancelResult() override { return IDCANCEL; }
};

} // namespace

void ShowMetadataDialog(Document& state, HWND owner) {
    MetadataDialog().Run(state, L"Metadata", kWidth, 214 + kButtonBarHeight, 2, owner);
}
