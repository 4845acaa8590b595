/*
 * Implements the Write Text tool. The user edits the text, font, colour, line alignment,
 * orientation, one of nine anchors with pixel offsets, and an effect with blur and offset, while a
 * window cut from the unedited image shows the text rendered on it. settings_ and text_ hold the
 * live state: each control handler writes into them and calls RenderPreview, which renders through
 * preview_, invalidates only the preview's rectangle and enables Preview/Apply while the text is
 * non-empty. RunSettings snapshots settings_ and Block() for the worker; Execute writes the text
 * onto a copy of the source; RecordAction stores the settings as preferences and pushes the block
 * onto the history. settingsLock keeps handlers quiet while UpdateControls or OpenAction write
 * controls.
 */
#include "viewer/tool_dialogs/write_text_dialog.h"

#include <cstring>
#include <string>

#include "resources/commands.h"
#include "viewer/actions/action_apply.h"
#include "viewer/actions/history_push.h"
#include "viewer/controls/control_base.h"
#include "viewer/controls/label.h"
#include "viewer/controls/list_box.h"
#include "viewer/controls/owner_button.h"
#include "viewer/controls/spin_field.h"
#include "viewer/dialogs/color_chooser.h"
#include "viewer/dialogs/font_dialog.h"
#include "viewer/dialogs/library_messages.h"
#include "viewer/logic/menu_rules.h"
#include "viewer/logic/tool_ranges.h"
#include "viewer/platform/display_bitmap.h"
#include "viewer/platform/log_font.h"
#include "viewer/platform/wide_text.h"
#include "viewer/platform/window_utils.h"
#include "viewer/settings/preferences_file.h"
#include "viewer/style/style.h"
#include "viewer/tool_dialogs/paint_text.h"
#include "viewer/tool_dialogs/tool_dialog.h"
#include "viewer/tool_settings/write_text_preview.h"
#include "viewer/tool_settings/write_text_settings.h"

// The edit's notifications when the user switches its reading order
// (Ctrl+Shift on the left or right).
#ifndef EN_ALIGN_LTR_EC
#define EN_ALIGN_LTR_EC 0x0700
#define EN_ALIGN_RTL_EC 0x0701
#endif

