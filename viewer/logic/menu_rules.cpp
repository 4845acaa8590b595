/*
 * Computes main-menu enable states from MenuFacts as a list of id and state pairs, in which later
 * entries override earlier ones. Tool items are first decided by ToolDialogTakes for the current
 * pixel type and bits, then the image's model overrides the swap and alpha items. Without an
 * image, or while the guard is not free, the image-bound items and the tool range are all
 * disabled.
 */
#include "viewer/logic/menu_rules.h"

#include "imglib/image.h"
#include "resources/commands.h"

// Tonemapping is refused only for 1-bit grey, the Gauss filter for indexed or 1-bit images, and
// Write Text below 8 bits. Any other command is accepted.
bool ToolDialogTakes(unsigned command, uint32_t pixelType, uint32_t bits) {
    const uint32_t model = pixelType & IL_MODEL_MASK;
    switch (command) {
        case CMD_PALETTE:
            return model == IL_MODEL_INDEXED;
        case CMD_TONEMAPPING:
            return !(model == IL_MODEL_GRAY && bits == 1);
        case CMD_COLOR_FILTER:
            return model != IL_MODEL_GRAY;
        case CMD_GAUSS_FILTER:
            return model != IL_MODEL_INDEXED && bits != 1;
        case CMD_WRITE_TEXT:
            return bits >= 8;
        default:
            return true;
    }
}

std::vector<MenuItemState> MainMenuStates(const MenuFacts& facts) {
    std::vector<MenuItemState> out;
    // set appends rather than replaces, so the reader must let the last entry for an id win.
    const auto set = [&](unsigned id, bool enabled) { out.push_back({id, enabled}); };
    const auto setRange = [&](unsigned first, unsigned last, bool enabled) {
        for (unsigned id = first; id <= last; ++id)
            set(id, enabled);
    };

    set(CMD_OPEN_IMAGE, facts.free);
    set(CMD_COPY, facts.image);

    if (facts.image && facts.free) {
        // The alpha menu is enabled here and may be disabled again by the model switch below.
        for (unsigned id : {CMD_SAVE_IMAGE, CMD_PRINT, CMD_MODE_MENU, CMD_RESOLUTION,
                            CMD_TRANSFORM_MENU, CMD_ALPHA_MENU})
            set(id, true);
        set(CMD_NEXT_IMAGE, facts.folderEntries >= 2);
        set(CMD_PREVIOUS_IMAGE, facts.folderEntries >= 2);
        set(CMD_REOPEN_IMAGE, facts.folderEntries > 0);
        set(CMD_SHELL_FOLDER, facts.folderEntries > 0);
        // Every tool item is decided for every image, so that one an earlier
        // image greyed comes back when the image fits it.
        for (unsigned id = CMD_PALETTE; id <= CMD_WRITE_TEXT; ++id)
            set(id, ToolDialogTakes(id, facts.pixelType, facts.bits));
        // For example, an 8-bit grey image keeps the alpha menu but loses Swap Red/Blue, while a
        // 4-bit grey image loses the alpha menu too.
        switch (facts.pixelType & IL_MODEL_MASK) {
            case IL_MODEL_GRAY:
                set(CMD_SWAP_RED_BLUE, false);
                if (facts.bits < 8) set(CMD_ALPHA_MENU, false);
                break;
            case IL_MODEL_INDEXED:
                set(CMD_ALPHA_MENU, false);
                break;
            // Every model other than grey and indexed lands here.
            default: {
                set(CMD_SWAP_RED_BLUE, true);
                set(CMD_ALPHA_LOAD, true);
                // Likewise each alpha item comes back when the image fits it.
                const bool alpha = ILHasAlpha(facts.pixelType);
                set(CMD_ALPHA_ADD, !alpha);
                set(CMD_ALPHA_REMOVE, alpha);
                set(CMD_ALPHA_INVERT, alpha);
                set(CMD_ALPHA_SAVE, alpha);
                break;
            }
        }
    } else {
        // Every tool item is disabled too, so none stays enabled from an earlier image.
        for (unsigned id : {CMD_SAVE_IMAGE, CMD_NEXT_IMAGE, CMD_PREVIOUS_IMAGE, CMD_REOPEN_IMAGE,
                            CMD_SHELL_FOLDER, CMD_PRINT, CMD_MODE_MENU, CMD_RESOLUTION,
                            CMD_TRANSFORM_MENU, CMD_ALPHA_MENU})
            set(id, false);
        setRange(CMD_PALETTE, CMD_WRITE_TEXT, false);
    }

    set(CMD_ACQUIRE, facts.twainSources > 0 && facts.acquireFree);
    set(CMD_PASTE, facts.clipboardHasDib && facts.free);
    set(CMD_EMPTY_CLIPBOARD, facts.clipboardHasDib);
    // The effects range follows only the resizing setting, whatever the image.
    setRange(CMD_FX_OFF, CMD_FX_PUSH_UP_DOWN, facts.highQualityResizing);
    return out;
}
