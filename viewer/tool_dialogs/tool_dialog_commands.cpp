/*
 * Looks up a tool dialog's Show function by menu command id, so the main window's commands and
 * stored actions open dialogs the same way. ShowToolDialogByCommand scans the constant table in
 * order and calls the first entry whose command matches, passing the stored action through. The
 * palette entry is a capture-less lambda, which converts to the plain function pointer the table
 * holds, and it drops the action.
 */
#include "viewer/tool_dialogs/tool_dialog_commands.h"

#include "resources/commands.h"
#include "viewer/tool_dialogs/affine_dialog.h"
#include "viewer/tool_dialogs/color_filter_dialog.h"
#include "viewer/tool_dialogs/crop_dialog.h"
#include "viewer/tool_dialogs/expand_dialog.h"
#include "viewer/tool_dialogs/gauss_dialog.h"
#include "viewer/tool_dialogs/palette_dialog.h"
#include "viewer/tool_dialogs/perspective_dialog.h"
#include "viewer/tool_dialogs/projection_3d_dialog.h"
#include "viewer/tool_dialogs/resample_dialog.h"
#include "viewer/tool_dialogs/shift_dialog.h"
#include "viewer/tool_dialogs/tone_mapping_dialog.h"
#include "viewer/tool_dialogs/write_text_dialog.h"

namespace {

// One table row: the command id and the Show function it opens. Every Show function takes the host
// and an optional stored action.
struct ToolDialogCommand {
    uint32_t command;
    void (*show)(ToolDialogHost& host, const Action* action);
};

constexpr ToolDialogCommand kToolDialogs[] = {
    // The palette dialog takes no stored action.
    {CMD_PALETTE, [](ToolDialogHost& host, const Action*) { ShowPaletteDialog(host); }},
    {CMD_TONEMAPPING, ShowToneMappingDialog},
    {CMD_COLOR_FILTER, ShowColorFilterDialog},
    {CMD_GAUSS_FILTER, ShowGaussFilterDialog},
    {CMD_RESAMPLE, ShowResampleDialog},
    {CMD_CROP, ShowCropDialog},
    {CMD_EXPAND, ShowExpandDialog},
    {CMD_SHIFT, ShowShiftDialog},
    {CMD_AFFINE, ShowAffineDialog},
    {CMD_PERSPECTIVE, ShowPerspectiveDialog},
    {CMD_PROJECTION_3D, Show3DProjectionDialog},
    {CMD_WRITE_TEXT, ShowWriteTextDialog},
};

} // namespace

// With duplicate command ids, the first entry wins. True only means a Show function was called; it
// may still open nothing, for example when the image has no current pixels.
bool ShowToolDialogByCommand(ToolDialogHost& host, uint32_t command, const Action* action) {
    for (const ToolDialogCommand& dialog : kToolDialogs)
        if (dialog.command == command) {
            dialog.show(host, action);
            return true;
        }
    return false;
}
