// "Crop": margins to remove from the four sides, set in six fields kept
// consistent with each other or drawn on the preview with the mouse (a band
// with Ctrl, then moving the selection or dragging its edges); the preview
// shows what lies outside the selection masked.
#include "viewer/tool_dialogs/crop_dialog.h"

#include <memory>

#include "imglib/ops/geometry.h"
#include "imglib/ops/resample.h"
#include "viewer/actions/action_types.h"
#include "viewer/actions/history_push.h"
#include "viewer/controls/control_base.h"
#include "viewer/controls/control_drawing.h"
#include "viewer/controls/owner_button.h"
#include "viewer/controls/spin_field.h"
#include "viewer/dialogs/library_messages.h"
#include "viewer/platform/display_bitmap.h"
#include "viewer/settings/preferences_file.h"
#include "viewer/style/style.h"
#include "viewer/tool_dialogs/dialog_text.h"
#include "viewer/tool_dialogs/preview_tool_dialog.h"
#include "viewer/tool_settings/crop_settings.h"

namespace {

// Control ids. The six fields run from 1021 to 1026, and OnCommand treats that whole range as
// fields. The three radios take 1041 to 1043; a radio's id minus kDarkenRadio plus one is the
// stored mask mode (darken 1, lighten 2, invert 3).
enum CropControl : int {
    kLeftField = 1021,
    kWidthField = 1022,
    kRightField = 1023,
    kTopField = 1024,
    kHeightField = 1025,
    kBottomField = 1026,
    kDarkenRadio = 1041, // 1041 + mask mode - 1
    kInvertRadio = 1043,
};

class CropDialog : public PreviewToolDialog {
public:
    CropDialog(ToolDialogHost& host, const Action* action);
    ~CropDialog() override;

private:
    void CreateControls(HWND window) override;
    void OnSettingsChanged() override;
    void PaintLabels(HDC context) override;
    void Reset() override;
    void OpenAction() override;
    void SaveAction() override;
    // Each run gets the current state by value in a std::any, and Execute and RecordAction read it
    // back with SettingsOf<CropState> rather than from state_.
    std::any RunSettings() const override { return state_; }
    ILResult Execute(ToolRun& run) override;
    bool RecordAction(const ToolRun& run, ActionList& history) override;
    INT_PTR OnCommand(WORD id, WORD code, LPARAM lParam) override;
    INT_PTR OnMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

    bool BuildCropPreview();
    void ApplyMask();
    void PaintPreview(HDC context);
    void RepaintPreview();
    // Writes the six values into their fields (their notifications ignored).
    void ShowFields();
    void ApplyMargins(const MarginsBlock& margins);
    void SelectionToMargins();
    void OnField(WORD id);
    // A half-open test: a preview at x 300 that is 200 wide holds x 300 to 499, and the same rule
    // applies to y.
    bool InPreview(int x, int y) const {
        return x >= preview.x && x < preview.x + preview.width && y >= preview.y &&
               y < preview.y + preview.height;
    }
    void SetHitCursor(int x, int y);
    void DrawBand(HDC context) const;
    void OnMouseMove(int x, int y);

