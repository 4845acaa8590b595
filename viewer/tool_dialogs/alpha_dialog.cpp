/*
 * Adds an alpha channel to the current image, set by an opacity in percent, a border width in
 * pixels and a rectangular or circular shape. The spin fields and radio buttons write settings_.
 * RunSettings hands a copy of it to the tool run, whose Execute calls ILAddAlphaPreview for both
 * the preview and the applied result, and RecordAction pushes the same settings onto the history.
 * Saved and opened actions carry the settings as an encoded AlphaBlock. The border never exceeds
 * maxBorder_, worked out once from the image size.
 */
#include "viewer/tool_dialogs/alpha_dialog.h"

#include <algorithm>
#include <memory>

#include "imglib/ops/alpha.h"
#include "viewer/actions/history_push.h"
#include "viewer/controls/control_base.h"
#include "viewer/controls/control_drawing.h"
#include "viewer/controls/owner_button.h"
#include "viewer/controls/spin_field.h"
#include "viewer/dialogs/library_messages.h"
#include "viewer/tool_dialogs/tool_dialog.h"
#include "viewer/tool_settings/alpha_settings.h"

namespace {

enum : int {
    kOpacityField = 1010,
    kBorderField = 1011,
    kRectangular = 1020,
    kCircular = 1021,
};

class AlphaChannelDialog : public ToolDialog {
public:
    // The border limit comes from the image size, and the default border is cut to it before the
    // fields are made.
    explicit AlphaChannelDialog(ToolDialogHost& host) : ToolDialog(host) {
        statusText = "Working...";
        percentBar.Init(90, 162, 188);
        const ILImage& image = document().image;
        maxBorder_ = AlphaMaxBorder(image.width, image.height);
        settings_.border = std::min(settings_.border, maxBorder_);
        CopyCurrentImage();
        ready = true;
    }

    void CreateControls(HWND window) override {
        CreateSpinField(window, kOpacityField, 60, 13, 64, 0, 100,
                        AlphaOpacityField(settings_.opacity));
        // The border field's range ends at maxBorder_; the opacity field shows the opacity as
        // AlphaOpacityField converts it, from 0 to 100.
        CreateSpinField(window, kBorderField, 60, 43, 64, 0, maxBorder_, settings_.border);
        CreateRadioButton(window, kRectangular, L"rectangular", 10, 100, 90, settings_.shape == 1);
        CreateRadioButton(window, kCircular, L"circular", 10, 120, 90, settings_.shape == 2);
    }

    void OnSettingsChanged() override { EnableApplyPreview(true); }

    void PaintLabels(HDC context) override {
        SelectTextStyle(context);
        const struct {
            int x, y;
            const char* text;
        } labels[] = {{10, 16, "Opacity"},
                      {10, 44, "Border"},
                      {136, 20, "%"},
                      {136, 50, "pixel"},
                      {10, 78, "Shape"}};
        for (const auto& label : labels)
            TextOutA(context, label.x, label.y, label.text, lstrlenA(label.text));
        SelectSmallTextStyle(context);
    }

    void Reset() override {
        settings_ = AlphaSettings{};
        UpdateControls();
    }

    // Stored actions of the other alpha kinds leave the settings alone.
    void OpenAction() override {
        Action action;
        if (!host().OpenNamedAction(window(), ACTION_ALPHA_CHANNEL, &action) || !action.block)
            return;
        AlphaBlock block;
        if (DecodeBlock(action.block, &block) &&
            AlphaSettingsFromBlock(block, maxBorder_, &settings_))
            UpdateControls();
    }

    void SaveAction() override {
        uint8_t bytes[kAlphaBytes] = {};
        // The block starts zeroed and is saved only when the action accepts it.
        EncodeBlock(AlphaBlockOf(settings_), bytes);
        Action action;
        if (action.Set(ACTION_ALPHA_CHANNEL, bytes)) host().SaveNamedAction(window(), action);
    }

    // Execute reads this copy back with SettingsOf<AlphaSettings>, so the stored type must stay
    // AlphaSettings.
    std::any RunSettings() const override { return settings_; }

    // Preview and apply make the same image: the unedited one with alpha.
    ILResult Execute(ToolRun& run) override {
        const AlphaSettings& s = SettingsOf<AlphaSettings>(run);
        return ILAddAlphaPreview(run.handle, run.source, &run.result, s.opacity, s.border, s.shape);
    }

    bool RecordAction(const ToolRun& run, ActionList& history) override {
        return PushHistoryAlphaChannel(history, AlphaBlockOf(SettingsOf<AlphaSettings>(run)));
    }

    INT_PTR OnCommand(WORD id, WORD code, LPARAM) override {
        switch (id) {
            case kOpacityField:
                // The spin fields are read on any notification code.
                settings_.opacity = AlphaOpacityFromField(GetSpinValue(Control(id)));
                OnSettingsChanged();
                return 1;
            case kBorderField:
                settings_.border = ClampBorder(GetSpinValue(Control(id)));
                OnSettingsChanged();
                return 1;
            case kRectangular:
            case kCircular:
                if (code == ControlChanged && SelectRadio(window(), kRectangular, kCircular, id)) {
                    // Shape 1 is rectangular and 2 circular: kCircular, 1021, gives 1021 - 1020 +
                    // 1 = 2.
                    settings_.shape = id - kRectangular + 1;
                    OnSettingsChanged();
                }
                return 1;
            default:
                return 0;
        }
    }

private:
    int32_t ClampBorder(int32_t border) const {
        // Negative input gives 0 and anything above the limit gives the limit: with maxBorder_ 40,
        // 55 becomes 40.
        return border < 0 ? 0 : std::min(border, maxBorder_);
    }

    void UpdateControls() {
        // Skipped while settingsLock is held; the radio chosen is kRectangular + shape - 1, the
        // inverse of OnCommand's mapping.
        if (settingsLock) return;
        SetSpinValue(Control(kOpacityField), AlphaOpacityField(settings_.opacity));
        SetSpinValue(Control(kBorderField), settings_.border);
        SelectRadio(window(), kRectangular, kCircular, kRectangular + settings_.shape - 1);
    }

    AlphaSettings settings_;
    int32_t maxBorder_ = 0;
};

} // namespace

void ShowAlphaChannelDialog(ToolDialogHost& host) {
    Document& document = host.EditedDocument();
    if (!document.image.data) return;
    if (!OpenToolDialog(std::make_unique<AlphaChannelDialog>(host), L"Add Alpha channel", 294, 186))
        ReportOperationFailure(document);
}
