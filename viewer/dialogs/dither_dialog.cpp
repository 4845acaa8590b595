/*
 * Asks how to dither when converting to monochrome, with four radio choices preset from
 * LastMonochromeDither of the stored preference. OK stores the checked choice in the preferences
 * and returns it. Cancel leaves the preference as it was and returns that previous choice.
 * ShowDitherDialog turns any result outside 0 to 3 into 0, the first choice.
 */
#include "viewer/dialogs/dither_dialog.h"

#include "viewer/controls/owner_button.h"
#include "viewer/dialogs/option_dialog.h"
#include "viewer/logic/mode_rules.h"
#include "viewer/platform/window_utils.h"
#include "viewer/settings/preferences_file.h"

namespace {

constexpr int kFirstKind = 1210; // off, ordered, Floyd-Steinberg, halftone
constexpr int kLastKind = 1213;

class DitherDialog : public OptionDialog {
    void CreateControls(HWND window) override {
        const WCHAR* texts[] = {L"off", L"Ordered", L"Floyd-Steinberg", L"Halftone"};
        CreateRadioGroup(window, kFirstKind, texts, 4, 10, 10, 124,
                         LastMonochromeDither(g_preferences.monochromeDither));
    }
    void OnCommand(int id, int, LPARAM) override {
        SelectInGroup(dialog.window, id, kFirstKind, kLastKind);
    }
    INT_PTR Accept() override {
        const int kind = GetCheckedRadio(dialog.window, kFirstKind, kLastKind);
        // The preference keeps the choice shifted past kMonochromeDitherAsk, so a checked choice
        // of 2 is stored as kMonochromeDitherAsk + 2.
        g_preferences.monochromeDither = static_cast<uint8_t>(kMonochromeDitherAsk + kind);
        return kind;
    }
    INT_PTR CancelResult() override { return LastMonochromeDither(g_preferences.monochromeDither); }
};

} // namespace

int ShowDitherDialog(Document& state) {
    const WCHAR* caption = L"Dither to monochrome";
    const INT_PTR kind = DitherDialog().Run(state, caption, CaptionFitWidth(caption, 148), 126, 1);
    return kind >= 0 && kind <= 3 ? static_cast<int>(kind) : 0; // -1: no dialog could be made
}
