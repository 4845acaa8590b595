/*
 * Adds borders around the edited image, either one width on all sides or four separate widths, in
 * a background colour chosen in the dialog. Field and radio notifications update the settings, and
 * each change refreshes the target size label, which moves onto its own line when it would run
 * into the Background button. A run receives an ExpandBlock of margins and colour. Execute turns
 * the margins into a rectangle with ExpandRectOf and passes it with the colour to ILCropImage. The
 * colour follows the image: it is made grey for grey images and matched to the nearest palette
 * entry for indexed ones.
 */
#include "viewer/tool_dialogs/expand_dialog.h"

#include <string>

#include "imglib/ops/geometry.h"
#include "viewer/actions/action_apply.h"
#include "viewer/actions/history_push.h"
#include "viewer/controls/control_base.h"
#include "viewer/controls/label.h"
#include "viewer/controls/owner_button.h"
#include "viewer/controls/spin_field.h"
#include "viewer/dialogs/color_chooser.h"
#include "viewer/dialogs/library_messages.h"
#include "viewer/logic/control_values.h"
#include "viewer/settings/preferences_file.h"
#include "viewer/style/style.h"
#include "viewer/tool_dialogs/dialog_text.h"
#include "viewer/tool_dialogs/paint_text.h"
#include "viewer/tool_dialogs/tool_dialog.h"
#include "viewer/tool_settings/background_settings.h"
#include "viewer/tool_settings/expand_settings.h"
#include "viewer/platform/wide_text.h"

