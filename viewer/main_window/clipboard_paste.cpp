#include "viewer/main_window/clipboard_paste.h"

#include <new>
#include <span>

#include "imglib/convert/converter.h"
#include "imglib/memory_budget.h"
#include "imglib/memory_owner.h"
#include "viewer/logic/clipboard_dib.h"
#include "viewer/windows/folder_browser.h"
#include "viewer/main_window/numbered_names.h"
#include "viewer/main_window/open_image.h"

namespace {

// Entries the table does not hold stay opaque black, so that any index the
// rows hold has a colour.
ILPalette* PaletteOf(std::span<const uint8_t> block, const ClipboardDib& dib) {
    auto* palette = new (std::nothrow) ILPalette(1u << dib.bitCount);
    if (!palette || !palette->entries) {
        delete palette;
        return nullptr;
    }
    const uint8_t* table = block.data() + dib.paletteOffset;
    for (uint32_t i = 0; i < palette->count; ++i) {
        if (i < dib.paletteLength)
            palette->SetEntryBGR8(i, table[4 * i], table[4 * i + 1], table[4 * i + 2]);
        else
            palette->SetEntryBGR8(i, 0, 0, 0);
    }
    return palette;
}

// The source is the clipboard's bitmap as it came, before the library
// converted its rows.
void FillSourceInfo(ILInfo& info, const ILImage& lent, const ClipboardDib& dib) {
    info.channels = lent.channels;
    info.bitsPerPixel = lent.channels * lent.bits;
    info.colorType = dib.bitCount <= 8 ? 3 : 4;
    info.gamma = 2.2;
    info.alphaKind = 0;
    info.width = lent.width;
    info.height = lent.height;
}

bool PasteBlock(MainWindowState& state, std::span<const uint8_t> block) {
    ClipboardDib dib;
    if (ParseClipboardDib(block, dib) != DibProblem::None) return false;
    // Made apart from the current image, which stays when the paste fails.
    ILImageOwner pasted;
    ILImage& image = pasted.image;
    // The record lends the clipboard's rows to the library, which copies them
    // once the budget admits them in the type it loads them as.
    auto* rows = const_cast<uint8_t*>(block.data() + dib.pixelOffset);
    ILResult result = ILReallocImage(&image, dib.width, dib.height, dib.type, rows);
    if (result == IL_OK && image.stride != dib.stride) result = IL_BAD_ARGUMENT;
    if (result == IL_OK && dib.paletteLength) {
        image.palette = PaletteOf(block, dib);
        if (!image.palette) result = IL_OUT_OF_MEMORY;
    }
    if (result == IL_OK) {
        const ILPixelType loaded = ILGetLoadPixelType(state.handle, dib.type, true);
        result = ILCheckImageBudget(state.handle, ILImageBufferSize(dib.width, dib.height, loaded));
    }
    const ILImage lent = image; // its fields, for the source info
    if (result == IL_OK) result = ILImageFromBuffer(state.handle, &image, dib.bottomUp);
    if (result != IL_OK || !image.data) return false;
    pasted.HandOverTo(&state.image);
    ILClearInfo(&state.info); // also the page count and number
    FillSourceInfo(state.info, lent, dib);
    MakeNumberedName(u"Clipboard", state.pastedImageCounter, state.currentPath);
    SetDisplayPath(state, state.currentPath);
    state.loadTimeText[0] = 0;
    ShowNewImage(state, IMAGE_FROM_CLIPBOARD);
    // The pasted image has no folder: paging must not reach the old one.
    EmptyFolderList(state.folderBrowser);
    return true;
}

} // namespace

bool PasteImage(MainWindowState& state, HGLOBAL data) {
    if (!state.handle || !data) return false;
    const auto* bytes = static_cast<const uint8_t*>(GlobalLock(data));
    if (!bytes) return false;
    const bool pasted = PasteBlock(state, {bytes, GlobalSize(data)});
    GlobalUnlock(data);
    return pasted;
}
