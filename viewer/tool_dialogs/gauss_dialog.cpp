/*
 * Sharpens, blurs or blooms the current image, with sliders for amount, radius and gain, one radio
 * per operation and a check box per channel. The settings live in block_: it starts from the
 * defaults or from a stored Gauss action, the controls write into it, and UpdateControls pushes it
 * back to them after Reset or OpenAction. A run works from the copy RunSettings makes: the block
 * with its recorded channels plus the channel flags read from the boxes. Execute allocates a
 * target of the source's size and type and filters into it, and RecordAction pushes the same
 * recorded block into the history.
 */
#include "viewer/tool_dialogs/gauss_dialog.h"

#include <string>

#include "imglib/ops/gauss.h"
#include "resources/commands.h"
#include "viewer/actions/history_push.h"
#include "viewer/controls/control_base.h"
#include "viewer/controls/control_drawing.h"
#include "viewer/controls/label.h"
#include "viewer/controls/owner_button.h"
#include "viewer/controls/slider.h"
#include "viewer/dialogs/library_messages.h"
#include "viewer/logic/menu_rules.h"
#include "viewer/logic/tool_ranges.h"
#include "viewer/platform/wide_text.h"
#include "viewer/tool_dialogs/dialog_text.h"
#include "viewer/tool_dialogs/paint_text.h"
#include "viewer/tool_dialogs/tool_dialog.h"
#include "viewer/tool_settings/gauss_settings.h"
#include "viewer/logic/picture_budget.h"

