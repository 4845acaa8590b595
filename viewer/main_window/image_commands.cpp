/*
 * Changes the current image's mode and performs the simple edits: rotate, mirror, invert and
 * swapping red with blue. ChangeImageMode serves both the menu and replayed actions: interactively
 * it asks about dithering, records the change, refreshes the view and shows the new mode in a
 * tooltip; otherwise dither and alpha mode come from the caller, the library's alpha mode is put
 * back afterwards, and nothing is recorded or shown. ConvertMode sends a command either to
 * quantization into an indexed image or to the matching library conversion. A library result of 1
 * counts as success throughout, and only then is history pushed.
 */
#include "viewer/main_window/image_commands.h"

#include <cstring>

#include "imglib/convert/modes.h"
#include "imglib/convert/quantize.h"
#include "imglib/ops/color_ops.h"
#include "imglib/ops/geometry.h"
#include "resources/commands.h"
#include "viewer/dialogs/dither_dialog.h"
#include "viewer/actions/history_push.h"
#include "viewer/dialogs/library_messages.h"
#include "viewer/logic/mode_rules.h"
#include "viewer/logic/preferences.h"
#include "viewer/main_window/main_menu.h"
#include "viewer/dialogs/message_box.h"
#include "viewer/main_window/shown_image_view.h"
#include "viewer/settings/preferences_file.h"
#include "viewer/main_window/tooltips.h"

namespace {

int32_t AskMonochromeDither(MainWindowState& state) {
    // A non-negative kind from the preference is used as it is; a negative one asks the user
    // through the dither dialog.
    const int kind = MonochromeDitherKind(g_preferences.monochromeDither);
    return kind >= 0 ? kind : ShowDitherDialog(state);
}

int32_t AskDither(MainWindowState& state, uint32_t command) {
    switch (DecideDither(command, state.image.bits, g_preferences.dither)) {
        case DitherDecision::Off:
            return 0;
        case DitherDecision::On:
            return 1;
        case DitherDecision::Ask:
            break;
    }
    // DecideDither weighs the command, the image's current bits and the preference; when it says
    // Ask, only a yes answer, 1, turns dithering on.
    return AskConfirmation(state, L"Use Dithering?", false) == 1 ? 1 : 0;
}

ILResult ConvertMode(MainWindowState& state, uint32_t command, int32_t dither) {
    ILHandle* h = state.handle;
    ILImage* image = &state.image;
    // A nonzero bit count from IndexedTargetBits means an indexed target; commands outside this
    // switch return 0, which callers treat as failure.
    if (const uint32_t bits = IndexedTargetBits(command))
        return ConvertToIndexed(state, bits, dither);
    switch (command) {
        case CMD_MODE_MONOCHROME:
            return ILConvertToMonochrome(h, image, dither);
        case CMD_MODE_GRAY2:
            return ILConvertToGray2(h, image, dither);
        case CMD_MODE_GRAY4:
            return ILConvertToGray4(h, image, dither);
        case CMD_MODE_GRAY8:
            return ILConvertToGray8(h, image, dither);
        case CMD_MODE_GRAY16:
            return ILConvertToGray16(h, image);
        case CMD_MODE_GRAY_HALF:
            return ILConvertToGrayHalf(h, image);
        case CMD_MODE_GRAY_FLOAT:
            return ILConvertToGrayFloat(h, image);
        case CMD_MODE_RGB8:
            return ILConvertToRgb8(h, image, dither);
        case CMD_MODE_RGB16:
            return ILConvertToRgb16(h, image);
        case CMD_MODE_RGB_HALF:
            return ILConvertToRgbHalf(h, image);
        case CMD_MODE_RGB_FLOAT:
            return ILConvertToRgbFloat(h, image);
        default:
            return 0;
    }
}

// The menu text (at most 17 units) is converted to UTF-8 after the 12-byte prefix, into the 28
// bytes left in text.
void ShowModeStatus(MainWindowState& state, uint32_t command) {
    WCHAR item[17];
    GetMainMenuText(state, command, item);
    char text[40] = "Image mode: ";
    const size_t used = strlen(text);
    WideCharToMultiByte(CP_UTF8, 0, item, -1, text + used, static_cast<int>(sizeof text - used),
                        nullptr, nullptr);
    ShowStatusTooltip(state, text, true);
}

// Rotate, mirror, invert and swap: a failure records and shows nothing, the
// unchanged image is rendered again.
void FinishSimpleEdit(MainWindowState& state, ILResult result, bool recorded, bool relayout) {
    // Out of memory is shown only when the edit succeeded but could not be recorded; the view is
    // laid out again only when asked and the edit succeeded.
    if (result == 1 && !recorded) ShowOutOfMemory(state);
    RefreshImageView(state, relayout && result == 1);
    SetCursor(LoadCursorA(nullptr, IDC_ARROW));
}

} // namespace

