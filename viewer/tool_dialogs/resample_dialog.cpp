/*
 * Lets the user pick a target size for the document's image (in pixels, in percent, or by one of
 * eight preset scales) and one of the library's resample filters, then resamples on the tool
 * dialog's worker. The constructor fills the settings s_ from a decodable resample action, or else
 * from the image size and the remembered preferences, and then keeps the unedited image with
 * CopyCurrentImage. Field edits reach OnCommand, which hands the typed value to a Resample*Typed
 * helper that updates s_. ShowChangedFields then writes the other fields under settingsLock, so
 * the notifications those writes raise are ignored. Execute allocates the target picture within
 * the budget and resamples into it, and RecordAction remembers the filter and aspect lock.
 */
#include "viewer/tool_dialogs/resample_dialog.h"

#include "imglib/ops/resample.h"
#include "viewer/actions/history_push.h"
#include "viewer/controls/control_base.h"
#include "viewer/controls/control_drawing.h"
#include "viewer/controls/owner_button.h"
#include "viewer/controls/spin_field.h"
#include "viewer/dialogs/library_messages.h"
#include "viewer/settings/preferences_file.h"
#include "viewer/style/style.h"
#include "viewer/tool_dialogs/paint_text.h"
#include "viewer/tool_dialogs/tool_dialog.h"
#include "viewer/tool_settings/resample_settings.h"
#include "viewer/platform/wide_text.h"
#include "viewer/logic/picture_budget.h"