namespace {

// OnCommand finds a width through its id minus kAllSidesField, so the five field ids must stay
// consecutive in this order.
enum ExpandControl : int {
    kAllSidesField = 1020, // then left, right, top, bottom
    kLeftField = 1021,
    kRightField = 1022,
    kTopField = 1023,
    kBottomField = 1024,
    kAllSidesRadio = 1025,
    kSpecifiedSidesRadio = 1026,
    kBackgroundButton = 1029,
    kSizeLabel = 1030,
};
// The painted name that the target size follows, at x 9.
const WCHAR kTargetName[] = L"Target image:";
// The row of the name and the size when the size fits after the name.
constexpr int kTargetRowY = 169;
// A size too wide for its room before the Background button (five digits
// and more) takes a line of its own below the name, which moves up.
constexpr int kTargetNameAboveY = 161, kTargetBelowY = 177;
// The Background button's left edge; the size label must end kValueGap before it.
constexpr int kBackgroundX = 191;

bool IsGrey(const ILImage& image) {
    return ILPixelModel(image.type) == IL_MODEL_GRAY;
}

class ExpandDialog final : public ToolDialog {
public:
    ExpandDialog(ToolDialogHost& host, const Action* action) : ToolDialog(host) {
        statusText = "Expand...";
        relayoutOnRefresh = true;
        const ILImage& image = document().image;
        imageWidth_ = image.width;
        imageHeight_ = image.height;
        ExpandBlock stored;
        // A stored expand action gives the borders and the colour. Otherwise the colour is the
        // shared background from the preferences, picked by whether the image is grey.
        if (action && action->type == ACTION_EXPAND && DecodeBlock(action->block, &stored))
            TakeBlock(stored);
        else
            color_ = SharedBackground(g_preferences, IsGrey(image));
        // Both paths end with the palette match, so an indexed image starts with a colour from its
        // palette.
        MatchPalette();
        CopyCurrentImage();
        ready = true;
    }

private:
    void CreateControls(HWND window) override {
        // A little wider than their texts' nominal room, which the interface
        // font overruns.
        CreateRadioButton(window, kAllSidesRadio, L"all sides", 10, 12, 74, settings_.uniform);
        CreateRadioButton(window, kSpecifiedSidesRadio, L"specified sides", 96, 12, 110,
                          !settings_.uniform);
        const MarginsBlock& m = settings_.sides;
        // Every border ranges from 0 to kExpandBorderMaximum.
        CreateSpinField(window, kAllSidesField, 11, 88, 62, 0, kExpandBorderMaximum,
                        settings_.allSides);
        CreateSpinField(window, kTopField, 160, 50, 62, 0, kExpandBorderMaximum, m.top);
        CreateSpinField(window, kLeftField, 96, 88, 62, 0, kExpandBorderMaximum, m.left);
        CreateSpinField(window, kRightField, 224, 88, 62, 0, kExpandBorderMaximum, m.right);
        CreateSpinField(window, kBottomField, 160, 126, 62, 0, kExpandBorderMaximum, m.bottom);
        CreateColorButton(window, kBackgroundButton, L"Background", kBackgroundX, 167, 97,
                          color_.ToCOLORREF());
        // The label starts past the painted name and the gap, 104 pixels wide; PlaceSize may move
        // it below.
        CreateLabel(window, kSizeLabel, L"", ValueAfterName(window, 9, kTargetName), kTargetRowY,
                    104, 0);
        UpdateSize();
        SetMode(settings_.uniform);
    }
    void OnSettingsChanged() override { EnableApplyPreview(ExpandApplyEnabled(settings_)); }
    void PaintLabels(HDC context) override {
        // A vertical line at x 85 separates the all-sides column from the four sides, and a
        // horizontal line at y 158 closes both above the target row.
        RECT line = {85, 0, 86, 158};
        FillRect(context, &line, g_styleBrushes.Highlight);
        line = {0, 158, controlsRect.right, 159};
        FillRect(context, &line, g_styleBrushes.Highlight);
        const COLORREF on = g_styleColors.Text, off = g_styleColors.Shadow;
        // The captions of the group not in use are painted in the shadow colour, matching their
        // disabled fields.
        SetTextColor(context, settings_.uniform ? on : off);
        PaintText(context, 10, 72, L"border");
        SetTextColor(context, settings_.uniform ? off : on);
        PaintText(context, 160, 33, L"top border");
        PaintText(context, 96, 71, L"left border");
        PaintText(context, 224, 71, L"right border");
        PaintText(context, 160, 109, L"bottom border");
        SetTextColor(context, on);
        // The name rises to y 161 when the size sits below it at y 177.
        PaintText(context, 9, sizeBelow_ ? kTargetNameAboveY : kTargetRowY, kTargetName);
    }
    void Reset() override {
        // The lock keeps the field writes below from being stored back as typed values, and
        // OnSettingsChanged runs once, after the lock is released.
        settingsLock = true;
        settings_ = ExpandSettings{};
        ShowWidths();
        SetMode(true);
        SelectRadio(window(), kAllSidesRadio, kSpecifiedSidesRadio, kAllSidesRadio);
        UpdateSize();
        settingsLock = false;
        OnSettingsChanged();
    }
    void OpenAction() override {
        Action chosen;
        ExpandBlock stored;
        if (!host().OpenNamedAction(window(), ACTION_EXPAND, &chosen) ||
            !DecodeBlock(chosen.block, &stored))
            return;
        TakeBlock(stored);
        // The palette match follows the block here, as it does in the constructor.
        MatchPalette();
        settingsLock = true;
        SetMode(settings_.uniform);
        SelectRadio(window(), kAllSidesRadio, kSpecifiedSidesRadio,
                    settings_.uniform ? kAllSidesRadio : kSpecifiedSidesRadio);
        ShowWidths();
        SetColorButtonColor(Control(kBackgroundButton), color_.ToCOLORREF());
        UpdateSize();
        settingsLock = false;
        OnSettingsChanged();
    }
    void SaveAction() override {
        Action action;
        if (MakeAction(ACTION_EXPAND, Block(), &action)) host().SaveNamedAction(window(), action);
    }
    std::any RunSettings() const override { return Block(); }
    ILResult Execute(ToolRun& run) override {
        const ExpandBlock& b = SettingsOf<ExpandBlock>(run);
        CropRect r;
        // Margins that ExpandRectOf rejects fail the run with IL_BAD_ARGUMENT; the rectangle is
        // computed against the size recorded when the dialog opened.
        if (!ExpandRectOf(b.margins, imageWidth_, imageHeight_, &r)) return IL_BAD_ARGUMENT;
        // The library reads the source only.
        return ILCropImage(run.handle, const_cast<ILImage*>(run.source), &run.result, r.x, r.y,
                           r.width, r.height, &b.color);
    }
    bool RecordAction(const ToolRun& run, ActionList& history) override {
        return PushHistoryExpand(history, SettingsOf<ExpandBlock>(run));
    }
    INT_PTR OnCommand(WORD id, WORD code, LPARAM) override {
        switch (id) {
            case kAllSidesField:
            case kLeftField:
            case kRightField:
            case kTopField:
            case kBottomField:
                // While the lock is held, the value is not stored, but the size label is still
                // refreshed.
                if (!settingsLock) {
                    MarginsBlock& m = settings_.sides;
                    int32_t* const widths[] = {&settings_.allSides, &m.left, &m.right, &m.top,
                                               &m.bottom};
                    *widths[id - kAllSidesField] = GetSpinValue(Control(id));
                    OnSettingsChanged();
                }
                UpdateSize();
                return 1;
            case kAllSidesRadio:
            case kSpecifiedSidesRadio:
                // A radio switch enables the matching fields and recomputes the size under the new
                // mode.
                if (code == ControlChanged &&
                    SelectRadio(window(), kAllSidesRadio, kSpecifiedSidesRadio, id)) {
                    SetMode(id == kAllSidesRadio);
                    UpdateSize();
                    OnSettingsChanged();
                }
                return 1;
            case kBackgroundButton:
                ChooseBackground();
                return 1;
            default:
                return 0;
        }
    }

