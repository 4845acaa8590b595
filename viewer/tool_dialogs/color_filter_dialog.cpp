// "Color Filter": hue and strength of a tint for the lights and for the
// shadows, with a live preview drawn on the small preview image at every
// slider step, and a strip of the hues beside each hue slider.
#include "viewer/tool_dialogs/color_filter_dialog.h"

#include <memory>
#include <string>
#include <vector>

#include "imglib/convert/srgb.h"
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
#include "viewer/tool_settings/color_filter_settings.h"

namespace {

// The row of names and values: short of the preview, a clear gap apart.
constexpr int kLabelsY = 30;
constexpr int kLabelsRight = 268;
constexpr int kLabelGap = 10;

// Slider ids; OnCommand handles these four only and takes the new position from lParam.
enum ColorFilterControl : int {
    kLightHue = 1010,
    kLightStrength = 1011,
    kShadowHue = 1020,
    kShadowStrength = 1021,
};

// sliders_ keeps the slider positions, the form saved actions store, and settings_ the library
// parameters Take makes from them; the two change only together.
class ColorFilterDialog : public FilterToolDialog<ColorFilterBlock, ILColorFilterParams> {
public:
    ColorFilterDialog(ToolDialogHost& host, const Action* action);

private:
    void CreateControls(HWND window) override;
    void OnSettingsChanged() override;
    void PaintLabels(HDC context) override;
    void Reset() override;
    void OpenAction() override;
    ColorFilterBlock CurrentBlock() const override { return ColorFilterBlockOf(sliders_); }
    ILColorFilterParams CurrentParams() const override { return settings_; }
    INT_PTR OnCommand(WORD id, WORD code, LPARAM lParam) override;

    bool FillStrips();
    // The settings from slider values; the library's tint follows.
    void Take(const ColorFilterSliders& values);
    void DrawValueLabels(HDC context) const;
    void Redraw();