namespace {

// The dialog's own ids, kept clear of 1, 2, 1101 and 1102, which the framework's buttons use.
enum WriteTextControl : int {
    kTextField = 1010,
    kAnchorLabel = 1011,
    kFontLabel = 1012,
    kEffectLabel = 1013,
    kFirstAlignRadio = 1020, // left, center, right
    kLastAlignRadio = 1022,
    kFirstOrientationRadio = 1025, // normal, 90, 180, 270 clockwise
    kLastOrientationRadio = 1028,
    kFirstAnchorButton = 1030, // + row x 3 + column
    kLastAnchorButton = 1038,
    kOffsetXField = 1040,
    kOffsetYField = 1041,
    kEffectField = 1045,
    kBlurField = 1046,
    kEffectXField = 1047,
    kEffectYField = 1048,
    kFontButton = 1050,
    kColorButton = 1051,
};

// The area right of the controls that PaintPreview fills with Highlight. It reaches the dialog's
// full width of 662, as passed in ShowWriteTextDialog.
constexpr RECT kPreviewFrame = {258, 0, 662, 344};
constexpr int kFontLabelWidth = 120;
constexpr int kOffsetGroupX = 140; // "Anchor offset:" with its fields

// Indexed by anchor 0..8 in row-major order, as the anchor buttons are. For example, row 2, column
// 1 is button id 1030 + 2*3 + 1 = 1037, anchor 7, "bottom-center".
const WCHAR* const kAnchorNames[9] = {L"top-left",    L"top-center",    L"top-right",
                                      L"middle-left", L"middle-center", L"middle-right",
                                      L"bottom-left", L"bottom-center", L"bottom-right"};

// Grey images force the text colour to grey through MakeGray in the constructor, OpenAction and
// UpdateControls.
bool IsGrey(const ILImage& image) {
    return ILPixelModel(image.type) == IL_MODEL_GRAY;
}

class WriteTextDialog final : public ToolDialog {
public:
    // The order matters. The preview window is placed at the anchor before CopyCurrentImage.
    // RenderPreview renders from `unedited`, so it can only run after the copy and after the DIB
    // exists.
    WriteTextDialog(ToolDialogHost& host, const Action* action) : ToolDialog(host) {
        statusText = "";
        const ILImage& image = document().image;
        // A failed Init returns with ready still false, so OpenToolDialog refuses the dialog and
        // ShowWriteTextDialog reports the failure.
        if (!preview_.Init(image)) return;
        WriteTextBlock stored;
        // A stored action counts only when its type is ACTION_WRITE_TEXT and its block decodes;
        // otherwise the remembered preferences are used, clamped.
        if (action && action->type == ACTION_WRITE_TEXT && DecodeBlock(action->block, &stored)) {
            settings_ = WriteTextFromStored(stored);
            if (const char16_t* text = ActionText(*action)) text_ = text;
        } else {
            settings_ = g_preferences.writeTextSettings;
            ClampWriteText(settings_);
        }
        if (IsGrey(image)) settings_.textColor.MakeGray();
        preview_.Place(settings_.anchor);
        CopyCurrentImage();
        const ILImage& window = preview_.Pixels();
        // ready depends only on creating the 24-bit DIB over the preview window's pixels.
        ready = textDib_.Create(window.width, window.height, 24, window.data);
        // No window exists yet, so RenderPreview only renders and returns before invalidating.
        if (ready) RenderPreview();
    }

private:
    void CreateControls(HWND window) override {
        const HWND edit = CreateMultiLineEdit(window, kTextField, 1, 1, 257, 92, false);
        // std::u16string and WCHAR are both 16-bit UTF-16 on Windows, so the cast passes the text
        // unchanged.
        SetWindowTextW(edit, reinterpret_cast<const WCHAR*>(text_.c_str()));
        CreatePushButton(window, kFontButton, L"Font...", 10, 102, 42);
        CreateColorButton(window, kColorButton, L"Color...", 178, 102, 68,
                          settings_.textColor.ToCOLORREF());
        // Left empty here; ShowFontLabel fills it from UpdateControls.
        CreateLabel(window, kFontLabel, L"", 56, 104, kFontLabelWidth, 0);
        const WCHAR* aligns[] = {L"left", L"center", L"right"};
        for (int i = 0; i < 3; ++i)
            CreateRadioButton(window, kFirstAlignRadio + i, aligns[i], 10, 151 + 16 * i, 60, false);
        const WCHAR* orientations[] = {L"normal", L"90\u00b0 clockwise", L"180\u00b0",
                                       L"270\u00b0 clockwise"};
        for (int i = 0; i < 4; ++i)
            CreateRadioButton(window, kFirstOrientationRadio + i, orientations[i], 132,
                              151 + 16 * i, ChoiceWidth(window, orientations[i]), false);
        // A 3x3 grid with a 16-pixel pitch. For example, i = 5 is column 2, row 1, at x 42, y 256.
        for (int i = 0; i < 9; ++i)
            CreateSquareButton(window, kFirstAnchorButton + i, 10 + 16 * (i % 3),
                               240 + 16 * (i / 3), false);
        // The anchor's name runs up to the offset group, which stands a
        // little right of the column for the longest names ("bottom-center").
        CreateLabel(window, kAnchorLabel, L"", 54, 223, kOffsetGroupX - 4 - 54, 0);
        CreateSpinField(window, kOffsetXField, kOffsetGroupX + 10, 240, 62,
                        kTextOffsetRange.minimum, kTextOffsetRange.maximum, 0);
        CreateSpinField(window, kOffsetYField, kOffsetGroupX + 10, 264, 62,
                        kTextOffsetRange.minimum, kTextOffsetRange.maximum, 0);
        CreateSpinField(window, kEffectField, 10, 314, 44, kTextEffectRange.minimum,
                        kTextEffectRange.maximum, 0);
        CreateSpinField(window, kBlurField, 80, 314, 36, kTextBlurRange.minimum,
                        kTextBlurRange.maximum, 0);
        CreateSpinField(window, kEffectXField, 142, 314, 36, kTextEffectOffsetRange.minimum,
                        kTextEffectOffsetRange.maximum, 0);
        CreateSpinField(window, kEffectYField, 198, 314, 36, kTextEffectOffsetRange.minimum,
                        kTextEffectOffsetRange.maximum, 0);
        CreateLabel(window, kEffectLabel, L"", 10, 297, 60, 0);
        // Fills every control from settings_ under settingsLock, then places the preview window at
        // the anchor.
        UpdateControls();
    }
    // An empty text writes nothing, so Preview and Apply stay disabled until text is typed.
    void OnSettingsChanged() override { EnableApplyPreview(!text_.empty()); }
    void PaintLabels(HDC context) override {
        // The line sits above the effect row, whose labels start at y 297.
        DrawSeparator(context, 292);
        const struct {
            int x, y;
            const WCHAR* text;
        } labels[] = {{10, 132, L"Align lines:"},
                      {132, 132, L"Orientation:"},
                      {10, 223, L"Anchor:"},
                      {kOffsetGroupX, 223, L"Anchor offset:"},
                      {kOffsetGroupX, 241, L"x"},
                      {kOffsetGroupX, 265, L"y"},
                      {kOffsetGroupX + 77, 241, L"pixel"},
                      {kOffsetGroupX + 77, 265, L"pixel"},
                      {80, 297, L"Blur:"},
                      {132, 297, L"Effect offset:"},
                      {132, 315, L"x"},
                      {188, 315, L"y"}};
        for (const auto& l : labels) PaintText(context, l.x, l.y, l.text);
        PaintPreview(context);
    }
    // The frame around the preview in the Highlight colour, the preview
    // inside it.
    void PaintPreview(HDC context) {
        const WriteTextWindow& w = preview_.Geometry();
        const int saved = SaveDC(context);
        // The preview's own rectangle is clipped out, so the fill covers only the frame around it.
        // RestoreDC drops the clip before the DIB is drawn.
        ExcludeClipRect(context, w.x, w.y, w.x + w.width, w.y + w.height);
        FillRect(context, &kPreviewFrame, g_styleBrushes.Highlight);
        RestoreDC(context, saved);
        textDib_.Draw(context, w.x, w.y);
    }
    void Reset() override {
        // Only the settings return to defaults; text_ and the edit keep the typed text.
        WriteTextReset(&settings_);
        UpdateControls();
    }
    void OpenAction() override {
        Action chosen;
        WriteTextBlock stored;
        // A cancelled choice or a block that does not decode leaves everything unchanged.
        if (!host().OpenNamedAction(window(), ACTION_WRITE_TEXT, &chosen) ||
            !DecodeBlock(chosen.block, &stored))
            return;
        settings_ = WriteTextFromStored(stored);
        if (IsGrey(document().image)) settings_.textColor.MakeGray();
        // The lock makes the ReadText below, and the edit's change notification, store the text
        // without rendering. UpdateControls then renders once, after the lock is cleared.
        settingsLock = true;
        const char16_t* text = ActionText(chosen);
        // A stored action without text clears the edit.
        SetWindowTextW(Control(kTextField), reinterpret_cast<const WCHAR*>(text ? text : u""));
        ReadText();
        settingsLock = false;
        UpdateControls();
    }
    void SaveAction() override {
        Action action;
        // The text goes in through Block; nothing is offered for saving when MakeAction fails.
        if (MakeAction(ACTION_WRITE_TEXT, Block(), &action))
            host().SaveNamedAction(window(), action);
    }
    // The run's snapshot: `settings` for the preferences, `block`, text included, for Execute and
    // the history.
    struct Settings {
        WriteTextSettings settings;
        WriteTextBlock block; // with the text
    };
    // Taken as the run starts, so edits made during the run reach neither Execute nor the recorded
    // action.
    std::any RunSettings() const override { return Settings{settings_, Block()}; }
    ILResult Execute(ToolRun& run) override {
        const WriteTextBlock& b = SettingsOf<Settings>(run).block;
        // run.result starts empty; it becomes a full copy of the source and the text is written
        // into it in place. A failed copy returns its library result at once.
        const ILResult copied = ILAssignImage(&run.result, run.source);
        if (copied != IL_OK) return copied;
        const WriteTextParams params = WriteTextParamsOf(b);
        return ILWriteText(run.handle, &run.result, &params, b.text.c_str());
    }
    // The settings of the last apply, all but the text, are remembered.
    bool RecordAction(const ToolRun& run, ActionList& history) override {
        const Settings& s = SettingsOf<Settings>(run);
        g_preferences.writeTextSettings = s.settings;
        return PushHistoryWriteText(history, s.block);
    }
    INT_PTR OnCommand(WORD id, WORD code, LPARAM) override {
        switch (id) {
            case kTextField:
                // EN_CHANGE is handled even under settingsLock; ReadText itself skips rendering
                // while locked.
                if (code == EN_CHANGE) {
                    ReadText();
                } else if (code == EN_ALIGN_LTR_EC || code == EN_ALIGN_RTL_EC) {
                    // A reading-order switch in the edit changes only the alignment value, through
                    // WriteTextReadingOrder, and re-renders.
                    settings_.alignment =
                        WriteTextReadingOrder(settings_.alignment, code == EN_ALIGN_RTL_EC);
                    RenderPreview();
                }
                return 1;
            case kFontButton: {
                // The font dialog edits a LOGFONTA copy; settings_ changes only when the dialog is
                // accepted.
                LOGFONTA font = ToLogFont(settings_.font);
                if (ShowFontDialog(document(), font)) {
                    settings_.font = FromLogFont<FontRecord>(font);
                    // A large point size on a screen of many dots an inch
                    // can pass the height a recorded action may replay.
                    ClampWriteText(settings_);
                    ShowFontLabel();
                    RenderPreview();
                }
                return 1;
            }
            case kColorButton: {
                const ILImage& image = document().image;
                // IL_EXTRA_ALPHA is added to the image type so the chooser offers alpha. The
                // chooser writes settings_.textColor directly.
                if (ShowColorChooser(document(), window(), L"Text Color",
                                     image.type | IL_EXTRA_ALPHA, settings_.textColor,
                                     image.palette)) {
                    SetColorButtonColor(Control(kColorButton), settings_.textColor.ToCOLORREF());
                    RenderPreview();
                }
                return 1;
            }
            case kOffsetXField:
            case kOffsetYField:
                // Notifications caused by UpdateControls' SetSpinValue arrive under the lock; they
                // are consumed but ignored.
                if (!settingsLock) {
                    (id == kOffsetXField ? settings_.offsetX : settings_.offsetY) =
                        GetSpinValue(Control(id));
                    RenderPreview();
                }
                return 1;
            case kEffectField:
            case kBlurField:
            case kEffectXField:
            case kEffectYField:
                // One handler for all four fields: ReadEffect rereads them all, whichever changed.
                if (!settingsLock) ReadEffect();
                return 1;
            default:
                break;
        }
        // The radio ranges are checked after the switch. For example, id 1021 is index 1 (center)
        // for WriteTextAlignment; UpdateControls selects the radio from the low two bits of the
        // alignment.
        if (id >= kFirstAlignRadio && id <= kLastAlignRadio) {
            SelectRadio(window(), kFirstAlignRadio, kLastAlignRadio, id);
            settings_.alignment = WriteTextAlignment(settings_.alignment, id - kFirstAlignRadio);
            RenderPreview();
            return 1;
        }
        if (id >= kFirstOrientationRadio && id <= kLastOrientationRadio) {
            SelectRadio(window(), kFirstOrientationRadio, kLastOrientationRadio, id);
            // For example, id 1027 gives orientation 2, 180°.
            settings_.orientation = static_cast<uint8_t>(id - kFirstOrientationRadio);
            RenderPreview();
            return 1;
        }
        if (id >= kFirstAnchorButton && id <= kLastAnchorButton) {
            SelectRadio(window(), kFirstAnchorButton, kLastAnchorButton, id);
            settings_.anchor = static_cast<uint8_t>(id - kFirstAnchorButton);
            SetLabelText(Control(kAnchorLabel), kAnchorNames[settings_.anchor]);
            // The anchor moves the preview window, so Reposition places it again before rendering.
            Reposition();
            return 1;
        }
        // Zero leaves every other id to the framework.
        return 0;
    }