    // A stored block's borders and colour; a grey image takes the colour's
    // grey.
    void TakeBlock(const ExpandBlock& stored) {
        // ExpandFromStored rebuilds the dialog settings from the stored margins.
        settings_ = ExpandFromStored(stored.margins);
        color_ = ControlColorOf(stored.color);
        if (IsGrey(document().image)) color_.MakeGray();
    }
    // An indexed image's borders take the nearest palette entry.
    void MatchPalette() {
        const ILImage& image = document().image;
        // An indexed image without a palette keeps the colour as it is.
        if (ILPixelModel(image.type) == IL_MODEL_INDEXED && image.palette)
            image.palette->FindNearest(&color_);
    }
    void ChooseBackground() {
        const ILImage& image = document().image;
        // A cancelled chooser changes nothing.
        if (!ShowColorChooser(document(), window(), L"Background Color", image.type, color_,
                              image.palette))
            return;
        SetColorButtonColor(Control(kBackgroundButton), color_.ToCOLORREF());
        // The chosen colour becomes the shared background for later dialogs, kept apart for grey
        // and colour images.
        StoreSharedBackground(g_preferences, color_, IsGrey(image));
        OnSettingsChanged();
    }
    void SetMode(bool all) {
        settings_.uniform = all;
        EnableWindow(Control(kAllSidesField), all);
        for (int id = kLeftField; id <= kBottomField; ++id)
            EnableWindow(Control(id), !all);
        // The whole window is invalidated, so PaintLabels repaints the captions in their new
        // colours.
        InvalidateRect(window(), nullptr, TRUE);
    }
    void ShowWidths() {
        const MarginsBlock& m = settings_.sides;
        SetSpinValue(Control(kAllSidesField), settings_.allSides);
        SetSpinValue(Control(kLeftField), m.left);
        SetSpinValue(Control(kRightField), m.right);
        SetSpinValue(Control(kTopField), m.top);
        SetSpinValue(Control(kBottomField), m.bottom);
    }
    void UpdateSize() {
        // The text is widened into 64 units for the label, and the label is then placed by the
        // width of the text.
        const std::string text = ExpandSizeText(settings_, imageWidth_, imageHeight_);
        WCHAR wide[64];
        WidenText(text, wide);
        SetLabelText(Control(kSizeLabel), wide);
        PlaceSize(text);
    }
    void PlaceSize(const std::string& text) {
        // The width is measured in the small font, the same font that ValueAfterName measures the
        // name in.
        int width = 0;
        if (const HDC dc = GetDC(window())) {
            const HGDIOBJ oldFont = SelectObject(dc, g_interfaceFonts.smallFont);
            width = Text8Width(dc, text);
            SelectObject(dc, oldFont);
            ReleaseDC(window(), dc);
        }
        const int after = ValueAfterName(window(), 9, kTargetName);
        // Example: if the value would start at x 100 and the size text is 90 pixels wide, then 190
        // exceeds 191 - 4 = 187 and the size goes below.
        const bool below = after + width > kBackgroundX - kValueGap;
        // Nothing moves unless the placement changes.
        if (below == sizeBelow_) return;
        sizeBelow_ = below;
        const HWND label = Control(kSizeLabel);
        RECT box = {};
        GetClientRect(label, &box);
        if (below)
            MoveWindow(label, 9, kTargetBelowY, kBackgroundX - kValueGap - 9, box.bottom, TRUE);
        else
            MoveWindow(label, after, kTargetRowY, 104, box.bottom, TRUE);
        // The repaint covers both possible rows of the name and the label's area up to the button,
        // so the name is not left painted at its old height.
        const RECT rows = {0, kTargetNameAboveY, kBackgroundX, controlsRect.bottom - 1};
        InvalidateRect(window(), &rows, TRUE);
    }
    // The run's block holds the margins the settings describe and the current colour.
    ExpandBlock Block() const { return {ExpandMarginsOf(settings_), color_}; }

    uint32_t imageWidth_ = 0, imageHeight_ = 0;
    bool sizeBelow_ = false; // the size on a line of its own below the name
    ExpandSettings settings_;
    ILColor color_;
};

} // namespace

void ShowExpandDialog(ToolDialogHost& host, const Action* action) {
    if (!host.EditedDocument().image.data) return;
    // Without image data no dialog opens, and a failure to open is reported on the edited
    // document.
    if (!OpenToolDialog(std::make_unique<ExpandDialog>(host, action), L"Expand", 298, 228))
        ReportOperationFailure(host.EditedDocument());
}
