// "Affine Projection": rotation, scale and translation of the current image,
// the canvas optionally adapted to the turned and scaled image, with a
// background colour and N x N oversampling. The live preview is the same
// library operation on the small preview image.
#include "viewer/tool_dialogs/affine_dialog.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "imglib/memory_owner.h"
#include "viewer/actions/action_types.h"
#include "viewer/actions/history_push.h"
#include "viewer/controls/control_base.h"
#include "viewer/controls/control_drawing.h"
#include "viewer/controls/label.h"
#include "viewer/controls/owner_button.h"
#include "viewer/controls/slider.h"
#include "viewer/dialogs/library_messages.h"
#include "viewer/controls/spin_field.h"
#include "viewer/logic/affine_settings.h"
#include "viewer/settings/preferences_file.h"
#include "viewer/style/style.h"
#include "viewer/tool_dialogs/dialog_text.h"
#include "viewer/tool_dialogs/projection_tool_dialog.h"
#include "viewer/tool_settings/background_settings.h"
#include "viewer/logic/tool_ranges.h"
#include "viewer/platform/wide_text.h"

namespace {

// Control identifiers that OnCommand dispatches on; the slider ids arrive with the ControlChanged
// code and the new position in lParam.
enum AffineControl : int {
    kAngleSlider = 1010,
    kScaleSlider = 1011,
    kShiftXSlider = 1012,
    kShiftYSlider = 1013,
    kAdaptCheck = 1014,
    kAngleLabel = 1015,
    kScaleLabel = 1016,
    kShiftLabel = 1017,
    kSizeLabel = 1018,
};
// The region invalidated when the adapt setting changes, from the Trans. name at x 162 past the
// translation tick names at x 239, so that part repaints in grey or in the normal colour.
constexpr RECT kShiftSection = {162, 0, 276, 312};
// The painted names with their values: Rotate, Scale and Trans. above the
// sliders, each value on the line under its name; "target:" with its value
// after it at y 330.
constexpr int kRotateX = 10, kScaleX = 86, kTransX = 162, kTargetX = 126;
constexpr int kNamesY = 2, kValuesY = 17, kColumnGap = 6;
constexpr char kRotateName[] = "Rotate", kScaleName[] = "Scale", kTransName[] = "Trans.",
               kTargetName[] = "target:";

void SetLabel(HWND label, const std::string& text) {
    WCHAR wide[64];
    WidenText(text, wide);
    SetLabelText(label, wide);
}

// Each handler writes params_, then refreshes its label, the target size, the preview and the
// Apply state from it.
class AffineDialog : public ProjectionToolDialog<ILAffineParams> {
public:
    AffineDialog(ToolDialogHost& host, const Action* action);

private:
    void CreateControls(HWND window) override;
    void OnSettingsChanged() override;
    void PaintLabels(HDC context) override;
    void Reset() override;
    void OpenAction() override;
    void ShowBackground() override { ShowPreview(); }
    INT_PTR OnCommand(WORD id, WORD code, LPARAM lParam) override;