// Returns the mode in force before, so the caller can restore it; useAlpha selects mode 2,
// otherwise 0.
uint8_t ApplyAlphaOption(MainWindowState& state) {
    uint8_t previous = 0;
    ILGetAlphaMode(state.handle, &previous);
    ILSetAlphaMode(state.handle, g_preferences.useAlpha ? 2 : 0);
    return previous;
}

ILResult ConvertToIndexed(MainWindowState& state, uint32_t bits, int32_t dither) {
    ILImage* image = &state.image;
    // An image already indexed with these bits counts as converted without work; otherwise it is
    // quantized in place to 1 << bits colours, so 4 bits gives 16.
    if (ILPixelModel(image->type) == IL_MODEL_INDEXED && image->bits == bits) return 1;
    return ILQuantizeImage(state.handle, image, image, 1 << bits, QuantizerHistogramBits(bits),
                           dither);
}

bool ChangeImageMode(MainWindowState& state, uint32_t command, uint8_t dither, uint8_t alphaMode,
                     bool interactive) {
    // keptAlphaMode is the library's mode before both settings, and it is restored after a
    // replayed change whether or not it succeeded.
    uint8_t keptAlphaMode = 0;
    if (interactive) {
        dither = static_cast<uint8_t>(command == CMD_MODE_MONOCHROME ? AskMonochromeDither(state)
                                                                     : AskDither(state, command));
    } else {
        keptAlphaMode = ApplyAlphaOption(state);
        ILSetAlphaMode(state.handle, alphaMode);
    }
    const ILResult result = ConvertMode(state, command, dither);
    if (result != 1) {
        ReportOperationFailure(state);
        if (!interactive) ILSetAlphaMode(state.handle, keptAlphaMode);
        return false;
    }
    CheckModeMenuRadio(state, command);
    if (!interactive) {
        ILSetAlphaMode(state.handle, keptAlphaMode);
        return true;
    }
    ModeBlock block;
    block.command = static_cast<int32_t>(command);
    block.dither = dither;
    // The recorded block takes the alpha mode in force, since an interactive change does not set
    // one.
    ILGetAlphaMode(state.handle, &block.alphaMode);
    if (!PushHistoryMode(state.history, block)) ShowOutOfMemory(state);
    RefreshImageView(state, false);
    ShowModeStatus(state, command);
    return true;
}

void RotateImage(MainWindowState& state, int32_t degrees) {
    SetCursor(LoadCursorA(nullptr, IDC_WAIT));
    const ILResult result = ILRotateImage(state.handle, &state.image, degrees);
    // A 180-degree turn keeps width and height, so only the other angles ask for a new layout.
    FinishSimpleEdit(state, result, result == 1 && PushHistoryRotate(state.history, degrees),
                     degrees != 180);
}

void MirrorImage(MainWindowState& state, bool leftRight) {
    SetCursor(LoadCursorA(nullptr, IDC_WAIT));
    const ILResult result = ILMirrorImage(state.handle, &state.image, leftRight ? 1 : 0);
    FinishSimpleEdit(state, result, result == 1 && PushHistoryMirror(state.history, leftRight),
                     false);
}

void InvertImage(MainWindowState& state) {
    SetCursor(LoadCursorA(nullptr, IDC_WAIT));
    const ILResult result = ILInvertImage(&state.image);
    FinishSimpleEdit(state, result, result == 1 && PushHistoryInvert(state.history), false);
}

void SwapRedAndBlue(MainWindowState& state) {
    SetCursor(LoadCursorA(nullptr, IDC_WAIT));
    const ILResult result = ILSwapRedBlue(&state.image);
    FinishSimpleEdit(state, result, result == 1 && PushHistorySwapRedBlue(state.history), false);
}