    // The packed settings plus the current text, used alike for preview, run, save and history.
    WriteTextBlock Block() const {
        WriteTextBlock b = WriteTextBlockOf(settings_);
        b.text = text_;
        return b;
    }
    // The window follows the anchor; the preview is drawn again.
    void Reposition() {
        // The window's geometry follows the anchor, so it is placed before rendering. While
        // locked, rendering is left to the caller; the constructor has already rendered.
        preview_.Place(settings_.anchor);
        if (!settingsLock) RenderPreview();
    }
    // The window out of the unedited image with the text on it; only the
    // preview is painted again.
    void RenderPreview() {
        // Params come from Block, the same conversion Execute uses, so preview and result agree.
        const WriteTextParams params = WriteTextParamsOf(Block());
        // Rendering from `unedited` rather than the current image keeps a shown preview result
        // from receiving the text twice.
        preview_.Render(document().handle, unedited, params, text_.c_str());
        // Called from the constructor before the window exists: render only.
        if (!window()) return;
        const WriteTextWindow& w = preview_.Geometry();
        const RECT area = {w.x, w.y, w.x + w.width, w.y + w.height};
        // FALSE skips erasing, since the DIB covers the whole rectangle.
        InvalidateRect(window(), &area, FALSE);
        // Every render re-evaluates the Preview/Apply enablement from the text.
        OnSettingsChanged();
    }
    void ReadText() {
        const HWND edit = Control(kTextField);
        const int length = GetWindowTextLengthW(edit);
        // One extra character for the terminator GetWindowTextW writes. For example, length 5
        // makes a buffer of 6, read returns 5 and the string is resized to 5. A read of 0 or less
        // leaves it empty.
        std::u16string text(static_cast<size_t>(length) + 1, u'\0');
        const int read = GetWindowTextW(edit, reinterpret_cast<WCHAR*>(text.data()), length + 1);
        text.resize(static_cast<size_t>(read > 0 ? read : 0));
        text_ = std::move(text);
        if (!settingsLock) RenderPreview();
    }
    // Reads all four effect fields together; static_cast narrows each to the settings' field type.
    void ReadEffect() {
        const int32_t effect = GetSpinValue(Control(kEffectField));
        // WriteTextEffectFromField maps the field value to the effect, the counterpart of
        // WriteTextEffectField in UpdateControls.
        settings_.effect = WriteTextEffectFromField(effect);
        settings_.blur = static_cast<uint8_t>(GetSpinValue(Control(kBlurField)));
        settings_.effectX = static_cast<int8_t>(GetSpinValue(Control(kEffectXField)));
        settings_.effectY = static_cast<int8_t>(GetSpinValue(Control(kEffectYField)));
        ShowEffectLabel(effect);
        RenderPreview();
    }
    void ShowFontLabel() {
        // The label is measured with the small interface font selected, within kFontLabelWidth.
        const HDC context = GetDC(window());
        SelectObject(context, g_interfaceFonts.smallFont);
        const std::string label =
            FormatFontLabel(kFontLabelWidth, ToLogFont(settings_.font), context);
        ReleaseDC(window(), context);
        WCHAR wide[64]; // the face name of a LOGFONTA: the ANSI code page
        // A length of -1 converts through the terminator, so `wide` ends terminated.
        MultiByteToWideChar(CP_ACP, 0, label.c_str(), -1, wide, 64);
        SetLabelText(Control(kFontLabel), wide);
    }
    void ShowEffectLabel(int32_t field) {
        const char* label = WriteTextEffectLabel(field);
        WCHAR wide[16];
        WidenText(label, wide);
        SetLabelText(Control(kEffectLabel), wide);
    }
    // Every control from the settings, then the window at the anchor.
    void UpdateControls() {
        // The caller's lock is restored afterwards, so Reposition renders only when the caller was
        // not locked.
        const bool locked = settingsLock;
        settingsLock = true;
        ShowFontLabel();
        // Repeated here so that Reset and OpenAction also keep a grey image's text colour grey.
        if (IsGrey(document().image)) settings_.textColor.MakeGray();
        SetColorButtonColor(Control(kColorButton), settings_.textColor.ToCOLORREF());
        // The low two bits of the alignment select the radio.
        SelectRadio(window(), kFirstAlignRadio, kLastAlignRadio,
                    kFirstAlignRadio + (settings_.alignment & 3));
        SelectRadio(window(), kFirstOrientationRadio, kLastOrientationRadio,
                    kFirstOrientationRadio + settings_.orientation);
        SelectRadio(window(), kFirstAnchorButton, kLastAnchorButton,
                    kFirstAnchorButton + settings_.anchor);
        SetLabelText(Control(kAnchorLabel), kAnchorNames[settings_.anchor]);
        SetSpinValue(Control(kOffsetXField), settings_.offsetX);
        SetSpinValue(Control(kOffsetYField), settings_.offsetY);
        const int32_t effect = WriteTextEffectField(settings_.effect);
        SetSpinValue(Control(kEffectField), effect);
        SetSpinValue(Control(kBlurField), settings_.blur);
        SetSpinValue(Control(kEffectXField), settings_.effectX);
        SetSpinValue(Control(kEffectYField), settings_.effectY);
        ShowEffectLabel(effect);
        settingsLock = locked;
        Reposition();
    }
    // The live settings, changed by every control handler and read by Block and RunSettings.
    WriteTextSettings settings_{};
    // The edit's UTF-16 text, kept apart from settings_ and added back by Block.
    std::u16string text_;
    // The window of the unedited image on which the preview is rendered.
    WriteTextPreview preview_;
    // The 24-bit DIB created over the preview window's pixels, drawn by PaintPreview.
    DibBuffer textDib_;
};

} // namespace

void ShowWriteTextDialog(ToolDialogHost& host, const Action* action) {
    const ILImage& image = host.EditedDocument().image;
    // Nothing opens without pixels, or when ToolDialogTakes refuses this image's type and bit
    // depth for Write Text.
    if (!image.data || !ToolDialogTakes(CMD_WRITE_TEXT, image.type, image.bits)) return;
    // Every refusal by OpenToolDialog is reported, including a dialog whose constructor left ready
    // false.
    if (!OpenToolDialog(std::make_unique<WriteTextDialog>(host, action), L"Write Text", 662, 376))
        ReportOperationFailure(host.EditedDocument());
}