    ILColor StoredBackground() const;
    void MatchBackground();
    void UpdateSize();
    void RenderPreview();
    void ShowPreview();
    void EnableShift();
    void OnAngle(int32_t v);
    void OnScale(int32_t v);
    void OnShift();
};

AffineDialog::AffineDialog(ToolDialogHost& host, const Action* action)
    : ProjectionToolDialog(host, ACTION_AFFINE, ILAffineTransform, PushHistoryAffine) {
    const ILImage& image = document().image;
    // Defaults first, with the shared background from the preferences in its gray form for gray
    // images; a stored affine action replaces them only when it is affine and its block decodes.
    params_ =
        DefaultAffine(SharedBackground(g_preferences, ILPixelModel(image.type) == IL_MODEL_GRAY));
    ILAffineParams stored;
    if (action && action->type == ACTION_AFFINE && action->block &&
        DecodeBlock(action->block, &stored))
        params_ = AffineFromStored(stored);
    // On a palette image the background is moved to its nearest palette entry.
    if (image.palette) image.palette->FindNearest(&params_.background);
    // The preview's diagonal is at most 380, so that every turn fits.
    preview = AffinePreviewFit(image.width, image.height);
    // Without a preview source the dialog stays not ready and nothing is copied or rendered.
    ready = ResamplePreviewSource();
    if (!ready) return;
    CopyCurrentImage();
    RenderPreview();
    // ready stays true only if RenderPreview produced a bitmap; a failed transform returns before
    // the bitmap is built.
    ready = !previewDib.IsEmpty();
}

// The preference background in gray or colour form for this image; Reset starts from it.
ILColor AffineDialog::StoredBackground() const {
    return SharedBackground(g_preferences, Gray());
}

void AffineDialog::MatchBackground() {
    if (unedited.palette) unedited.palette->FindNearest(&params_.background);
}

void AffineDialog::CreateControls(HWND window) {
    // Slider positions are integers: angle in tenths of a degree, scale and shift in thousandths,
    // as OnAngle, OnScale and OnShift convert them back; a position of 450 is 45.0 degrees, 1000
    // is scale 1.0.
    const AffineSliders s = AffineSlidersOf(params_);
    CreateSlider(window, kAngleSlider, 11, 34, 276, kAffineAngleRange.minimum,
                 kAffineAngleRange.maximum, s.angle, true);
    CreateSlider(window, kScaleSlider, 87, 34, 276, kProjectionScaleRange.minimum,
                 kProjectionScaleRange.maximum, s.scale, true);
    CreateSlider(window, kShiftXSlider, 172, 34, 276, kAffineShiftRange.minimum,
                 kAffineShiftRange.maximum, s.shiftX, true);
    CreateSlider(window, kShiftYSlider, 212, 34, 276, kAffineShiftRange.minimum,
                 kAffineShiftRange.maximum, s.shiftY, true);
    CreateCheckBox(window, kAdaptCheck, L"Adapt image size", 10, 330, 150, params_.fitCanvas != 0);
    CreateOversampleAndBackground(window);
    // Each value under its name, short of the next column: the three
    // names and values side by side are wider than the controls' area.
    CreateLabel(window, kAngleLabel, L"", kRotateX, kValuesY, kScaleX - kColumnGap - kRotateX, 0);
    CreateLabel(window, kScaleLabel, L"", kScaleX, kValuesY, kTransX - kColumnGap - kScaleX, 0);
    // The translation value reaches 8 pixels short of that region's edge: 276 - 8 - 162 = 106
    // pixels wide, against 86 - 6 - 10 = 70 for angle and for scale.
    CreateLabel(window, kShiftLabel, L"", kTransX, kValuesY, kShiftSection.right - 8 - kTransX, 0);
    CreateLabel(window, kSizeLabel, L"", ValueAfterName(window, kTargetX, kTargetName), 330, 104,
                0);
    SetLabel(Control(kAngleLabel), AffineAngleText(params_));
    SetLabel(Control(kScaleLabel), AffineScaleText(params_));
    SetLabel(Control(kShiftLabel), AffineShiftText(params_));
    UpdateSize();
    EnableShift();
    AddTipsToolTip(nullptr);
}

void AffineDialog::OnSettingsChanged() {
    EnableApplyPreview(AffineApplyEnabled(params_));
}

void AffineDialog::EnableShift() {
    // The translation sliders and their value take input only while the canvas keeps its size,
    // fitCanvas being 0.
    const bool on = params_.fitCanvas == 0;
    EnableWindow(Control(kShiftXSlider), on);
    EnableWindow(Control(kShiftYSlider), on);
    EnableWindow(Control(kShiftLabel), on);
}

void AffineDialog::PaintLabels(HDC context) {
    DrawPreview(context);
    DrawSeparator(context, 320);
    DrawScaleTicks(context, 29, 39, 265, 17);
    DrawScaleTicks(context, 105, 39, 265, 10);
    DrawText8(context, kRotateX, kNamesY, kRotateName);
    DrawText8(context, kScaleX, kNamesY, kScaleName);
    static const char* const kAngles[] = {"180\u00B0", "135\u00B0",  "90\u00B0",
                                          "45\u00B0",  "0\u00B0",    "-45\u00B0",
                                          "-90\u00B0", "-135\u00B0", "-180\u00B0"};
    // The nine angle names sit 33 pixels apart, from 180° at y 32 down to -180° at y 296.
    for (int k = 0; k < 9; ++k)
        DrawText8(context, 38, 32 + 33 * k, kAngles[k]);
    // The percent names follow a linear scale: 250% at y 32 and 100% at 209 are 150 points and 177
    // pixels apart, about 1.18 pixels per percent, which puts 25% near 297.
    DrawText8(context, 114, 32, "250%");
    DrawText8(context, 114, 91, "200%");
    DrawText8(context, 114, 209, "100%");
    DrawText8(context, 114, 297, "25%");
    DrawText8(context, kTargetX, 330, kTargetName);
    // The translation section greys while the canvas adapts.
    const bool off = params_.fitCanvas != 0;
    // While the canvas adapts, a grey pen and text colour are selected before the translation
    // ticks and names are drawn; the previous pen and colour are kept to restore afterwards.
    const HGDIOBJ pen =
        off ? SelectObject(context, CreatePen(PS_SOLID, 1, g_styleColors.Shadow)) : nullptr;
    const COLORREF text = off ? SetTextColor(context, g_styleColors.Shadow) : 0;
    DrawScaleTicks(context, 190, 39, 265, 17);
    DrawScaleTicks(context, 230, 39, 265, 17);
    static const char* const kShifts[] = {"0.8",  "0.6",  "0.4",  "0.2", "0.0",
                                          "-0.2", "-0.4", "-0.6", "-0.8"};
    for (int k = 0; k < 9; ++k)
        DrawText8(context, 239, 32 + 33 * k, kShifts[k]);
    DrawText8(context, kTransX, kNamesY, kTransName);
    if (off) {
        SetTextColor(context, text);
        // Selecting the old pen back returns the grey one, which is deleted only once it is no
        // longer selected in the context.
        DeleteObject(SelectObject(context, pen));
    }
    SelectTextStyle(context);
    DrawText8(context, 10, 355, "Oversample N x N");
    SelectSmallTextStyle(context);
}

void AffineDialog::UpdateSize() {
    SetLabel(Control(kSizeLabel), AffineSizeText(unedited, params_));
}

// The preview with oversampling 1, and scale 1 while the canvas adapts; its
// result size becomes the preview's, centred again.
void AffineDialog::RenderPreview() {
    const ILAffineParams p = AffinePreviewParams(params_);
    ILImageOwner result;
    // On a failed transform the earlier preview image and bitmap stay as they are.
    if (ILAffineTransform(document().handle, &previewSource, &result.image, &p) != IL_OK) return;
    previewDib.Free();
    result.HandOverTo(&previewImage);
    // A turn changes the result's size, so the preview rectangle is centred again on the new width
    // and height.
    preview = CentrePreview(static_cast<int32_t>(previewImage.width),
                            static_cast<int32_t>(previewImage.height));
    RenderPreviewDib();
}

void AffineDialog::ShowPreview() {
    RenderPreview();
    // Paints straight into a window context instead of waiting for a repaint, then draws the frame
    // around the preview.
    HDC context = GetDC(window());
    DrawPreview(context);
    PaintPreviewFrame(context);
    ReleaseDC(window(), context);
}

void AffineDialog::OnAngle(int32_t v) {
    // Tenths of a degree: a position of -900 gives -90.0.
    params_.angle = v * 0.1;
    SetLabel(Control(kAngleLabel), AffineAngleText(params_));
    UpdateSize();
    ShowPreview();
    OnSettingsChanged();
}

void AffineDialog::OnScale(int32_t v) {
    params_.scaleX = params_.scaleY = v * 0.001;
    SetLabel(Control(kScaleLabel), AffineScaleText(params_));
    UpdateSize();
    // While the canvas adapts, the preview is rendered at scale 1, so a scale change leaves it as
    // it was and only the label and size change.
    if (!params_.fitCanvas) ShowPreview();
    OnSettingsChanged();
}

void AffineDialog::OnShift() {
    // Both positions are read whichever slider moved; 800 gives 0.8, the top tick's name.
    params_.shiftX = GetSliderValue(Control(kShiftXSlider)) * 0.001;
    params_.shiftY = GetSliderValue(Control(kShiftYSlider)) * 0.001;
    SetLabel(Control(kShiftLabel), AffineShiftText(params_));
    ShowPreview();
    OnSettingsChanged();
}

void AffineDialog::Reset() {
    params_ = DefaultAffine(StoredBackground());
    MatchBackground();
    if (settingsLock) return;
    // The controls are set under settingsLock so their change notifications do not reach the
    // handlers in OnCommand; positions 0, 1000, 0 and 0 are angle 0, scale 1.0 and no shift.
    settingsLock = true;
    SetSliderValue(Control(kAngleSlider), 0);
    SetSliderValue(Control(kScaleSlider), 1000);
    SetSliderValue(Control(kShiftXSlider), 0);
    SetSliderValue(Control(kShiftYSlider), 0);
    SetSpinValue(Control(kOversampleField), 1);
    SetButtonChecked(Control(kAdaptCheck), true);
    SetColorButtonColor(Control(kBackgroundButton), params_.background.ToCOLORREF());
    settingsLock = false;
    // With the lock released, the shift enabling and greyed region follow the new params_, and the
    // three handlers re-derive values, labels, size and preview; OnShift reads the positions just
    // set.
    EnableShift();
    InvalidateRect(window(), &kShiftSection, TRUE);
    OnScale(1000);
    OnAngle(0);
    OnShift();
}

void AffineDialog::OpenAction() {
    Action chosen;
    ILAffineParams stored;
    // A cancelled choice, a missing block or one that fails to decode leaves everything as it was.
    if (!host().OpenNamedAction(window(), ACTION_AFFINE, &chosen) || !chosen.block ||
        !DecodeBlock(chosen.block, &stored))
        return;
    params_ = AffineFromStored(stored);
    MatchBackground();
    const AffineSliders s = AffineSlidersOf(params_);
    settingsLock = true;
    SetSliderValue(Control(kAngleSlider), s.angle);
    SetSliderValue(Control(kScaleSlider), s.scale);
    SetSliderValue(Control(kShiftXSlider), s.shiftX);
    SetSliderValue(Control(kShiftYSlider), s.shiftY);
    SetButtonChecked(Control(kAdaptCheck), params_.fitCanvas != 0);
    SetSpinValue(Control(kOversampleField), params_.oversampling);
    SetColorButtonColor(Control(kBackgroundButton), params_.background.ToCOLORREF());
    settingsLock = false;
    // The opened background becomes the shared preference, so Reset and the next affine dialog
    // start from it.
    StoreSharedBackground(g_preferences, params_.background, Gray());
    EnableShift();
    InvalidateRect(window(), &kShiftSection, TRUE);
    // The handlers rebuild angle, scale and shift from the slider positions, so params_ ends with
    // the values the sliders hold.
    OnScale(s.scale);
    OnAngle(s.angle);
    OnShift();
}

INT_PTR AffineDialog::OnCommand(WORD id, WORD code, LPARAM lParam) {
    const auto v = static_cast<int32_t>(lParam);
    switch (id) {
        case kAngleSlider:
            if (code == ControlChanged && !settingsLock) OnAngle(v);
            return 1;
        case kScaleSlider:
            if (code == ControlChanged && !settingsLock) OnScale(v);
            return 1;
        case kShiftXSlider:
        case kShiftYSlider:
            if (code == ControlChanged && !settingsLock) OnShift();
            return 1;
        case kAdaptCheck:
            if (settingsLock) return 1;
            // Any notification from the check flips fitCanvas between 0 and 1; the size text,
            // shift enabling, greyed region and preview then follow.
            params_.fitCanvas = params_.fitCanvas ? 0 : 1;
            UpdateSize();
            EnableShift();
            InvalidateRect(window(), &kShiftSection, TRUE);
            ShowPreview();
            OnSettingsChanged();
            return 1;
        default:
            return ProjectionToolDialog::OnCommand(id, code, lParam);
    }
}

} // namespace

void ShowAffineDialog(ToolDialogHost& host, const Action* action) {
    // Without image data no dialog opens; a dialog that fails to open is reported on the edited
    // document.
    if (!host.EditedDocument().image.data) return;
    if (!OpenToolDialog(std::make_unique<AffineDialog>(host, action), L"Affine Projection", 654,
                        416))
        ReportOperationFailure(host.EditedDocument());
}
