// "Palette": the palette of an indexed image as a grid of colour cells with
// the pixel count of each entry; four sliders edit the selected entry of a
// working copy, "Sort" orders the palette by use and renumbers the pixels.
#include "viewer/tool_dialogs/palette_dialog.h"

#include <memory>
#include <new>
#include <string>

#include "imglib/convert/srgb.h"
#include "resources/commands.h"
#include "viewer/controls/control_base.h"
#include "viewer/controls/control_drawing.h"
#include "viewer/controls/owner_button.h"
#include "viewer/controls/slider.h"
#include "viewer/controls/spin_field.h"
#include "viewer/dialogs/library_messages.h"
#include "viewer/logic/filter_results.h"
#include "viewer/logic/menu_rules.h"
#include "viewer/logic/palette_sort.h"
#include "viewer/logic/text_utils.h"
#include "viewer/style/style.h"
#include "viewer/tool_dialogs/dialog_text.h"
#include "viewer/tool_dialogs/tool_dialog.h"

namespace {

// The four sliders have consecutive ids. k = id - kFirstSlider picks red, green, blue or
// transparency, and also indexes kSliderX and kValueX.
enum PaletteControl : int {
    kFirstSlider = 1011, // red, green, blue, transparency
    kLastSlider = 1014,
    kIndexField = 1015,
    kSortButton = 1020,
};
// The grid's area. PaintLabels frames and clears it, and Sort invalidates it.
constexpr RECT kGrid = {238, 6, 593, 361};
constexpr int kSliderX[4] = {20, 71, 122, 184};
constexpr int kValueX[4] = {16, 67, 118, 180};

class PaletteDialog : public ToolDialog {
public:
    explicit PaletteDialog(ToolDialogHost& host);

private:
    void CreateControls(HWND window) override;
    void OnSettingsChanged() override { EnableApplyPreview(true); }
    void PaintLabels(HDC context) override;
    void Reset() override {}
    void OpenAction() override {}
    void SaveAction() override {}
    std::any RunSettings() const override { return workPalette_; }
    ILResult Execute(ToolRun& run) override;
    bool RecordAction(const ToolRun& run, ActionList& history) override;
    INT_PTR OnCommand(WORD id, WORD code, LPARAM lParam) override;
    INT_PTR OnMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

    // At most 256 cells are shown. A palette of 300 entries shows 256, and the index field's
    // maximum follows from this.
    uint32_t Entries() const { return workPalette_.count < 256 ? workPalette_.count : 256; }
    // The shown values of an entry: linear red, green, blue, transparency.
    double ShownValue(uint32_t index, int k) const;
    void SelectCell(uint32_t index, int how);
    void SetValue(int k, int32_t v);
    void Sort();
    void PaintCell(HDC context, uint32_t index) const;
    void FrameCell(HDC context, COLORREF color) const;
    void PaintValues(HDC context) const;