namespace {

// Control ids. The filter radios run from kFirstFilterRadio (filter 0) up to kLastFilterRadio. The
// presets start at kFirstPreset and line up by offset with kPresetTexts and kResamplePresets, so
// id 1043 is offset 3, the "100%" button.
enum ResampleControl : int {
    kFirstFilterRadio = 1010, // 1010 + filter index
    kLastFilterRadio = 1016,
    kWidthField = 1021,
    kHeightField = 1022,
    kWidthPercentField = 1023,
    kHeightPercentField = 1024,
    kKeepAspectBox = 1039,
    kFirstPreset = 1040, // 25% ... 250%
    kLastPreset = 1047,
};

// The preset button captions, in id order.
const WCHAR* const kPresetTexts[8] = {L"25%",  L"50%",  L"75%",  L"100%",
                                      L"125%", L"150%", L"200%", L"250%"};

class ResampleDialog final : public ToolDialog {
public:
    // A stored block is used only when the action is a resample action and it decodes; anything
    // else falls back to defaults built from the image size and the remembered filter and aspect
    // lock.
    ResampleDialog(ToolDialogHost& host, const Action* action) : ToolDialog(host) {
        statusText = "Resample...";
        percentBar.Init(86, 228, 200);
        // Passed to the host's RefreshImageView on every refresh, because an apply can change the
        // image size.
        relayoutOnRefresh = true;
        const ILImage& image = document().image;
        ResampleBlock stored;
        if (action && action->type == ACTION_RESAMPLE && DecodeBlock(action->block, &stored))
            s_ = ResampleFromStored(stored, image.width, image.height);
        else
            s_ = ResampleDefaults(image.width, image.height, g_preferences.resampleFilter,
                                  g_preferences.resampleKeepAspect != 0);
        // Runs before ready is set: from here the unedited record owns the image that every run
        // reads as its source.
        CopyCurrentImage();
        ready = true;
    }

private:
    void CreateControls(HWND window) override {
        // Pixel fields range from 1 to kResampleSizeMaximum, and percent fields from 0 to
        // kResamplePercentMaximum.
        CreateSpinField(window, kWidthField, 11, 30, 70, 1, kResampleSizeMaximum, s_.targetWidth);
        CreateSpinField(window, kHeightField, 93, 30, 70, 1, kResampleSizeMaximum, s_.targetHeight);
        CreateSpinField(window, kWidthPercentField, 11, 60, 70, 0, kResamplePercentMaximum,
                        s_.widthPercent);
        CreateSpinField(window, kHeightPercentField, 93, 60, 70, 0, kResamplePercentMaximum,
                        s_.heightPercent);
        CreateCheckBox(window, kKeepAspectBox, L"keep aspect ratio", 10, 90, 112, s_.keepAspect);
        for (int i = 0; i < IL_RESAMPLE_FILTER_COUNT; ++i) {
            WCHAR name[16];
            WidenText(ILResampleFilterNames[i], name);
            // Filters 0 to 3 go in the left column at x=10 and the rest at x=104, in rows 17 apart
            // from y=141; filter 5 lands at x=104, y=141+17*1=158.
            CreateRadioButton(window, kFirstFilterRadio + i, name, i < 4 ? 10 : 104,
                              141 + 17 * (i % 4), 80, i == s_.filter);
        }
        // Preset buttons stack 23 apart from y=30, so the eighth sits at y=30+23*7=191.
        for (int k = 0; k < 8; ++k)
            CreatePushButton(window, kFirstPreset + k, kPresetTexts[k], 220, 30 + 23 * k, 60);
    }
    void OnSettingsChanged() override { EnableApplyPreview(ResampleApplyEnabled(s_)); }
    // The line at x=202 sets off the preset column, and the one at y=112 sets off the filter
    // group. The first three texts use the style Paint selected; SelectTextStyle switches the
    // style for the rest.
    void PaintLabels(HDC context) override {
        RECT line = {202, 0, 203, controlsRect.bottom};
        FillRect(context, &line, g_styleBrushes.Highlight);
        line = {0, 112, 202, 113};
        FillRect(context, &line, g_styleBrushes.Highlight);
        PaintText(context, 219, 10, L"Quick select");
        PaintText(context, 167, 32, L"Pixel");
        PaintText(context, 167, 62, L"%");
        SelectTextStyle(context);
        PaintText(context, 11, 10, L"Width");
        PaintText(context, 95, 10, L"Height");
        PaintText(context, 10, 121, L"Filter");
    }
    // SetZoom(1.0) rewrites the fields and disables Apply and Preview; the aspect lock is then
    // turned on both in s_ and in its box.
    void Reset() override {
        SetZoom(1.0);
        s_.keepAspect = true;
        SetButtonChecked(Control(kKeepAspectBox), true);
    }
    void OpenAction() override {
        Action chosen;
        ResampleBlock stored;
        if (!host().OpenNamedAction(window(), ACTION_RESAMPLE, &chosen) ||
            !DecodeBlock(chosen.block, &stored))
            return;
        // The stored block is rebuilt against the open image's size held in s_. The fields are
        // then rewritten under settingsLock so their notifications do not re-enter OnCommand's
        // field handling, and the buttons are updated once at the end.
        s_ = ResampleFromStored(stored, static_cast<uint32_t>(s_.imageWidth),
                                static_cast<uint32_t>(s_.imageHeight));
        settingsLock = true;
        ShowFields();
        SelectRadio(window(), kFirstFilterRadio, kLastFilterRadio, kFirstFilterRadio + s_.filter);
        SetButtonChecked(Control(kKeepAspectBox), s_.keepAspect);
        settingsLock = false;
        OnSettingsChanged();
    }
    void SaveAction() override {
        Action action;
        if (MakeAction(ACTION_RESAMPLE, ResampleBlockOf(s_), &action))
            host().SaveNamedAction(window(), action);
    }
    // The worker reads this copy through SettingsOf, not s_.
    std::any RunSettings() const override { return s_; }
    ILResult Execute(ToolRun& run) override {
        const ResampleSettings& s = SettingsOf<ResampleSettings>(run);
        // A failed allocation returns its code unchanged before the library is called.
        const ILResult allocated =
            AllocPictureInBudget(run.handle, &run.result, static_cast<uint32_t>(s.targetWidth),
                                 static_cast<uint32_t>(s.targetHeight), run.source->type);
        if (allocated != IL_OK) return allocated;
        // The library reads the source only.
        return ILResampleInto(run.handle, const_cast<ILImage*>(run.source), &run.result, s.filter);
    }
    // The filter and the lock of the last apply are remembered with it.
    bool RecordAction(const ToolRun& run, ActionList& history) override {
        // Reads the run's copy of the settings, not s_, so the remembered filter and lock match
        // the image that was produced.
        const ResampleSettings& s = SettingsOf<ResampleSettings>(run);
        g_preferences.resampleFilter = s.filter;
        g_preferences.resampleKeepAspect = s.keepAspect;
        return PushHistoryResample(history, ResampleBlockOf(s));
    }
    INT_PTR OnCommand(WORD id, WORD code, LPARAM) override {
        if (id >= kWidthField && id <= kHeightPercentField) {
            // Notifications raised by the dialog's own SetSpinValue and CorrectSpinValue calls
            // stop here.
            if (settingsLock) return 1;
            const int32_t value = GetSpinValue(Control(id));
            // Each helper takes the typed value into s_; whatever else in s_ then differs from the
            // fields is shown by ShowChangedFields.
            switch (id) {
                case kWidthField:
                    ResampleWidthTyped(&s_, value);
                    break;
                case kHeightField:
                    ResampleHeightTyped(&s_, value);
                    break;
                case kWidthPercentField:
                    ResampleWidthPercentTyped(&s_, value);
                    break;
                default:
                    ResampleHeightPercentTyped(&s_, value);
                    break;
            }
            settingsLock = true;
            ShowChangedFields(id, value);
            settingsLock = false;
            OnSettingsChanged();
            return 1;
        }
        if (id == kKeepAspectBox) {
            // The lock is toggled only when the box and s_ disagree, so a repeated notification in
            // the same state changes nothing. A typedId of 0 matches no field, so every field that
            // differs is rewritten.
            if (IsButtonChecked(Control(kKeepAspectBox)) != s_.keepAspect)
                ResampleToggleKeepAspect(&s_);
            settingsLock = true;
            ShowChangedFields(0, 0);
            settingsLock = false;
            OnSettingsChanged();
            return 1;
        }
        if (id >= kFirstFilterRadio && id <= kLastFilterRadio) {
            // Only a ControlChanged from a radio that SelectRadio actually selects changes the
            // filter, and the filter is the id's offset: id 1012 gives filter 2.
            if (code == ControlChanged &&
                SelectRadio(window(), kFirstFilterRadio, kLastFilterRadio, id)) {
                s_.filter = static_cast<uint8_t>(id - kFirstFilterRadio);
                OnSettingsChanged();
            }
            return 1;
        }
        if (id >= kFirstPreset && id <= kLastPreset) {
            // Offset into kResamplePresets, e.g. id 1040 takes the first entry, labelled "25%".
            SetZoom(kResamplePresets[id - kFirstPreset]);
            return 1;
        }
        return 0;
    }