namespace {

// The three operation radios have consecutive ids, so id - kFirstOperationRadio + 1 is the
// operation number 1 to 3. The four channel boxes are also consecutive, so EnableChannelBoxes can
// loop from kAlphaBox to kBlueBox.
enum GaussControl : int {
    kAmountSlider = 1010,
    kRadiusSlider = 1011,
    kGainSlider = 1012,
    kAmountLabel = 1015,
    kRadiusLabel = 1016,
    kGainLabel = 1017,
    kFirstOperationRadio = 1021, // sharpen, blur, bloom
    kLastOperationRadio = 1023,
    kAlphaBox = 1030,
    kRedBox = 1031,
    kGreenBox = 1032, // "gray channel" on grey images
    kBlueBox = 1033,
};
// The sliders' captions, which their values follow.
const WCHAR kAmountName[] = L"Filter:", kRadiusName[] = L"Radius:", kGainName[] = L"Gain:";

class GaussDialog final : public ToolDialog {
public:
    // grey_ and hasAlpha_ are read from the image type here because CreateControls needs them to
    // decide which boxes to create. A stored action is used only when it is a Gauss action whose
    // block decodes; GaussFromStored receives the defaults as its fallback.
    GaussDialog(ToolDialogHost& host, const Action* action) : ToolDialog(host) {
        statusText = "Apply filter...";
        percentBar.Init(86, 330, 200);
        const ILImage& image = document().image;
        grey_ = ILPixelModel(image.type) == IL_MODEL_GRAY;
        hasAlpha_ = ILHasAlpha(image.type);
        block_ = GaussDefaults();
        GaussBlock stored;
        if (action && action->type == ACTION_GAUSS_FILTER && DecodeBlock(action->block, &stored))
            block_ = GaussFromStored(stored, block_);
        CopyCurrentImage();
        ready = true;
    }

private:
    void CreateControls(HWND window) override {
        const WCHAR* operations[] = {L"sharpen", L"blur", L"bloom"};
        // Radio i stands for operation i + 1, and the radio that matches block_.operation starts
        // checked.
        for (int i = 0; i < 3; ++i)
            CreateRadioButton(window, kFirstOperationRadio + i, operations[i], 10, 30 + 19 * i, 100,
                              block_.operation == i + 1);
        // A grey image gets a single box under kGreenBox, and kRedBox and kBlueBox are never
        // created. GaussApplyEnabled and GaussRunChannels receive grey_ so they can read the boxes
        // the right way.
        if (grey_) {
            CreateCheckBox(window, kGreenBox, L"gray channel", 180, 30, 100, true);
        } else {
            CreateCheckBox(window, kRedBox, L"red channel", 180, 30, 100, true);
            CreateCheckBox(window, kGreenBox, L"green channel", 180, 49, 100, true);
            CreateCheckBox(window, kBlueBox, L"blue channel", 180, 68, 100, true);
        }
        // The alpha box exists only for types with alpha, and it starts unchecked while the colour
        // boxes start checked.
        if (hasAlpha_) CreateCheckBox(window, kAlphaBox, L"alpha channel", 180, 87, 100, false);
        // Each value a gap after its caption.
        CreateLabel(window, kAmountLabel, L"", ValueAfterName(window, 10, kAmountName), 136, 48, 0);
        CreateLabel(window, kRadiusLabel, L"", ValueAfterName(window, 115, kRadiusName), 136, 56,
                    0);
        CreateLabel(window, kGainLabel, L"", ValueAfterName(window, 220, kGainName), 136, 44, 0);
        // The sliders hold slider units, not block values. The Gauss*Slider helpers convert block
        // values to slider units, and OnCommand converts them back.
        CreateSlider(window, kAmountSlider, 11, 155, 156, kGaussAmountRange.minimum,
                     kGaussAmountRange.maximum, GaussAmountSlider(block_.amount), true);
        CreateSlider(window, kRadiusSlider, 116, 155, 156, kGaussRadiusRange.minimum,
                     kGaussRadiusRange.maximum, GaussRadiusSlider(block_.radius), true);
        CreateSlider(window, kGainSlider, 221, 155, 156, kGaussGainRange.minimum,
                     kGaussGainRange.maximum, GaussGainSlider(block_.gain), true);
        ShowValueLabels();
        // With bloom selected the channel boxes are disabled. SelectOperation keeps this in step
        // later.
        EnableChannelBoxes(block_.operation != kGaussBloom);
    }
    void OnSettingsChanged() override {
        // Preview and Apply are enabled only when GaussApplyEnabled accepts the checked boxes for
        // this image's colour model.
        EnableApplyPreview(GaussApplyEnabled(Boxes(), grey_, hasAlpha_));
    }
    void PaintLabels(HDC context) override {
        DrawSeparator(context, 107);
        PaintText(context, 10, 136, kAmountName);
        PaintText(context, 115, 136, kRadiusName);
        PaintText(context, 220, 136, kGainName);
        DrawScaleTicks(context, 29, 160, 146, 11);
        DrawScaleTicks(context, 134, 160, 146, 11);
        DrawScaleTicks(context, 239, 160, 145, 11);
        const struct {
            int x, y;
            const WCHAR* text;
        } scales[] = {{41, 153, L"100%"}, {41, 226, L"50%"},  {41, 299, L"1%"},
                      {146, 153, L"100"}, {146, 226, L"50"},  {146, 299, L"1"},
                      {251, 153, L"1.0"}, {251, 226, L"0.5"}, {251, 299, L"0.0"}};
        for (const auto& s : scales)
            PaintText(context, s.x, s.y, s.text);
        SelectTextStyle(context);
        PaintText(context, 10, 10, L"Operation");
        PaintText(context, 10, 116, L"Settings");
    }
    // Only amount, radius and gain go back to their defaults. The operation and the channel boxes
    // stay as they are, and UpdateControls re-selects the current operation.
    void Reset() override {
        const GaussBlock defaults = GaussDefaults();
        block_.amount = defaults.amount;
        block_.radius = defaults.radius;
        block_.gain = defaults.gain;
        UpdateControls();
    }
    // If the choice is cancelled or the block does not decode, nothing changes.
    void OpenAction() override {
        Action chosen;
        GaussBlock stored;
        if (!host().OpenNamedAction(window(), ACTION_GAUSS_FILTER, &chosen) ||
            !DecodeBlock(chosen.block, &stored))
            return;
        block_ = GaussFromStored(stored, block_);
        UpdateControls();
    }
    void SaveAction() override {
        Action action;
        if (MakeAction(ACTION_GAUSS_FILTER, RecordedBlock(), &action))
            host().SaveNamedAction(window(), action);
    }
    // The block with the channels the run filters and those it records.
    struct Settings {
        GaussBlock recorded;
        // Filled by GaussRunChannels, in the order ILGaussParamsSetChannels takes its four channel
        // arguments.
        uint8_t channels[4];
    };
    // The boxes are read once, here, when the run is set up. Execute sees only this copy, not the
    // live controls.
    std::any RunSettings() const override {
        Settings s{RecordedBlock(), {}};
        GaussRunChannels(Boxes(), grey_, hasAlpha_, s.channels);
        return s;
    }
    ILResult Execute(ToolRun& run) override {
        const Settings& s = SettingsOf<Settings>(run);
        const ILImage& source = *run.source;
        // If the target cannot be allocated within the budget, that result is returned and nothing
        // is filtered.
        const ILResult allocated =
            AllocPictureInBudget(run.handle, &run.result, source.width, source.height, source.type);
        if (allocated != IL_OK) return allocated;
        const GaussBlock& b = s.recorded;
        ILGaussParams p;
        // The filter reads operation, amount, radius and gain from the recorded block, but its
        // channels come from the run's flags, not from b.channels.
        ILGaussParamsInit(&p, b.operation, b.amount, b.radius, b.gain);
        ILGaussParamsSetChannels(&p, s.channels[0], s.channels[1], s.channels[2], s.channels[3]);
        // The library reads the source only.
        return ILGaussFilter(&p, run.handle, const_cast<ILImage*>(run.source), &run.result);
    }
    bool RecordAction(const ToolRun& run, ActionList& history) override {
        // The block recorded here is the same RecordedBlock that SaveAction stores.
        return PushHistoryGaussFilter(history, SettingsOf<Settings>(run).recorded);
    }
    INT_PTR OnCommand(WORD id, WORD code, LPARAM lParam) override {
        switch (id) {
            case kAmountSlider:
            case kRadiusSlider:
            case kGainSlider:
                if (code == ControlChanged) {
                    const int32_t value = static_cast<int32_t>(lParam);
                    // Amount and gain are in hundredths of a slider step, so a slider value of 75
                    // becomes 0.75. The radius is taken as it is.
                    if (id == kAmountSlider) block_.amount = value / 100.0f;
                    if (id == kRadiusSlider) block_.radius = value;
                    if (id == kGainSlider) block_.gain = value / 100.0f;
                    ShowValueLabels();
                    OnSettingsChanged();
                }
                // Each id this dialog handles returns 1 even for codes it ignores. Returning 0
                // leaves the command unhandled.
                return 1;
            case kFirstOperationRadio:
            case kFirstOperationRadio + 1:
            case kLastOperationRadio:
                // For example, id 1022 selects operation 2, blur.
                if (code == ControlChanged) SelectOperation(id - kFirstOperationRadio + 1);
                return 1;
            case kAlphaBox:
            case kRedBox:
            case kGreenBox:
            case kBlueBox:
                if (code == ControlChanged) OnSettingsChanged();
                return 1;
            default:
                return 0;
        }
    }

