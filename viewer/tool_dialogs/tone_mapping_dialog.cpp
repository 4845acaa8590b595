// "Tonemapping": six sliders over the library's tone-mapping model, with a
// live preview drawn on the small preview image at every step.
#include "viewer/tool_dialogs/tone_mapping_dialog.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "resources/commands.h"
#include "viewer/actions/action_types.h"
#include "viewer/actions/history_push.h"
#include "viewer/controls/control_base.h"
#include "viewer/controls/control_drawing.h"
#include "viewer/controls/slider.h"
#include "viewer/dialogs/library_messages.h"
#include "viewer/logic/control_values.h"
#include "viewer/logic/filter_preview.h"
#include "viewer/logic/menu_rules.h"
#include "viewer/style/style.h"
#include "viewer/tool_dialogs/dialog_text.h"
#include "viewer/tool_dialogs/filter_tool_dialog.h"
#include "viewer/tool_settings/tone_map_settings.h"

namespace {

// Ids 1010 to 1015, one per slider in the order listed; k = id - kFirstSlider throughout.
constexpr int kFirstSlider = 1010; // exposure, black, exponent, chroma, hue, white point

struct SliderPlace {
    int x, y;   // the slider
    int labelY; // its name and value
};
// Index k lies in row k/3 and column k%3: row 0 has its sliders at y=26 with labels at y=7, and
// row 1 has its sliders at y=216 with labels at y=197.
constexpr SliderPlace kPlaces[kToneMapSliderCount] = {{11, 26, 7},   {96, 26, 7},   {181, 26, 7},
                                                      {11, 216, 197}, {96, 216, 197}, {181, 216, 197}};
// The labels of a row stay short of the preview, a clear gap apart.
constexpr int kLabelsRight = 268;
constexpr int kLabelGap = 10;

// The base receives the action type, ILToneMapApply and PushHistoryToneMapping. This class
// supplies the block built from the slider values and the model toneMap_ derived from them.
class ToneMappingDialog : public FilterToolDialog<ToneMapBlock, ILToneMap> {
public:
    ToneMappingDialog(ToolDialogHost& host, const Action* action);

private:
    void CreateControls(HWND window) override;
    void OnSettingsChanged() override;
    void PaintLabels(HDC context) override;
    void Reset() override;
    void OpenAction() override;
    ToneMapBlock CurrentBlock() const override { return ToneMapBlockOf(sliders_); }
    ILToneMap CurrentParams() const override { return toneMap_; }
    INT_PTR OnCommand(WORD id, WORD code, LPARAM lParam) override;

    // Read from the unedited image's pixel model; for gray images the sliders from TONE_CHROMA
    // onward are disabled.
    bool Gray() const { return ILPixelModel(unedited.type) == IL_MODEL_GRAY; }
    HWND Slider(int k) const { return Control(kFirstSlider + k); }
    // A slider's value into the settings and the model, its label rewritten.
    void Take(int k, int32_t v);
    void DrawSliderLabels(HDC context, int only) const;
    // The labels, the preview and the buttons after the settings changed.
    void Redraw(int only);

