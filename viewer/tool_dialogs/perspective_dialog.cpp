// "Perspective Projection": four corners of a quadrilateral, dragged as
// handles on the preview or typed as pixel coordinates, and the mapping
// between it and the image; scales, background colour and oversampling. A
// quadrilateral the library cannot map in the preview reads "INVALID !" and
// disables Preview and Apply.
#include "viewer/tool_dialogs/perspective_dialog.h"

#include <memory>
#include <optional>
#include <string>

#include "imglib/memory_owner.h"
#include "viewer/actions/action_types.h"
#include "viewer/actions/history_push.h"
#include "viewer/controls/control_base.h"
#include "viewer/controls/control_drawing.h"
#include "viewer/controls/label.h"
#include "viewer/controls/owner_button.h"
#include "viewer/controls/point_handle.h"
#include "viewer/controls/slider.h"
#include "viewer/dialogs/library_messages.h"
#include "viewer/controls/spin_field.h"
#include "viewer/logic/perspective_settings.h"
#include "viewer/settings/preferences_file.h"
#include "viewer/style/style.h"
#include "viewer/tool_dialogs/dialog_text.h"
#include "viewer/tool_dialogs/projection_tool_dialog.h"
#include "viewer/tool_settings/background_settings.h"
#include "viewer/logic/tool_ranges.h"
#include "viewer/platform/wide_text.h"

namespace {

// Each field pair is an x field followed by a y field, and pair p edits corner kFieldCorner[p].
// Every handle reports under kHandleNotify, with its own id in lParam.
enum PerspectiveControl : int {
    kHandleNotify = 111, // every point handle reports under this id
    kFirstField = 1050,  // x, y of corners 0, 1, 3, 2
    kLastField = 1057,
    kScaleXSlider = 1045,
    kScaleYSlider = 1046,
    kScaleXLabel = 1047,
    kScaleYLabel = 1048,
    kSizeLabel = 1049,
    kSelectionRadio = 1040,
    kImageRadio = 1041,
    kAdaptCheck = 1042,
};
// The painted name that the target size follows, at x 10.
constexpr char kTargetName[] = "Target image:";
// The handle of corner k, and the corner of each pair of fields.
constexpr int kHandleIds[4] = {1031, 1032, 1034, 1033};
// The field pairs go top-left, top-right, bottom-left, bottom-right, in reading order. The corners
// 0 to 3 run around the quadrilateral, so pairs 2 and 3 hold corners 3 and 2. kHandleIds is
// indexed by corner.
constexpr int kFieldCorner[4] = {0, 1, 3, 2};
// The area for the INVALID marker. PaintLabels clears it while valid_ holds, and OnSettingsChanged
// invalidates it.
constexpr RECT kInvalidRect = {78, 8, 150, 25};

void SetLabel(HWND label, const std::string& text) {
    // Label texts are widened into 64 wide characters.
    WCHAR wide[64];
    WidenText(text, wide);
    SetLabelText(label, wide);
}

// Corner 3 is in pair 2, so its fields are 1054 for x and 1055 for y. A corner that is in no pair
// falls back to the first field.
int FieldOfCorner(int corner) {
    for (int pair = 0; pair < 4; ++pair)
        if (kFieldCorner[pair] == corner) return kFirstField + 2 * pair;
    return kFirstField;
}

class PerspectiveDialog : public ProjectionToolDialog<ILPerspectiveParams> {
public:
    PerspectiveDialog(ToolDialogHost& host, const Action* action);
    ~PerspectiveDialog() override;

private:
    void CreateControls(HWND window) override;
    void OnSettingsChanged() override;
    void PaintLabels(HDC context) override;
    void Reset() override;
    void OpenAction() override;
    void ShowBackground() override { RenderNow(true, 1); }
    INT_PTR OnCommand(WORD id, WORD code, LPARAM lParam) override;

    // Draws the preview (mapped anew when recompute) with the selection,
    // the handles and the size label.
    void Render(HDC context, bool recompute, uint8_t oversampling);
    void RenderNow(bool recompute, uint8_t oversampling);
    void UpdateControls();
    void WriteCornerFields(int corner);
    void PlaceHandle(int corner);
    void ReadCornerFields(int corner);
    void HandleMoved(int handleId);
    void OnScale(int id);