    DibBuffer clearDib_; // the preview without the mask
    CropState state_;
    // mouseX_ and mouseY_ hold the last position OnMouseMove saw, for the Ctrl key handler. dragX_
    // and dragY_ hold the press point for a band, and the last position during a move or edge
    // drag, so each move yields only the step since the previous one.
    int32_t mouseX_ = 0, mouseY_ = 0, dragX_ = 0, dragY_ = 0;
    // The band shown on screen, in client coordinates; it is empty when none is drawn, and
    // DrawBand relies on that to skip drawing.
    RECT bandRect_ = {};
    // The selection in client coordinates; it is derived from state_ on each paint and changed
    // directly while dragging.
    ILRect selection_ = {};
    // 0 when no drag runs, kCropBand for a Ctrl band, and otherwise the hit code that CropHitCode
    // gave at the press.
    int32_t mouseMode_ = 0;
};

CropDialog::CropDialog(ToolDialogHost& host, const Action* action) : PreviewToolDialog(host) {
    statusText = "Crop...";
    relayoutOnRefresh = true;
    const ILImage& image = document().image;
    MarginsBlock stored;
    // The margins are zero unless a crop action with a block is given and that block decodes.
    if (!(action && action->type == ACTION_CROP && action->block &&
          DecodeBlock(action->block, &stored)))
        stored = {};
    // The state is built against the full image size, while selection_ maps it onto the preview's
    // rectangle.
    state_ = CropOpened(stored, image.width, image.height);
    selection_ = CropSelectionRect(state_, preview);
    // A failed preview build leaves ready false.
    ready = BuildCropPreview();
}

CropDialog::~CropDialog() {
    clearDib_.Free();
}

// The preview as 8-bit B, G, R: previewSource clear, previewImage masked.
bool CropDialog::BuildCropPreview() {
    Document& doc = document();
    const auto w = static_cast<uint32_t>(preview.width), h = static_cast<uint32_t>(preview.height);
    // Both preview images share the preview's size and the 3-byte format, which ApplyMask relies
    // on when it walks them with one width and height. The clear source is resampled from the
    // whole document image.
    if (ILReallocImage(&previewSource, w, h, IL_BGR8, nullptr) != IL_OK ||
        ILResampleInto(doc.handle, &doc.image, &previewSource, IL_RESAMPLE_COSINE) != IL_OK ||
        ILReallocImage(&previewImage, w, h, IL_BGR8, nullptr) != IL_OK)
        return false;
    // The masked copy is filled before any DIB is rendered from the images.
    ApplyMask();
    // clearDib_ holds the unmasked preview composed on the document background, and it is used
    // later for the inside of the selection.
    if (!clearDib_.Render(previewSource, doc.background, false) || !RenderPreviewDib())
        return false;
    CopyCurrentImage();
    return true;
}

void CropDialog::ApplyMask() {
    // The mode is read on each call, so a radio change needs only this pass and a repaint.
    const int32_t mode = g_preferences.cropPreviewMask;
    for (uint32_t y = 0; y < previewSource.height; ++y) {
        const uint8_t* in = previewSource.data + y * previewSource.stride;
        uint8_t* out = previewImage.data + y * previewImage.stride;
        // Each BGR8 pixel has three bytes, and each byte is mapped on its own through
        // CropMaskSample; rows are reached through each image's stride.
        for (uint32_t i = 0; i < 3 * previewSource.width; ++i)
            out[i] = CropMaskSample(in[i], mode);
    }
}

void CropDialog::CreateControls(HWND window) {
    const MarginsBlock& m = state_.margins;
    const int32_t w = state_.imageWidth, h = state_.imageHeight;
    // Each margin ranges from 0 to one less than its image dimension, and width and height range
    // from 1 to the full dimension, so no single field can ask for an empty crop.
    CreateSpinField(window, kTopField, 100, 60, 68, 0, h - 1, m.top);
    CreateSpinField(window, kLeftField, 31, 110, 68, 0, w - 1, m.left);
    CreateSpinField(window, kRightField, 169, 110, 68, 0, w - 1, m.right);
    CreateSpinField(window, kBottomField, 100, 160, 68, 0, h - 1, m.bottom);
    CreateSpinField(window, kWidthField, 58, 230, 68, 1, w, state_.cropWidth);
    CreateSpinField(window, kHeightField, 144, 230, 68, 1, h, state_.cropHeight);
    const int mode = g_preferences.cropPreviewMask;
    // Any stored mode other than 2 or 3 selects darken, so an unset or unknown value still checks
    // one radio.
    CreateRadioButton(window, kDarkenRadio, L"darken", 10, 312, 66, mode != 2 && mode != 3);
    CreateRadioButton(window, kDarkenRadio + 1, L"lighten", 10, 332, 66, mode == 2);
    CreateRadioButton(window, kInvertRadio, L"invert", 10, 352, 66, mode == 3);
    AddTipsToolTip(
        "Use left mouse button + CTRL to select.\r\n"
        "Move/resize the selection with the left mouse button.");
}

void CropDialog::OnSettingsChanged() {
    // Apply follows CropApplyEnabled for the current state, and the preview is repainted to show
    // the new selection.
    EnableApplyPreview(CropApplyEnabled(state_));
    RepaintPreview();
}

// Outside the selection the masked preview, inside it the clear one.
void CropDialog::PaintPreview(HDC context) {
    // The selection is recomputed from state_ here, so every paint follows the margins even after
    // a drag changed selection_.
    selection_ = CropSelectionRect(state_, preview);
    const int saved = SaveDC(context);
    // The clip leaves out the selection, so the masked preview only lands outside it. RestoreDC
    // removes that clip before the clear part is drawn.
    ExcludeClipRect(context, selection_.left, selection_.top, selection_.right, selection_.bottom);
    DrawPreview(context);
    RestoreDC(context, saved);
    // The offset of the clear part is taken relative to the preview's corner: with the preview at
    // x 300 and the selection's left edge at 350, the part starts 50 pixels into the DIB.
    clearDib_.DrawRect(context, preview.x, preview.y, selection_.left - preview.x,
                       selection_.top - preview.y, selection_.right - selection_.left,
                       selection_.bottom - selection_.top);
}

void CropDialog::RepaintPreview() {
    // Before the window exists there is nothing to paint on.
    if (!window()) return;
    HDC context = GetDC(window());
    PaintPreview(context);
    ReleaseDC(window(), context);
}

void CropDialog::PaintLabels(HDC context) {
    // Painting the labels includes the preview, so a full repaint of the dialog redraws the
    // preview too.
    PaintPreview(context);
    DrawSeparator(context, 279);
    struct Text {
        int x, y;
        const char* text;
    };
    static const Text kSmall[] = {{100, 43, "top border"},   {31, 93, "left border"},
                                  {169, 93, "right border"}, {100, 143, "bottom border"},
                                  {58, 213, "image width"},  {144, 213, "image height"}};
    for (const Text& t : kSmall)
        DrawText8(context, t.x, t.y, t.text);
    // The headings take the text style, and the small style is selected again afterwards.
    SelectTextStyle(context);
    DrawText8(context, 10, 10, "Selection:");
    DrawText8(context, 10, 290, "Preview mask:");
    SelectSmallTextStyle(context);
}

void CropDialog::ShowFields() {
    // The previous lock value is restored rather than cleared, so a caller that already holds the
    // lock still holds it after this returns.
    const bool locked = settingsLock;
    settingsLock = true;
    const MarginsBlock& m = state_.margins;
    SetSpinValue(Control(kLeftField), m.left);
    SetSpinValue(Control(kRightField), m.right);
    SetSpinValue(Control(kTopField), m.top);
    SetSpinValue(Control(kBottomField), m.bottom);
    SetSpinValue(Control(kWidthField), state_.cropWidth);
    SetSpinValue(Control(kHeightField), state_.cropHeight);
    settingsLock = locked;
}

void CropDialog::ApplyMargins(const MarginsBlock& margins) {
    // The state takes the margins first, then the fields, then Apply and the preview follow. Reset
    // and OpenAction both go through this order.
    CropApplyMargins(&state_, margins);
    ShowFields();
    OnSettingsChanged();
}

void CropDialog::SelectionToMargins() {
    // The selection, in preview coordinates, is mapped back into margins of the full image before
    // the fields and preview follow it.
    CropSelectionToMargins(&state_, selection_, preview);
    ShowFields();
    OnSettingsChanged();
}

void CropDialog::Reset() {
    // Resetting takes the same path as opening stored margins, with all four margins zero.
    ApplyMargins({});
}

void CropDialog::OpenAction() {
    Action chosen;
    MarginsBlock stored;
    // Nothing changes when the user cancels or the chosen block does not decode.
    if (host().OpenNamedAction(window(), ACTION_CROP, &chosen) && chosen.block &&
        DecodeBlock(chosen.block, &stored))
        ApplyMargins(stored);
}

void CropDialog::SaveAction() {
    Action action;
    // Only the four margins are stored, not the crop width and height.
    if (MakeAction(ACTION_CROP, state_.margins, &action)) host().SaveNamedAction(window(), action);
}

ILResult CropDialog::Execute(ToolRun& run) {
    const CropState& s = SettingsOf<CropState>(run);
    // Left and top give the origin of the kept region, and the crop width and height give its
    // size; unlike the expand tool, no colour is passed.
    return ILCropImage(run.handle, const_cast<ILImage*>(run.source), &run.result,
                       s.margins.left, s.margins.top, s.cropWidth, s.cropHeight, nullptr);
}

bool CropDialog::RecordAction(const ToolRun& run, ActionList& history) {
    return PushHistoryCrop(history, SettingsOf<CropState>(run).margins);
}

void CropDialog::OnField(WORD id) {
    // The value comes from the edited field itself. The state before the change is kept to find
    // which other fields changed.
    const int32_t value = GetSpinValue(Control(id));
    const CropState before = state_;
    // The default case stands for kHeightField, the only field id that is not listed.
    switch (id) {
        case kLeftField:
            CropLeftTyped(&state_, value);
            break;
        case kRightField:
            CropRightTyped(&state_, value);
            break;
        case kTopField:
            CropTopTyped(&state_, value);
            break;
        case kBottomField:
            CropBottomTyped(&state_, value);
            break;
        case kWidthField:
            CropWidthTyped(&state_, value);
            break;
        default:
            CropHeightTyped(&state_, value);
            break;
    }
    // The other fields are written back when they changed; the one being
    // typed into only gets the value the margins took (its text waits until
    // typing is over, as a rewrite would move its caret).
    settingsLock = true;
    // The writes below raise EN_CHANGE, which OnCommand drops while settingsLock is set, so they
    // do not re-enter OnField.
    const auto update = [&](int field, int32_t was, int32_t now) {
        if (field == id) {
            if (now != value) CorrectSpinValue(Control(field), now);
        } else if (was != now) {
            SetSpinValue(Control(field), now);
        }
    };
    const MarginsBlock &b = before.margins, &m = state_.margins;
    update(kLeftField, b.left, m.left);
    update(kRightField, b.right, m.right);
    update(kTopField, b.top, m.top);
    update(kBottomField, b.bottom, m.bottom);
    update(kWidthField, before.cropWidth, state_.cropWidth);
    update(kHeightField, before.cropHeight, state_.cropHeight);
    OnSettingsChanged();
    // The lock is cleared rather than restored, because OnField is only reached when the lock was
    // not held.
    settingsLock = false;
}

INT_PTR CropDialog::OnCommand(WORD id, WORD code, LPARAM) {
    // The range 1021 to 1026 covers all six fields, width and height included; other notification
    // codes from them are swallowed as well.
    if (id >= kLeftField && id <= kBottomField) {
        if (!settingsLock && code == EN_CHANGE) OnField(id);
        return 1;
    }
    if (id >= kDarkenRadio && id <= kInvertRadio) {
        // The mode is stored and the masked copy recomputed only when SelectRadio accepts the
        // change.
        if (code == ControlChanged && SelectRadio(window(), kDarkenRadio, kInvertRadio, id)) {
            // Example: invert, id 1043, stores 1043 - 1041 + 1 = 3.
            g_preferences.cropPreviewMask = static_cast<uint8_t>(id - kDarkenRadio + 1);
            ApplyMask();
            RepaintPreview();
        }
        return 1;
    }
    return 0;
}

void CropDialog::SetHitCursor(int x, int y) {
    LPCSTR cursor = IDC_ARROW;
    // Hit codes combine as bits. 1 and 2 alone take the horizontal arrow, and 4 and 8 the vertical
    // one. 5 = 1|4 and 10 = 2|8 take the NW-SE arrow, and 6 = 2|4 and 9 = 1|8 the NE-SW arrow. Any
    // other code, 0 included, keeps the plain arrow.
    switch (CropHitCode(state_, selection_, preview, x, y)) {
        case 1:
        case 2:
            cursor = IDC_SIZEWE;
            break;
        case 4:
        case 8:
            cursor = IDC_SIZENS;
            break;
        case 5:
        case 10:
            cursor = IDC_SIZENWSE;
            break;
        case 6:
        case 9:
            cursor = IDC_SIZENESW;
            break;
        case kCropMove:
            cursor = IDC_SIZEALL;
            break;
        default:
            break;
    }
    SetCursor(LoadCursorA(nullptr, cursor));
}

// The band is drawn and erased with the same inverting pen.
void CropDialog::DrawBand(HDC context) const {
    // An empty band is neither drawn nor erased.
    if (IsRectEmpty(&bandRect_)) return;
    // With NOTXOR mixing, drawing the identical rectangle a second time restores the pixels, so
    // the old band disappears without repainting the preview.
    const int rop = SetROP2(context, R2_NOTXORPEN);
    // The null brush leaves the inside untouched, so only the outline is inverted.
    const HGDIOBJ brush = SelectObject(context, GetStockObject(NULL_BRUSH));
    const HGDIOBJ pen = SelectObject(context, GetStockObject(BLACK_PEN));
    Rectangle(context, bandRect_.left, bandRect_.top, bandRect_.right, bandRect_.bottom);
    // The previous pen, brush and mix mode are put back in reverse order.
    SelectObject(context, pen);
    SelectObject(context, brush);
    SetROP2(context, rop);
}

void CropDialog::OnMouseMove(int x, int y) {
    // The position is kept for the Ctrl key handler, which has no coordinates of its own.
    mouseX_ = x, mouseY_ = y;
    // Without a drag only the cursor changes: a cross over the preview while Ctrl is held, and
    // otherwise the cursor for what a press here would hit.
    if (mouseMode_ == 0) {
        if (GetKeyState(VK_CONTROL) < 0)
            SetCursor(LoadCursorA(nullptr, InPreview(x, y) ? IDC_CROSS : IDC_ARROW));
        else
            SetHitCursor(x, y);
        return;
    }
    if (mouseMode_ == kCropBand) {
        SetCursor(LoadCursorA(nullptr, IDC_ARROW));
        HDC context = GetDC(window());
        // The old band is erased first and then the new one is drawn, spanning from the press
        // point to the cursor as CropBandRect forms it with the preview.
        DrawBand(context);
        const ILRect band = CropBandRect(dragX_, dragY_, x, y, preview);
        bandRect_ = {band.left, band.top, band.right, band.bottom};
        DrawBand(context);
        ReleaseDC(window(), context);
        return;
    }
    // Moves and edge drags use the step since the previous move: dragging from x 100 to 103 and
    // then to 104 gives steps of 3 and 1.
    const int32_t dx = x - dragX_, dy = y - dragY_;
    dragX_ = x, dragY_ = y;
    // An unchanged position does no margin update and no repaint.
    if (dx == 0 && dy == 0) return;
    CropDragSelection(mouseMode_, dx, dy, preview, &selection_);
    SelectionToMargins();
}

INT_PTR CropDialog::OnMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // The coordinates go through short, so that positions left of or above the client area,
    // reported while the mouse is captured, stay negative.
    const int x = static_cast<short>(LOWORD(lParam)), y = static_cast<short>(HIWORD(lParam));
    switch (message) {
        case WM_LBUTTONDOWN: {
            // While working is set, presses are ignored.
            if (working) return 0;
            mouseMode_ = 0;
            dragX_ = x, dragY_ = y;
            // Ctrl starts a band only inside the preview; a Ctrl press outside it leaves mode 0
            // and starts nothing.
            if (wParam & MK_CONTROL) {
                if (InPreview(x, y)) {
                    SetRectEmpty(&bandRect_);
                    mouseMode_ = kCropBand;
                    SetCursor(LoadCursorA(nullptr, IDC_CROSS));
                }
            } else {
                // Without Ctrl, the hit code at the press becomes the drag mode, and 0 means no
                // drag.
                mouseMode_ = CropHitCode(state_, selection_, preview, x, y);
                SetHitCursor(x, y);
            }
            // For a negative mode the cursor is confined to the preview on screen. That area is
            // the window's corner plus the dialog frame, the small caption and the preview's
            // offset.
            if (mouseMode_ < 0) {
                RECT frame;
                GetWindowRect(window, &frame);
                const int left = frame.left + GetSystemMetrics(SM_CXDLGFRAME) + preview.x;
                const int top = frame.top + GetSystemMetrics(SM_CYSMCAPTION) +
                                GetSystemMetrics(SM_CYDLGFRAME) + preview.y;
                const RECT confine = {left, top, left + preview.width, top + preview.height};
                ClipCursor(&confine);
            }
            // Capture keeps the moves and the release coming while the mouse is outside the
            // dialog.
            if (mouseMode_ != 0) SetCapture(window);
            return 0;
        }
        case WM_MOUSEMOVE:
            OnMouseMove(x, y);
            return 0;
        case WM_LBUTTONUP:
            // A Ctrl press released without a move leaves the band empty, and the selection stays
            // as it was.
            if (mouseMode_ == kCropBand && !IsRectEmpty(&bandRect_)) {
                HDC context = GetDC(window);
                // The band is erased before it becomes the selection, which SelectionToMargins
                // then repaints.
                DrawBand(context);
                ReleaseDC(window, context);
                selection_ = {bandRect_.left, bandRect_.top, bandRect_.right, bandRect_.bottom};
                SetRectEmpty(&bandRect_);
                SelectionToMargins();
            }
            // Cursor confinement and capture end on every release, whatever the mode was.
            ClipCursor(nullptr);
            ReleaseCapture();
            mouseMode_ = 0;
            // The cursor is set again for the release point, now with no drag running.
            OnMouseMove(x, y);
            return 0;
        case WM_SETCURSOR: {
            // Over the dialog's own client area the cursor tells what a press
            // would drag; the class cursor of the dialogs stays as it is.
            if (reinterpret_cast<HWND>(wParam) != window || LOWORD(lParam) != HTCLIENT) return 0;
            POINT at;
            GetCursorPos(&at);
            ScreenToClient(window, &at);
            // During a band the cursor is the arrow, and during other drags it stays as the press
            // set it. Otherwise it follows Ctrl and the hit code.
            if (mouseMode_ == kCropBand)
                SetCursor(LoadCursorA(nullptr, IDC_ARROW));
            else if (mouseMode_ == 0 && keyMode)
                SetCursor(LoadCursorA(nullptr, InPreview(at.x, at.y) ? IDC_CROSS : IDC_ARROW));
            else if (mouseMode_ == 0)
                SetHitCursor(at.x, at.y);
            // Setting the result to TRUE tells the system the cursor is already set, so it does
            // not reset it to the class cursor.
            SetWindowLongPtrW(window, DWLP_MSGRESULT, TRUE);
            return TRUE;
        }
        case WM_KEYDOWN:
        case WM_KEYUP: {
            // Only Ctrl changes the cursor, and auto-repeated key downs are dropped by the
            // comparison with keyMode.
            if (wParam != VK_CONTROL) return 0;
            const bool held = message == WM_KEYDOWN;
            if (held == keyMode) return 0;
            keyMode = held;
            POINT at;
            GetCursorPos(&at);
            // The cursor changes only when no drag runs, the dialog is the window under the cursor
            // and the last known position lies in the preview.
            if (mouseMode_ == 0 && WindowFromPoint(at) == window && InPreview(mouseX_, mouseY_)) {
                if (held)
                    SetCursor(LoadCursorA(nullptr, IDC_CROSS));
                else
                    SetHitCursor(mouseX_, mouseY_);
            }
            return 0;
        }
        default:
            return 0;
    }
}

} // namespace

void ShowCropDialog(ToolDialogHost& host, const Action* action) {
    // Without image data no dialog opens, and a failure to open is reported on the edited
    // document.
    if (!host.EditedDocument().image.data) return;
    if (!OpenToolDialog(std::make_unique<CropDialog>(host, action), L"Crop", 654, 416))
        ReportOperationFailure(host.EditedDocument());
}