    // sliders_ holds the raw values; toneMap_ and texts_ are derived from it, by Redraw and by
    // Take respectively.
    ToneMapSliders sliders_;
    ILToneMap toneMap_;
    std::string texts_[kToneMapSliderCount];
};

ToneMappingDialog::ToneMappingDialog(ToolDialogHost& host, const Action* action)
    : FilterToolDialog(host, ACTION_TONEMAPPING, ILToneMapApply, PushHistoryToneMapping) {
    statusText = "Mapping...";
    percentBar.Init(84, 392, 184);
    ToneMapBlock stored;
    // A null block is skipped before decoding. The labels and the model are built before the
    // window exists, and ready rests on whether BuildFilterPreview succeeds.
    if (action && action->type == ACTION_TONEMAPPING && action->block &&
        DecodeBlock(action->block, &stored))
        sliders_ = ToneMapSlidersOf(stored);
    for (int k = 0; k < kToneMapSliderCount; ++k)
        texts_[k] = ToneMapLabel(static_cast<ToneMapSlider>(k), sliders_.v[k]);
    ToneMapModelOf(ToneMapBlockOf(sliders_), &toneMap_);
    ready = BuildFilterPreview();
}

void ToneMappingDialog::CreateControls(HWND window) {
    for (int k = 0; k < kToneMapSliderCount; ++k) {
        const SliderRange range = kToneMapRanges[k];
        const HWND slider = CreateSlider(window, kFirstSlider + k, kPlaces[k].x, kPlaces[k].y, 160,
                                         range.minimum, range.maximum, sliders_.v[k], true);
        if (k >= TONE_CHROMA && Gray()) EnableWindow(slider, FALSE);
    }
    // The preview is rendered once at creation so that the first paint already reflects the stored
    // settings.
    RenderToneMapPreview(toneMap_, document().handle, previewSource, unedited.palette,
                         &previewImage);
    RenderPreviewDib();
    AddTipsToolTip(nullptr);
}

void ToneMappingDialog::OnSettingsChanged() {
    // Apply and Preview stay off while the sliders are neutral.
    EnableApplyPreview(!ToneMapIsNeutral(sliders_));
}

// The names, each with its value a gap after it, row by row: a row is laid
// out and painted whole (the row of `only`, or both for -1), so that a
// label that makes way for a wide neighbour leaves nothing of itself behind.
void ToneMappingDialog::DrawSliderLabels(HDC context, int only) const {
    static const char* const kNames[kToneMapSliderCount] = {"Exposure", "Black", "Exponent",
                                                            "Chroma",   "Hue",   "Whitepoint"};
    const int mode = SetBkMode(context, TRANSPARENT);
    for (int row = 0; row < 2; ++row) {
        // only/3 picks the row: slider 4 redraws row 1 alone, while -1 passes both rows.
        if (only >= 0 && only / 3 != row) continue;
        std::string values[3];
        int nameWidths[3];
        LabelSlot slots[3];
        for (int c = 0; c < 3; ++c) {
            const int k = 3 * row + c;
            // The blanks that pad a value (for a plus sign, to a fixed
            // length) are no part of its width.
            const size_t first = texts_[k].find_first_not_of(' ');
            // A text of blanks only leaves the value empty. For "  0.5 ", first=2 and the last
            // non-blank is at 4, so substr(2, 3) gives "0.5".
            if (first != std::string::npos)
                values[c] = texts_[k].substr(first, texts_[k].find_last_not_of(' ') + 1 - first);
            nameWidths[c] = Text8Width(context, kNames[k]);
            // Each slot starts one pixel left of its slider and is as wide as the name, kValueGap
            // and the trimmed value together.
            slots[c] = {kPlaces[k].x - 1,
                        nameWidths[c] + kValueGap + Text8Width(context, values[c])};
        }
        // The returned x positions place the names, and each value follows its name after
        // kValueGap.
        const std::vector<int> x = LayoutLabelRow(slots, 2, kLabelsRight, kLabelGap, 4);
        const int y = kPlaces[3 * row].labelY;
        // The whole strip up to kLabelsRight is wiped first, because labels are drawn transparent
        // and can move between layouts.
        const RECT line = {0, y, kLabelsRight, y + g_interfaceFonts.smallLineHeight};
        FillRect(context, &line, g_styleBrushes.Face);
        for (int c = 0; c < 3; ++c) {
            DrawText8(context, x[c], y, kNames[3 * row + c]);
            DrawText8(context, x[c] + nameWidths[c] + kValueGap, y, values[c]);
        }
    }
    SetBkMode(context, mode);
}

void ToneMappingDialog::PaintLabels(HDC context) {
    DrawPreview(context);
    DrawSliderLabels(context, -1);
    struct Ticks {
        int x, y, count;
    };
    static const Ticks kTicks[] = {{29, 31, 21},  {114, 31, 11},  {199, 31, 20},
                                   {29, 221, 21}, {114, 221, 13}, {199, 221, 13}};
    // Tick scales are drawn at fixed positions, in the order of kPlaces.
    for (const Ticks& t : kTicks)
        DrawScaleTicks(context, t.x, t.y, 149, t.count);
    struct Scale {
        int x, y;
        const char* text;
    };
    static const Scale kScales[] = {
        {40, 24, "2.0"},          {40, 98, "1.0"},         {40, 173, "0.0"},
        {40, 214, "200%"},        {40, 288, "100%"},       {40, 363, "0%"},
        {125, 24, "0.5"},         {125, 98, "0.0"},        {125, 173, "-0.5"},
        {125, 214, "180\u00B0"},  {125, 288, "0\u00B0"},   {125, 363, "-180\u00B0"},
        {210, 24, "4.0"},         {210, 63, "3.0"},        {210, 102, "2.0"},
        {210, 142, "1.0"},        {210, 173, "0.2"},       {210, 214, "9500\u00B0"},
        {210, 288, "6500\u00B0"}, {210, 363, "3500\u00B0"}};
    for (const Scale& s : kScales)
        DrawText8(context, s.x, s.y, s.text);
}

void ToneMappingDialog::Take(int k, int32_t v) {
    sliders_.v[k] = v;
    texts_[k] = ToneMapLabel(static_cast<ToneMapSlider>(k), v);
}

void ToneMappingDialog::Redraw(int only) {
    // Runs after every change: it rebuilds the model from sliders_, renders the preview, and
    // repaints the chosen row's labels and the preview through a window DC outside WM_PAINT.
    ToneMapModelOf(ToneMapBlockOf(sliders_), &toneMap_);
    RenderToneMapPreview(toneMap_, document().handle, previewSource, unedited.palette,
                         &previewImage);
    RenderPreviewDib();
    HDC context = GetDC(window());
    SelectSmallTextStyle(context);
    DrawSliderLabels(context, only);
    DrawPreview(context);
    ReleaseDC(window(), context);
    OnSettingsChanged();
}

void ToneMappingDialog::Reset() {
    // Takes the value each slider reports after its reset, then does a single Redraw for all six.
    for (int k = 0; k < kToneMapSliderCount; ++k)
        Take(k, ResetSlider(Slider(k)));
    Redraw(-1);
}

void ToneMappingDialog::OpenAction() {
    Action chosen;
    ToneMapBlock stored;
    if (!host().OpenNamedAction(window(), ACTION_TONEMAPPING, &chosen) || !chosen.block ||
        !DecodeBlock(chosen.block, &stored))
        return;
    const ToneMapSliders values = ToneMapSlidersOf(stored);
    for (int k = 0; k < kToneMapSliderCount; ++k)
        Take(k, SetSliderValue(Slider(k), values.v[k]));
    Redraw(-1);
}

INT_PTR ToneMappingDialog::OnCommand(WORD id, WORD code, LPARAM lParam) {
    // Ids outside the six sliders return 0 to the framework. Slider notifications with another
    // code, or arriving under settingsLock, are answered with 1 and change nothing.
    if (id < kFirstSlider || id >= kFirstSlider + kToneMapSliderCount) return 0;
    if (code == ControlChanged && !settingsLock) {
        // The new value arrives in lParam; only the changed slider's row of labels is repainted.
        Take(id - kFirstSlider, static_cast<int32_t>(lParam));
        Redraw(id - kFirstSlider);
    }
    return 1;
}

} // namespace

void ShowToneMappingDialog(ToolDialogHost& host, const Action* action) {
    const ILImage& image = host.EditedDocument().image;
    // Refused silently when there is no image data or when ToolDialogTakes rejects this image's
    // type and bits for CMD_TONEMAPPING.
    if (!image.data || !ToolDialogTakes(CMD_TONEMAPPING, image.type, image.bits)) return;
    if (!OpenToolDialog(std::make_unique<ToneMappingDialog>(host, action), L"Tonemapping", 654,
                        416))
        ReportOperationFailure(host.EditedDocument());
}