    // Parameters decoded from the action the dialog opened with. Reset returns to them instead of
    // the defaults.
    std::optional<ILPerspectiveParams> openedParams_;
    // Converts between image coordinates, field values and preview client points. It is built from
    // the image size and the preview area.
    PerspectiveGeometry geometry_;
    // False once the library refused the quadrilateral. A recompute with mapping 0 sets it true
    // again.
    bool valid_ = true;
    HICON invalidIcon_ = nullptr;
};

PerspectiveDialog::PerspectiveDialog(ToolDialogHost& host, const Action* action)
    : ProjectionToolDialog(host, ACTION_PERSPECTIVE, ILPerspectiveTransform,
                           PushHistoryPerspective) {
    Document& doc = document();
    const ILImage& image = doc.image;
    geometry_ = PerspectiveGeometryFor(image.width, image.height, preview);
    ILPerspectiveParams stored;
    // The action is used only when its type matches, its block exists and the block decodes.
    if (action && action->type == ACTION_PERSPECTIVE && action->block &&
        DecodeBlock(action->block, &stored))
        openedParams_ = PerspectiveFromStored(stored, oversampleAllowed_);
    Reset();
    invalidIcon_ = static_cast<HICON>(
        LoadImageW(GetModuleHandleW(nullptr), L"SAVEINFO", IMAGE_ICON, 16, 16, LR_DEFAULTCOLOR));
    // The dialog is ready only when the preview source resamples and renders. The current image is
    // copied into unedited only after that.
    ready = ResamplePreviewSource() && previewDib.Render(previewSource, doc.background, false);
    if (ready) CopyCurrentImage();
}

PerspectiveDialog::~PerspectiveDialog() {
    if (invalidIcon_) DestroyIcon(invalidIcon_);
}

// With no opened action, the defaults take the shared background from the preferences, in its grey
// form for grey images.
void PerspectiveDialog::Reset() {
    const ILImage& image = document().image;
    params_ = openedParams_ ? *openedParams_
                            : DefaultPerspective(SharedBackground(
                                  g_preferences, ILPixelModel(image.type) == IL_MODEL_GRAY));
    // A palette image snaps the background to its nearest palette colour.
    if (image.palette) image.palette->FindNearest(&params_.background);
    if (!settingsLock) UpdateControls();
}

void PerspectiveDialog::CreateControls(HWND window) {
    // Controls are created under settingsLock, so their notifications during creation are ignored.
    settingsLock = true;
    // Handles are confined to the preview area, whose right and bottom edges are inclusive.
    const RECT bounds = {preview.x, preview.y, preview.x + preview.width - 1,
                         preview.y + preview.height - 1};
    for (int k = 0; k < 4; ++k) {
        const ClientPoint at =
            CornerHandle(geometry_, params_.corners[2 * k], params_.corners[2 * k + 1]);
        CreatePointHandle(window, kHandleIds[k], at.x, at.y, bounds);
    }
    struct FieldPlace {
        int x, y;
    };
    static const FieldPlace kFieldPlaces[8] = {{11, 51},  {72, 51},  {137, 51},  {198, 51},
                                               {11, 107}, {72, 107}, {137, 107}, {198, 107}};
    for (int i = 0; i < 8; ++i) {
        // i / 2 is the pair and i % 2 chooses y. For example, i = 5 gives pair 2, corner 3, a y
        // field with maximum geometry_.maxY.
        const int corner = kFieldCorner[i / 2];
        const bool y = i % 2 != 0;
        const double value = params_.corners[2 * corner + (y ? 1 : 0)];
        CreateSpinField(window, kFirstField + i, kFieldPlaces[i].x, kFieldPlaces[i].y, 60, 0,
                        y ? geometry_.maxY : geometry_.maxX,
                        y ? CornerFieldY(geometry_, value) : CornerFieldX(geometry_, value));
    }
    CreateSlider(window, kScaleXSlider, 56, 156, 162, kProjectionScaleRange.minimum,
                 kProjectionScaleRange.maximum, PerspectiveScaleSlider(params_.scaleX), false);
    CreateSlider(window, kScaleYSlider, 56, 176, 162, kProjectionScaleRange.minimum,
                 kProjectionScaleRange.maximum, PerspectiveScaleSlider(params_.scaleY), false);
    CreateLabel(window, kScaleXLabel, L"", 221, 156, 40, 0);
    CreateLabel(window, kScaleYLabel, L"", 221, 176, 40, 0);
    CreateLabel(window, kSizeLabel, L"", ValueAfterName(window, 10, kTargetName), 328, 120, 0);
    SetLabel(Control(kScaleXLabel), PerspectiveScaleText(params_.scaleX));
    SetLabel(Control(kScaleYLabel), PerspectiveScaleText(params_.scaleY));
    // Mapping 0 is selection to image. 1 and 2 are image to selection, where 2 adds the adapt
    // option, which is enabled only for non-zero mappings.
    CreateRadioButton(window, kSelectionRadio, L"Selection to image", 10, 258, 136,
                      params_.mapping == 0);
    CreateRadioButton(window, kImageRadio, L"Image to selection", 10, 278, 136,
                      params_.mapping != 0);
    const HWND adapt = CreateCheckBox(window, kAdaptCheck, L"adapt image size to selection", 32,
                                      298, 220, params_.mapping == 2);
    EnableWindow(adapt, params_.mapping != 0);
    CreateOversampleAndBackground(window);
    RenderNow(true, 1);
    AddTipsToolTip("Drag the selection boxes with the left mouse button.");
    settingsLock = false;
}

void PerspectiveDialog::OnSettingsChanged() {
    // The invalidated area makes PaintLabels redraw the marker to match valid_.
    EnableApplyPreview(PerspectiveApplyEnabled(params_, valid_));
    if (window()) InvalidateRect(window(), &kInvalidRect, FALSE);
}

void PerspectiveDialog::Render(HDC context, bool recompute, uint8_t oversampling) {
    Document& doc = document();
    // With mapping 0 the preview shows the unmapped source, and the quadrilateral is drawn over
    // it.
    if (params_.mapping == 0) {
        if (recompute) {
            previewDib.Render(previewSource, doc.background, false);
            valid_ = true;
        }
        DrawPreview(context);
        // The selection from handle to handle, inverted in white.
        const int rop = SetROP2(context, R2_XORPEN);
        const HGDIOBJ pen = SelectObject(context, GetStockObject(WHITE_PEN));
        for (int k = 0; k <= 4; ++k) {
            const int corner = k % 4;
            const ClientPoint at = CornerHandle(geometry_, params_.corners[2 * corner],
                                                params_.corners[2 * corner + 1]);
            if (k == 0)
                MoveToEx(context, at.x, at.y, nullptr);
            else
                LineTo(context, at.x, at.y);
        }
        SelectObject(context, pen);
        SetROP2(context, rop);
    } else {
        if (recompute) {
            // Into a new image: a refused quadrilateral leaves the last
            // mapped preview (and the bitmap over its rows) as it was.
            ILImageOwner mapped;
            // Oversampling 0 is used while a handle is dragged.
            valid_ = MapPerspectivePreview(doc.handle, &previewSource, &mapped.image, params_,
                                           oversampling);
            // Only a successful map frees the old bitmap and hands the mapped image over to
            // previewImage.
            if (valid_) {
                previewDib.Free();
                mapped.HandOverTo(&previewImage);
                RenderPreviewDib();
            }
        }
        DrawPreview(context);
    }
    // The handles are invalidated so they repaint over the new preview.
    for (int id : kHandleIds)
        if (const HWND handle = Control(id)) InvalidateRect(handle, nullptr, FALSE);
    // The target size label is refreshed on every render.
    SetLabel(Control(kSizeLabel), PerspectiveSizeText(unedited, params_));
}

void PerspectiveDialog::RenderNow(bool recompute, uint8_t oversampling) {
    HDC context = GetDC(window());
    Render(context, recompute, oversampling);
    ReleaseDC(window(), context);
}

void PerspectiveDialog::PaintLabels(HDC context) {
    // A repaint draws the last preview without mapping it again.
    Render(context, false, 1);
    if (valid_) {
        FillRect(context, &kInvalidRect, g_styleBrushes.Face);
    } else {
        DrawIconEx(context, 78, 9, invalidIcon_, 16, 16, 0, nullptr, DI_NORMAL);
        DrawText8(context, 98, 10, "INVALID !");
    }
    DrawSeparator(context, 145);
    DrawSeparator(context, 225);
    struct Text {
        int x, y;
        const char* text;
    };
    static const Text kSmall[] = {{10, 32, "top/left (x,y)"},
                                  {136, 32, "top/right (x,y)"},
                                  {10, 88, "bottom/left (x,y)"},
                                  {136, 88, "bottom/right (x,y)"},
                                  {53, 196, "25%"},
                                  {101, 196, "100%"},
                                  {207, 196, "250%"},
                                  {10, 328, kTargetName}};
    for (const Text& t : kSmall)
        DrawText8(context, t.x, t.y, t.text);
    SelectTextStyle(context);
    static const Text kNormal[] = {{10, 10, "Selection"},
                                   {10, 156, "Scale X"},
                                   {10, 176, "Scale Y"},
                                   {10, 236, "Mapping"},
                                   {10, 355, "Oversample N x N"}};
    for (const Text& t : kNormal)
        DrawText8(context, t.x, t.y, t.text);
    SelectSmallTextStyle(context);
}

void PerspectiveDialog::WriteCornerFields(int corner) {
    const int field = FieldOfCorner(corner);
    SetSpinValue(Control(field), CornerFieldX(geometry_, params_.corners[2 * corner]));
    SetSpinValue(Control(field + 1), CornerFieldY(geometry_, params_.corners[2 * corner + 1]));
}

void PerspectiveDialog::PlaceHandle(int corner) {
    const ClientPoint at =
        CornerHandle(geometry_, params_.corners[2 * corner], params_.corners[2 * corner + 1]);
    SetPointHandlePosition(Control(kHandleIds[corner]), at.x, at.y);
}

// Field values are turned back into image coordinates through geometry_, with the current
// coordinate passed as well.
void PerspectiveDialog::ReadCornerFields(int corner) {
    const int field = FieldOfCorner(corner);
    double& x = params_.corners[2 * corner];
    double& y = params_.corners[2 * corner + 1];
    x = CornerFromFieldX(geometry_, GetSpinValue(Control(field)), x);
    y = CornerFromFieldY(geometry_, GetSpinValue(Control(field + 1)), y);
}

void PerspectiveDialog::UpdateControls() {
    // The background is snapped to the palette, shown on its button and stored as the shared
    // background in the preferences.
    if (unedited.palette) unedited.palette->FindNearest(&params_.background);
    SetColorButtonColor(Control(kBackgroundButton), params_.background.ToCOLORREF());
    StoreSharedBackground(g_preferences, params_.background, Gray());
    settingsLock = true;
    // Each scale is set from the value SetSliderValue returns, divided by 1000, so params_ holds
    // what the slider took.
    params_.scaleX =
        SetSliderValue(Control(kScaleXSlider), PerspectiveScaleSlider(params_.scaleX)) / 1000.0;
    params_.scaleY =
        SetSliderValue(Control(kScaleYSlider), PerspectiveScaleSlider(params_.scaleY)) / 1000.0;
    SetLabel(Control(kScaleXLabel), PerspectiveScaleText(params_.scaleX));
    SetLabel(Control(kScaleYLabel), PerspectiveScaleText(params_.scaleY));
    EnableWindow(Control(kAdaptCheck), params_.mapping != 0);
    SetButtonChecked(Control(kAdaptCheck), params_.mapping == 2);
    SelectRadio(window(), kSelectionRadio, kImageRadio,
                params_.mapping == 0 ? kSelectionRadio : kImageRadio);
    // The oversampling field is written only when oversampling is allowed.
    if (oversampleAllowed_) SetSpinValue(Control(kOversampleField), params_.oversampling);
    for (int k = 0; k < 4; ++k) {
        WriteCornerFields(k);
        PlaceHandle(k);
    }
    settingsLock = false;
    // Rendering and the Apply state come after the lock is released.
    RenderNow(true, 1);
    OnSettingsChanged();
}

void PerspectiveDialog::OpenAction() {
    Action chosen;
    ILPerspectiveParams stored;
    if (!host().OpenNamedAction(window(), ACTION_PERSPECTIVE, &chosen) || !chosen.block ||
        !DecodeBlock(chosen.block, &stored))
        return;
    params_ = PerspectiveFromStored(stored, oversampleAllowed_);
    UpdateControls();
}

// A handle was dragged: its fields follow, and the corner is read back from
// them (so it lies on whole image pixels). Dragging maps the preview
// without oversampling; the release maps it once more with it.
void PerspectiveDialog::HandleMoved(int handleId) {
    if (settingsLock) return;
    // Finds the corner whose handle moved. Ids that are not handles are ignored.
    int corner = -1;
    for (int k = 0; k < 4; ++k)
        if (kHandleIds[k] == handleId) corner = k;
    if (corner < 0) return;
    const POINT at = GetPointHandlePosition(Control(handleId));
    const int field = FieldOfCorner(corner);
    // The fields are written under the lock so their notifications do not move the handle back.
    settingsLock = true;
    SetSpinValue(Control(field), HandleFieldX(geometry_, at.x));
    SetSpinValue(Control(field + 1), HandleFieldY(geometry_, at.y));
    settingsLock = false;
    ReadCornerFields(corner);
    RenderNow(true, 0);
    OnSettingsChanged();
}

void PerspectiveDialog::OnScale(int id) {
    // The slider is in thousandths: 1500 gives a scale of 1.5. Only the labels and the Apply state
    // change here, not the preview.
    const double scale = GetSliderValue(Control(id)) / 1000.0;
    if (id == kScaleXSlider)
        params_.scaleX = scale;
    else
        params_.scaleY = scale;
    SetLabel(Control(id == kScaleXSlider ? kScaleXLabel : kScaleYLabel),
             PerspectiveScaleText(scale));
    SetLabel(Control(kSizeLabel), PerspectiveSizeText(unedited, params_));
    OnSettingsChanged();
}

INT_PTR PerspectiveDialog::OnCommand(WORD id, WORD code, LPARAM lParam) {
    if (id == kHandleNotify) {
        if (code == ControlChanged)
            HandleMoved(static_cast<int>(lParam));
        else if (code == HandleReleased && params_.mapping != 0 && !settingsLock)
            RenderNow(true, 1);
        return 1;
    }
    if (id >= kFirstField && id <= kLastField) {
        // A field edit reads its corner back and moves the handle under the lock, so the handle's
        // own notification is ignored.
        if (settingsLock) return 1;
        const int corner = kFieldCorner[(id - kFirstField) / 2];
        ReadCornerFields(corner);
        settingsLock = true;
        PlaceHandle(corner);
        settingsLock = false;
        RenderNow(true, 1);
        OnSettingsChanged();
        return 1;
    }
    switch (id) {
        case kScaleXSlider:
        case kScaleYSlider:
            if (code == ControlChanged && !settingsLock) OnScale(id);
            return 1;
        case kSelectionRadio:
        case kImageRadio:
            if (code == ControlChanged && !settingsLock &&
                SelectRadio(window(), kSelectionRadio, kImageRadio, id)) {
                EnableWindow(Control(kAdaptCheck), id == kImageRadio);
                // The new mapping follows the chosen radio and the adapt box.
                params_.mapping =
                    PerspectiveMapping(id == kImageRadio, IsButtonChecked(Control(kAdaptCheck)));
                RenderNow(true, 1);
                OnSettingsChanged();
            }
            return 1;
        case kAdaptCheck:
            if (!settingsLock && params_.mapping != 0) {
                params_.mapping = PerspectiveMapping(true, IsButtonChecked(Control(kAdaptCheck)));
                RenderNow(true, 1);
                OnSettingsChanged();
            }
            return 1;
        default:
            // Other ids, such as the oversampling field and the background button, go to the base
            // dialog.
            return ProjectionToolDialog::OnCommand(id, code, lParam);
    }
}

} // namespace

void ShowPerspectiveDialog(ToolDialogHost& host, const Action* action) {
    // Any image with pixel data opens this dialog. No ToolDialogTakes check is made.
    if (!host.EditedDocument().image.data) return;
    if (!OpenToolDialog(std::make_unique<PerspectiveDialog>(host, action),
                        L"Perspective Projection", 654, 416))
        ReportOperationFailure(host.EditedDocument());
}
