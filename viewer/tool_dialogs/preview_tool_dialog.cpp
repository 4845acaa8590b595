/*
 * Builds and shows the small preview a tool dialog keeps beside its controls. The constructor
 * fixes where the preview sits and how big it is. BuildPreview resamples the document image to
 * that size, either into a float source plus an 8-bit target or into an indexed copy, then wraps
 * previewImage in previewDib for drawing. Paint fills the dialog's background and hands labels and
 * status to the derived dialog, while PaintPreviewFrame and DrawPreview cover the area around the
 * preview and the preview itself.
 */
#include "viewer/tool_dialogs/preview_tool_dialog.h"

#include <cstdio>

#include "imglib/ops/resample.h"
#include "viewer/controls/control_drawing.h"
#include "viewer/controls/dialog_tips.h"
#include "viewer/logic/filter_preview.h"
#include "viewer/platform/display_bitmap.h"
#include "viewer/settings/preferences_file.h"
#include "viewer/style/style.h"

namespace {

// A preview that cannot be made keeps the dialog closed. Without a library
// message the Show function says "Out of memory": any other refusal is
// told here, by its result.
bool Built(ILHandle* h, ILResult r) {
    if (r == IL_OK) return true;
    if (r == IL_BAD_ARGUMENT)
        ILError(h, "The preview cannot be made: invalid argument");
    else if (r == IL_UNSUPPORTED_PIXEL_TYPE)
        ILError(h, "The preview cannot be made: unsupported pixel type");
    else if (r != IL_OUT_OF_MEMORY)
        ILErrorF(h, "The preview cannot be made: failure %d", static_cast<int>(r));
    return false;
}

} // namespace

PreviewToolDialog::PreviewToolDialog(ToolDialogHost& host) : ToolDialog(host) {
    controlsRect = {0, 0, kPreviewAreaLeft, kPreviewAreaSize};
    const ILImage& image = document().image;
    // FitPreview gives the placement of the image scaled into the preview area; BuildPreview later
    // allocates at exactly this width and height.
    preview = FitPreview(image.width, image.height);
    previewTipWindow = CreateToolTipWindow();
}

PreviewToolDialog::~PreviewToolDialog() {
    if (previewTipWindow) DestroyWindow(previewTipWindow);
    previewDib.Free(); // shares previewImage's rows: goes before the images
}

bool PreviewToolDialog::BuildPreview(bool keepPixels) {
    Document& doc = document();
    ILImage& image = doc.image;
    const auto width = static_cast<uint32_t>(preview.width);
    const auto height = static_cast<uint32_t>(preview.height);
    if (!image.palette) {
        // Each step runs only while the one before returned IL_OK, so the first failing result is
        // the one Built reports. previewImage is only allocated here; its pixels come later from
        // previewSource, rendered by the derived dialog.
        ILResult r = ILReallocImage(&previewSource, width, height, IL_BGR_FLOAT, nullptr);
        if (r == IL_OK) r = ILResampleInto(doc.handle, &image, &previewSource, IL_RESAMPLE_COSINE);
        if (r == IL_OK) r = ILReallocImage(&previewImage, width, height, IL_BGR8, nullptr);
        if (!Built(doc.handle, r) || !RenderPreviewDib()) return false;
        // The unedited copy is taken only after the whole preview exists, so a failed build leaves
        // it untouched.
        if (!keepPixels) CopyCurrentImage();
        return true;
    }
    // Indexed images skip the float source, and this path never copies the current image into
    // unedited.
    if (!Built(doc.handle, BuildIndexedPreview(doc.handle, &image, width, height, &previewImage)))
        return false;
    previewImage.palette->MakeOpaque();
    return RenderPreviewDib();
}

bool PreviewToolDialog::RenderPreviewDib() {
    return previewDib.Render(previewImage, document().background, false);
}

void PreviewToolDialog::DrawPreview(HDC context) const {
    if (!previewDib.IsEmpty()) previewDib.Draw(context, preview.x, preview.y);
}

void PreviewToolDialog::AddTipsToolTip(const char* text) {
    if (!tipsEnabled || !g_preferences.dialogTips) return;
    constexpr char kSentence[] = "Use right mouse button to open/save/reset actions.";
    char composed[512];
    // snprintf cuts a composed text longer than 511 characters at the buffer's end.
    if (text)
        std::snprintf(composed, sizeof composed, "%s\r\n\r\n%s", text, kSentence);
    else
        std::snprintf(composed, sizeof composed, "%s", kSentence);
    AddToolTip(previewTipWindow, window(), previewRect, composed);
}

void PreviewToolDialog::PaintPreviewFrame(HDC context) const {
    const int saved = SaveDC(context);
    // Clipping out the image rectangle limits the Highlight fill to the border around it;
    // RestoreDC removes that clip again.
    ExcludeClipRect(context, preview.x, preview.y, preview.x + preview.width,
                    preview.y + preview.height);
    FillRect(context, &previewRect, g_styleBrushes.Highlight);
    RestoreDC(context, saved);
}

void PreviewToolDialog::Paint(HDC context, bool erase) {
    SelectSmallTextStyle(context);
    // The created pen is swapped back out and deleted at the end, which leaves the context's
    // previous pen selected.
    const HGDIOBJ previousPen = SelectObject(context, CreatePen(PS_SOLID, 1, g_styleColors.Text));
    if (erase) {
        RECT client;
        GetClientRect(window(), &client);
        FillRect(context, &controlsRect, g_styleBrushes.Face);
        // The button bar spans the last kToolButtonBarHeight rows of the client area, with a
        // one-pixel Highlight line directly above it.
        const RECT bar = {0, client.bottom - kToolButtonBarHeight, client.right, client.bottom};
        FillRect(context, &bar, g_styleBrushes.Window);
        const RECT line = {0, bar.top - 1, client.right, bar.top};
        FillRect(context, &line, g_styleBrushes.Highlight);
    }
    PaintLabels(context);
    PaintPreviewFrame(context);
    PaintStatus(context);
    DeleteObject(SelectObject(context, previousPen));
}