    DibBuffer lightStrip_, shadowStrip_;
    ColorFilterSliders sliders_;
    ILColorFilterParams settings_;
};

ColorFilterDialog::ColorFilterDialog(ToolDialogHost& host, const Action* action)
    : FilterToolDialog(host, ACTION_COLOR_FILTER, ILColorFilter, PushHistoryColorFilter) {
    statusText = "Apply filter...";
    percentBar.Init(84, 392, 184);
    ColorFilterBlock stored;
    if (action && action->type == ACTION_COLOR_FILTER && action->block &&
        DecodeBlock(action->block, &stored))
        sliders_ = ColorFilterSlidersOf(stored);
    Take(sliders_);
    // The dialog is ready only when both hue strips and the filter preview were built.
    ready = FillStrips() && BuildFilterPreview();
}

// Row i: the hue 360 - 1.16 i degrees at chroma 95, lightness 85 for the
// lights and 57.5 for the shadows, as 8-bit sRGB.
bool ColorFilterDialog::FillStrips() {
    for (int light = 0; light < 2; ++light) {
        // Pass 1 fills the light strip, pass 0 the shadow strip.
        DibBuffer& strip = light ? lightStrip_ : shadowStrip_;
        // A one-pixel-wide 24-bit bitmap with one row per hue; a failed Create makes the dialog
        // not ready.
        if (!strip.Create(1, kHueStripRows, 24, nullptr)) return false;
        for (int32_t row = 0; row < kHueStripRows; ++row) {
            float lab[3], r, g, b;
            HueStripLab(row, light != 0, lab);
            ILLabToRgb(lab[0], lab[1], lab[2], &r, &g, &b);
            // Bitmap pixels are stored blue, green, red, so the linear channels are encoded to
            // 8-bit sRGB in that order.
            uint8_t* pixel = strip.pixels + row * strip.stride;
            pixel[0] = ILLinearToSrgb8(b);
            pixel[1] = ILLinearToSrgb8(g);
            pixel[2] = ILLinearToSrgb8(r);
        }
    }
    return true;
}

void ColorFilterDialog::Take(const ColorFilterSliders& values) {
    sliders_ = values;
    const ColorFilterBlock b = ColorFilterBlockOf(values);
    // The library parameters are initialised from the block form of the sliders, the same form
    // saved actions carry.
    ILColorFilterInit(&settings_, b.lightHue, b.lightStrength, b.shadowHue, b.shadowStrength);
}

void ColorFilterDialog::CreateControls(HWND window) {
    // Hue sliders run 0 to 360 and strength sliders 0 to 100; the first preview is rendered here
    // from settings_.
    CreateSlider(window, kLightHue, 31, 49, 320, 0, 360, sliders_.lightHue, true);
    CreateSlider(window, kLightStrength, 69, 49, 320, 0, 100, sliders_.lightStrength, true);
    CreateSlider(window, kShadowHue, 165, 49, 320, 0, 360, sliders_.shadowHue, true);
    CreateSlider(window, kShadowStrength, 203, 49, 320, 0, 100, sliders_.shadowStrength, true);
    RenderColorFilterPreview(settings_, document().handle, previewSource, unedited.palette,
                             &previewImage);
    RenderPreviewDib();
    AddTipsToolTip(nullptr);
}

void ColorFilterDialog::OnSettingsChanged() {
    EnableApplyPreview(ColorFilterApplyEnabled(sliders_));
}

// The four names with their values, laid out and painted as one row: each
// value a gap after its name, the labels a clear gap apart.
void ColorFilterDialog::DrawValueLabels(HDC context) const {
    static const char* const kNames[4] = {"Hue", "Filter", "Hue", "Filter"};
    static const int kNameX[4] = {11, 67, 145, 201};
    std::string values[4] = {
        ColorFilterHueLabel(sliders_.lightHue), ColorFilterStrengthLabel(sliders_.lightStrength),
        ColorFilterHueLabel(sliders_.shadowHue), ColorFilterStrengthLabel(sliders_.shadowStrength)};
    int nameWidths[4];
    LabelSlot slots[4];
    for (int i = 0; i < 4; ++i) {
        // Widths are measured in the text style the context holds; Redraw selects the small style
        // before calling.
        nameWidths[i] = Text8Width(context, kNames[i]);
        // The blanks that pad a value to its length are not drawn: the row
        // is cleared below, and their opaque box would run into the preview.
        values[i].erase(values[i].find_last_not_of(' ') + 1);
        // Each slot starts at its column's x and is as wide as the name, the gap and the value
        // together.
        slots[i] = {kNameX[i], nameWidths[i] + kValueGap + Text8Width(context, values[i])};
    }
    const std::vector<int> x = LayoutLabelRow(slots, 2, kLabelsRight, kLabelGap, 4);
    // The whole row is filled with the face colour first, so a shorter new value leaves nothing of
    // the old one.
    const RECT line = {0, kLabelsY, kLabelsRight, kLabelsY + g_interfaceFonts.smallLineHeight};
    FillRect(context, &line, g_styleBrushes.Face);
    for (int i = 0; i < 4; ++i) {
        DrawText8(context, x[i], kLabelsY, kNames[i]);
        DrawText8(context, x[i] + nameWidths[i] + kValueGap, kLabelsY, values[i]);
    }
}

void ColorFilterDialog::PaintLabels(HDC context) {
    DrawPreview(context);
    // The hue strips stand left of the hue sliders, each one-pixel column stretched to 16 wide.
    lightStrip_.DrawScaled(context, 11, 54, 16, kHueStripRows);
    shadowStrip_.DrawScaled(context, 145, 54, 16, kHueStripRows);
    // Nine ticks for each hue slider and eleven for each strength slider, one every 10 percent
    // from 0 to 100.
    DrawScaleTicks(context, 50, 54, 309, 9);
    DrawScaleTicks(context, 88, 54, 309, 11);
    DrawScaleTicks(context, 184, 54, 309, 9);
    DrawScaleTicks(context, 222, 54, 309, 11);
    struct Text {
        int x, y;
        const char* text;
    };
    // Strength names: 100% at y 47, 50% at 201 and 0% at 356, 154 and 155 pixels apart.
    static const Text kSmall[] = {{96, 47, "100%"},  {96, 201, "50%"},  {96, 356, "0%"},
                                  {230, 47, "100%"}, {230, 201, "50%"}, {230, 356, "0%"}};
    for (const Text& t : kSmall)
        DrawText8(context, t.x, t.y, t.text);
    DrawValueLabels(context);
    SelectTextStyle(context);
    DrawText8(context, 11, 7, "Light");
    DrawText8(context, 145, 7, "Shadow");
    SelectSmallTextStyle(context);
}

// Renders the preview from settings_ and paints the value row and the preview straight into a
// window context, then updates Apply.
void ColorFilterDialog::Redraw() {
    RenderColorFilterPreview(settings_, document().handle, previewSource, unedited.palette,
                             &previewImage);
    RenderPreviewDib();
    HDC context = GetDC(window());
    SelectSmallTextStyle(context);
    DrawValueLabels(context);
    DrawPreview(context);
    ReleaseDC(window(), context);
    OnSettingsChanged();
}

void ColorFilterDialog::Reset() {
    // The sliders are moved to the defaults, then Take and Redraw bring the settings, labels and
    // preview in line.
    const ColorFilterSliders defaults;
    SetSliderValue(Control(kLightHue), defaults.lightHue);
    SetSliderValue(Control(kLightStrength), defaults.lightStrength);
    SetSliderValue(Control(kShadowHue), defaults.shadowHue);
    SetSliderValue(Control(kShadowStrength), defaults.shadowStrength);
    Take(defaults);
    Redraw();
}

void ColorFilterDialog::OpenAction() {
    Action chosen;
    ColorFilterBlock stored;
    if (!host().OpenNamedAction(window(), ACTION_COLOR_FILTER, &chosen) || !chosen.block ||
        !DecodeBlock(chosen.block, &stored))
        return;
    const ColorFilterSliders values = ColorFilterSlidersOf(stored);
    // Take receives what each SetSliderValue call returns, and Redraw then shows the result.
    Take({SetSliderValue(Control(kLightHue), values.lightHue),
          SetSliderValue(Control(kLightStrength), values.lightStrength),
          SetSliderValue(Control(kShadowHue), values.shadowHue),
          SetSliderValue(Control(kShadowStrength), values.shadowStrength)});
    Redraw();
}

INT_PTR ColorFilterDialog::OnCommand(WORD id, WORD code, LPARAM lParam) {
    if (id != kLightHue && id != kLightStrength && id != kShadowHue && id != kShadowStrength)
        return 0;
    // Only a changed position outside settingsLock is applied: a copy of the sliders gets the one
    // new value, and Take and Redraw follow.
    if (code == ControlChanged && !settingsLock) {
        ColorFilterSliders values = sliders_;
        const auto v = static_cast<int32_t>(lParam);
        switch (id) {
            case kLightHue:
                values.lightHue = v;
                break;
            case kLightStrength:
                values.lightStrength = v;
                break;
            case kShadowHue:
                values.shadowHue = v;
                break;
            // Only kShadowStrength is left once the ids are narrowed above.
            default:
                values.shadowStrength = v;
                break;
        }
        Take(values);
        Redraw();
    }
    return 1;
}

} // namespace

void ShowColorFilterDialog(ToolDialogHost& host, const Action* action) {
    const ILImage& image = host.EditedDocument().image;
    // The dialog opens only for image data of a type and bit depth that ToolDialogTakes accepts
    // for the colour filter command; a failed open is reported.
    if (!image.data || !ToolDialogTakes(CMD_COLOR_FILTER, image.type, image.bits)) return;
    if (!OpenToolDialog(std::make_unique<ColorFilterDialog>(host, action), L"Color Filter", 654,
                        416))
        ReportOperationFailure(host.EditedDocument());
}