    void SetZoom(double scale) {
        ResampleSetZoom(&s_, scale);
        settingsLock = true;
        ShowFields();
        settingsLock = false;
        // Here the scale alone decides, not ResampleApplyEnabled: exactly 1.0 disables Apply and
        // Preview.
        EnableApplyPreview(scale != 1.0);
    }
    void ShowFields() {
        // Writes all four fields from s_; every caller holds settingsLock around this call.
        SetSpinValue(Control(kWidthField), s_.targetWidth);
        SetSpinValue(Control(kHeightField), s_.targetHeight);
        SetSpinValue(Control(kWidthPercentField), s_.widthPercent);
        SetSpinValue(Control(kHeightPercentField), s_.heightPercent);
    }
    // Rewrites the fields that do not show their value; the typed field only
    // when the settings took another value than the one typed, and its text
    // only once typing is over, so that typing is not disturbed.
    void ShowChangedFields(int typedId, int32_t typed) {
        const struct {
            int id;
            int32_t value;
        } fields[] = {{kWidthField, s_.targetWidth},
                      {kHeightField, s_.targetHeight},
                      {kWidthPercentField, s_.widthPercent},
                      {kHeightPercentField, s_.heightPercent}};
        for (const auto& f : fields) {
            // The typed field is compared with the value typed rather than read back. If a helper
            // stored 250 for a typed 300, that field gets 250 through CorrectSpinValue, while
            // other fields go through SetSpinValue.
            const int32_t shown = f.id == typedId ? typed : GetSpinValue(Control(f.id));
            if (shown == f.value) continue;
            if (f.id == typedId)
                CorrectSpinValue(Control(f.id), f.value);
            else
                SetSpinValue(Control(f.id), f.value);
        }
    }

    // Shared by the control handlers, SetZoom, the field writers and RunSettings.
    ResampleSettings s_;
};

} // namespace

void ShowResampleDialog(ToolDialogHost& host, const Action* action) {
    // Without image data nothing opens. OpenToolDialog fails when the dialog is not ready, another
    // dialog is open, or the window cannot be made, and each of those cases reports the document's
    // failure.
    if (!host.EditedDocument().image.data) return;
    if (!OpenToolDialog(std::make_unique<ResampleDialog>(host, action), L"Resample", 298, 252))
        ReportOperationFailure(host.EditedDocument());
}
