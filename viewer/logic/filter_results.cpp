/*
 * Prepares the images that the filter dialogs' runs write into. A non-indexed run gets a new
 * target of the source's size and type. An indexed run keeps the source's pixels, borrowed rather
 * than copied, and gets its own palette. That palette is captured from the preview when the run
 * starts.
 */
#include "viewer/logic/filter_results.h"

ILResult NewFilterTarget(const ILImage& source, ILImage* result) {
    // With an extra channel the source is copied whole, so the alpha or filler bytes the filter
    // skips keep their values. Otherwise a fresh buffer is enough.
    const ILResult r =
        ILExtraChannel(source.type) != 0
            ? ILAssignImage(result, &source)
            : ILReallocImage(result, source.width, source.height, source.type, nullptr);
    if (r == IL_OK) result->background = source.background;
    return r;
}

ILResult PaletteResult(const ILImage& source, const ILPalette& palette, ILImage* result) {
    // The result borrows the source's pixels; only the palette copy below belongs to it.
    ILAliasImage(result, &source);
    if (ILCopyImagePalette(result, &palette) == IL_OK) return IL_OK;
    ILInitImage(result); // an alias without palette: nothing of its own to free
    return IL_OUT_OF_MEMORY;
}

IndexedFilterRun TakePreviewPalette(const ILImage& preview) {
    IndexedFilterRun run;
    // A preview without palette leaves the run marked not indexed, with a default palette.
    if (preview.palette) {
        run.indexed = true;
        run.palette = *preview.palette;
    }
    return run;
}

ILResult IndexedFilterResult(const ILImage& source, const IndexedFilterRun& run, ILImage* result) {
    if (run.palette.count == 0) return IL_OUT_OF_MEMORY; // the copy failed
    return PaletteResult(source, run.palette, result);
}