    // The working copy that the sliders edit. Each run takes its own copy through RunSettings.
    ILPalette workPalette_;
    // The framed cell. PaintValues and SetValue check it against Entries before using it.
    uint32_t selected_ = 0;
    // Pixel counts per palette entry, from CountPaletteIndices. Sort reorders them together with
    // the palette.
    PaletteCounts counts_ = {};
    // True when the counts are already in sorted order. In that case the Sort button starts
    // disabled.
    bool sorted_ = true;
};

// With no palette on the unedited image, ready stays false and the dialog has nothing to edit.
PaletteDialog::PaletteDialog(ToolDialogHost& host) : ToolDialog(host) {
    statusText = "";
    CopyCurrentImage();
    if (!unedited.palette) return;
    workPalette_ = *unedited.palette;
    // ready also needs the copied palette to keep its entry count and the pixel count to succeed.
    ready =
        workPalette_.count == unedited.palette->count && CountPaletteIndices(unedited, &counts_);
    sorted_ = PaletteCountsSorted(counts_, workPalette_.count);
}

// k 0 to 2 read red, green and blue through ILSrgbTable16. Any other k reads transparency from
// alpha.
double PaletteDialog::ShownValue(uint32_t index, int k) const {
    const ILPaletteEntry& e = workPalette_.entries[index];
    switch (k) {
        case 0:
            return ILSrgbTable16[e.red];
        case 1:
            return ILSrgbTable16[e.green];
        case 2:
            return ILSrgbTable16[e.blue];
        default:
            return PaletteTransparencyOf(e.alpha);
    }
}

void PaletteDialog::CreateControls(HWND window) {
    for (int k = 0; k < 4; ++k)
        CreateSlider(window, kFirstSlider + k, kSliderX[k], 34, 230, 0, 1000, 0, true);
    CreateSpinField(window, kIndexField, 52, 306, 48, 0,
                    static_cast<int32_t>(Entries() > 0 ? Entries() - 1 : 0), 0);
    const HWND sort = CreateSmallButton(window, kSortButton, L"Sort", 180, 335, 52);
    EnableWindow(sort, !sorted_);
    // With how 0 the index field is left alone. The sliders take the selected entry's values, both
    // as value and as default.
    SelectCell(selected_, 0);
    tipsEnabled = false;
}

void PaletteDialog::PaintCell(HDC context, uint32_t index) const {
    const CellSquare at = PaletteCellSquare(index);
    uint8_t bgr[3];
    // ReadBGR8 fills blue, green, red, while RGB takes red first, so the bytes are passed in
    // reverse.
    workPalette_.ReadBGR8(index, bgr);
    const HBRUSH brush = CreateSolidBrush(RGB(bgr[2], bgr[1], bgr[0]));
    // Each cell is 21 by 21 pixels. FrameCell draws one pixel outside it, as a 23 by 23 frame.
    const RECT square = {at.left, at.top, at.left + 21, at.top + 21};
    FillRect(context, &square, brush);
    DeleteObject(brush);
}

void PaletteDialog::FrameCell(HDC context, COLORREF color) const {
    const CellSquare at = PaletteCellSquare(selected_);
    const RECT frame = {at.left - 1, at.top - 1, at.left + 22, at.top + 22};
    const HBRUSH brush = CreateSolidBrush(color);
    FrameRect(context, &frame, brush);
    DeleteObject(brush);
}

void PaletteDialog::PaintValues(HDC context) const {
    if (selected_ >= Entries()) return;
    for (int k = 0; k < 4; ++k)
        DrawValueText(context, kValueX[k], 272, 42, FormatFixedPoint(ShownValue(selected_, k), 3));
    std::string count = std::to_string(counts_[selected_]);
    // The count is right-aligned in 11 characters: "42" gets 9 leading spaces.
    if (count.size() < 11) count.insert(0, 11 - count.size(), ' ');
    DrawValueText(context, 155, 308, 76, count);
}

// The grid is filled white before the cells are painted, so the cells come last. A full repaint
// frames the selection in the system highlight colour.
void PaletteDialog::PaintLabels(HDC context) {
    FrameRect(context, &kGrid, g_styleBrushes.Text);
    const RECT inside = {kGrid.left + 1, kGrid.top + 1, kGrid.right - 1, kGrid.bottom - 1};
    FillRect(context, &inside, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    struct Text {
        int x, y;
        const char* text;
    };
    static const Text kTexts[] = {{21, 15, "Red"},      {68, 15, "Green"},   {121, 15, "Blue"},
                                  {180, 15, "Transp."}, {16, 308, "Index:"}, {118, 308, "Pixels:"}};
    for (const Text& t : kTexts)
        DrawText8(context, t.x, t.y, t.text);
    PaintValues(context);
    FrameCell(context, GetSysColor(COLOR_HIGHLIGHT));
    for (uint32_t i = 0; i < Entries(); ++i)
        PaintCell(context, i);
}

// The old frame is erased in white, the grid's background, before selected_ changes, and the new
// frame is drawn in black. With how 2 the index field is also written under settingsLock, so its
// notification does not select the cell again.
void PaletteDialog::SelectCell(uint32_t index, int how) {
    if (index >= Entries()) return;
    if (how == 2) {
        settingsLock = true;
        SetSpinValue(Control(kIndexField), static_cast<int32_t>(index));
        settingsLock = false;
    }
    HDC context = GetDC(window());
    FrameCell(context, RGB(255, 255, 255));
    selected_ = index;
    FrameCell(context, RGB(0, 0, 0));
    SelectSmallTextStyle(context);
    PaintValues(context);
    ReleaseDC(window(), context);
    for (int k = 0; k < 4; ++k) {
        const int32_t v = PaletteSliderOf(ShownValue(index, k));
        SetSliderValue(Control(kFirstSlider + k), v);
        SetSliderDefault(Control(kFirstSlider + k), v);
    }
}

// Colour channels turn v / 1000 into a 16-bit sRGB value with ILLinearToSrgb16. Transparency
// passes v itself to PaletteAlphaOf. Only this value's text and the selected cell are redrawn.
void PaletteDialog::SetValue(int k, int32_t v) {
    if (selected_ >= Entries()) return;
    ILPaletteEntry& e = workPalette_.entries[selected_];
    const float linear = static_cast<float>(v) / 1000.0f;
    switch (k) {
        case 0:
            e.red = ILLinearToSrgb16(linear);
            break;
        case 1:
            e.green = ILLinearToSrgb16(linear);
            break;
        case 2:
            e.blue = ILLinearToSrgb16(linear);
            break;
        default:
            e.alpha = PaletteAlphaOf(v);
            break;
    }
    HDC context = GetDC(window());
    SelectSmallTextStyle(context);
    DrawValueText(context, kValueX[k], 272, 42, FormatFixedPoint(ShownValue(selected_, k), 3));
    PaintCell(context, selected_);
    ReleaseDC(window(), context);
    EnableApplyPreview(true);
}

// Orders the working palette and the image's own by use, most used first,
// and renumbers the pixels at once. Indices beyond the palette keep their
// values. The image shows the same colours afterwards; nothing is recorded,
// but the image counts as changed.
void PaletteDialog::Sort() {
    if (working) return; // the run reads the pixels
    // Sorting uses the counts, most used first.
    const PaletteOrder order = SortPaletteByCount(counts_, workPalette_.count);
    Document& doc = document();
    // The pixels are renumbered first. If that fails, no palette or count is reordered.
    if (!RemapPaletteIndices(&doc.image, order)) return;
    ReorderPalette(&workPalette_, order);
    // The unedited palette and, when it is a separate object, the document's palette take the same
    // order, so pixels and palettes stay in agreement.
    ReorderPalette(unedited.palette, order);
    if (doc.image.palette && doc.image.palette != unedited.palette)
        ReorderPalette(doc.image.palette, order);
    ReorderCounts(&counts_, order);
    doc.NoteUnrecordedChange();
    sorted_ = true;
    EnableWindow(Control(kSortButton), FALSE);
    // How 2 refreshes the index field, the sliders and the values for whatever entry now sits at
    // the same index.
    SelectCell(selected_, 2);
    InvalidateRect(window(), &kGrid, FALSE);
    host().RefreshImageView(false);
}

ILResult PaletteDialog::Execute(ToolRun& run) {
    const ILPalette& palette = SettingsOf<ILPalette>(run);
    if (palette.count == 0) return IL_OUT_OF_MEMORY; // the copy failed
    // The result uses the source's pixels with the edited palette.
    return PaletteResult(*run.source, palette, &run.result);
}

// A palette edit records no action; it still counts as an unsaved change,
// and a replay from the undo snapshot asks before it drops it.
bool PaletteDialog::RecordAction(const ToolRun&, ActionList&) {
    document().NoteUnrecordedChange();
    return true;
}

INT_PTR PaletteDialog::OnCommand(WORD id, WORD code, LPARAM lParam) {
    if (id >= kFirstSlider && id <= kLastSlider) {
        // Slider changes are ignored while settingsLock is set.
        if (code == ControlChanged && !settingsLock)
            SetValue(id - kFirstSlider, static_cast<int32_t>(lParam));
        return 1;
    }
    if (id == kIndexField) {
        // The field's own changes select with how 1, which does not write the field back. Changes
        // made by SelectCell under settingsLock are ignored.
        if (!settingsLock) SelectCell(static_cast<uint32_t>(GetSpinValue(Control(kIndexField))), 1);
        return 1;
    }
    if (id == kSortButton) {
        if (code == ControlChanged) {
            Sort();
            // Preview and Apply are enabled after a click even when Sort returned early.
            EnableApplyPreview(true);
        }
        return 1;
    }
    return 0;
}

INT_PTR PaletteDialog::OnMessage(HWND, UINT message, WPARAM, LPARAM lParam) {
    // Clicks are ignored while a run is working. Coordinates are read as signed shorts, and
    // PaletteCellAt gives a negative cell outside the grid.
    if (message == WM_LBUTTONDOWN && !working) {
        const int32_t cell =
            PaletteCellAt(static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)));
        if (cell >= 0) SelectCell(static_cast<uint32_t>(cell), 2);
    }
    return 0;
}

} // namespace

void ShowPaletteDialog(ToolDialogHost& host) {
    const ILImage& image = host.EditedDocument().image;
    // Only an image with pixel data and a palette, which ToolDialogTakes accepts for the Palette
    // command, opens the dialog.
    if (!image.data || !image.palette || !ToolDialogTakes(CMD_PALETTE, image.type, image.bits))
        return;
    if (!OpenToolDialog(std::make_unique<PaletteDialog>(host), L"Palette", 599, 393))
        ReportOperationFailure(host.EditedDocument());
}