    GaussChannelBoxes Boxes() const {
        GaussChannelBoxes b;
        b.red = IsButtonChecked(Control(kRedBox));
        b.green = IsButtonChecked(Control(kGreenBox));
        b.blue = IsButtonChecked(Control(kBlueBox));
        b.alpha = IsButtonChecked(Control(kAlphaBox));
        return b;
    }
    // A copy of block_ with its channels encoded from the boxes by GaussRecordChannels.
    // SaveAction, RunSettings and the history all use it.
    GaussBlock RecordedBlock() const {
        GaussBlock b = block_;
        GaussRecordChannels(Boxes(), grey_, hasAlpha_, b.channels);
        return b;
    }
    // If SelectRadio refuses the id, the operation, the box enabling and the preview state all
    // stay unchanged.
    void SelectOperation(int op) {
        if (!SelectRadio(window(), kFirstOperationRadio, kLastOperationRadio,
                         kFirstOperationRadio + op - 1))
            return;
        block_.operation = op;
        EnableChannelBoxes(op != kGaussBloom);
        OnSettingsChanged();
    }
    void EnableChannelBoxes(bool on) {
        // Ids that have no created window give a null handle and are skipped. Grey images hit this
        // for kRedBox and kBlueBox.
        for (int id = kAlphaBox; id <= kBlueBox; ++id)
            if (HWND box = Control(id)) EnableWindow(box, on);
    }
    void ShowValueLabels() {
        SetLabel(kAmountLabel, GaussAmountText(block_.amount));
        SetLabel(kRadiusLabel, GaussRadiusText(block_.radius));
        SetLabel(kGainLabel, GaussGainText(block_.gain));
    }
    void SetLabel(int id, const std::string& text) {
        WCHAR wide[32];
        WidenText(text, wide);
        SetLabelText(Control(id), wide);
    }
    // Sliders first, then the value labels, then SelectOperation, which also sets whether the
    // boxes are enabled.
    void UpdateControls() {
        SetSliderValue(Control(kAmountSlider), GaussAmountSlider(block_.amount));
        SetSliderValue(Control(kRadiusSlider), GaussRadiusSlider(block_.radius));
        SetSliderValue(Control(kGainSlider), GaussGainSlider(block_.gain));
        ShowValueLabels();
        SelectOperation(block_.operation);
        // Preview again after a preview, unless no channel is checked.
        OnSettingsChanged();
    }

    // The dialog's live settings. Its channels are filled only in the copies RecordedBlock makes.
    GaussBlock block_;
    bool grey_ = false, hasAlpha_ = false;
};

} // namespace

void ShowGaussFilterDialog(ToolDialogHost& host, const Action* action) {
    const ILImage& image = host.EditedDocument().image;
    // The dialog opens only for an image with pixel data that ToolDialogTakes accepts for the
    // Gauss command.
    if (!image.data || !ToolDialogTakes(CMD_GAUSS_FILTER, image.type, image.bits)) return;
    if (!OpenToolDialog(std::make_unique<GaussDialog>(host, action), L"Gauss Filter", 298, 354))
        ReportOperationFailure(host.EditedDocument());
}
