/*
 * Computes the pixel geometry of the List window's thumbnail sheet and gallery. ComputeSheetLayout
 * clamps the settings and yields a SheetLayout. SheetFrameBox, SheetTextSpan and
 * GalleryCellSizeFor derive positions from that layout. SheetDateLine and SheetNameLine fit each
 * text line to a caller's measure, so no drawing happens here.
 */
#include "viewer/logic/export_layout.h"

#include <algorithm>

#include "viewer/logic/list_layout.h"

ExportSettings ClampExportSettings(const ExportSettings& settings) {
    ExportSettings s = settings;
    s.columns = std::clamp(s.columns, 1, 100);
    s.spacing = std::clamp(s.spacing, 1, 100);
    s.frame = std::clamp(s.frame, 0, 10);
    return s;
}

SheetLayout ComputeSheetLayout(const ExportSettings& settings, int32_t thumbnailSize,
                               uint32_t selectedCount) {
    const ExportSettings s = ClampExportSettings(settings);
    SheetLayout l;
    l.columns = static_cast<uint32_t>(s.columns);
    l.spacing = static_cast<uint32_t>(s.spacing);
    l.frame = static_cast<uint32_t>(s.frame);
    l.thumbnailSize = static_cast<uint32_t>(ClampThumbnailSize(thumbnailSize));
    // Rows round up, e.g. 10 selected in 8 columns make 2 rows; 0 selected make 0 rows.
    l.rows = static_cast<uint32_t>((uint64_t(selectedCount) + l.columns - 1) / l.columns);
    l.cellWidth = l.spacing + 2 * l.frame + l.thumbnailSize;
    // The lines start below a square box as tall as the cell is wide. With spacing 24, frame 1 and
    // thumbnails 96, cellWidth is 122 and three shown lines start at 123, 137 and 151.
    int64_t y = l.cellWidth;
    bool any = false;
    for (int line = 0; line < kLineCount; ++line) {
        if (!settings.show[line]) continue;
        l.lineTop[line] = y + 1;
        y += kSheetLineHeight;
        any = true;
    }
    // One pixel is added below the last line only when a line is shown: in the example, 122 + 3 x
    // 14 + 1 = 165.
    l.cellHeight = any ? y + 1 : y;
    // In the example with 8 columns: 24 + 8 x 122 = 1000.
    l.sheetWidth = l.spacing + uint64_t(l.columns) * l.cellWidth;
    l.sheetHeight = uint64_t(l.rows) * l.cellHeight + l.spacing;
    return l;
}

FrameBox SheetFrameBox(const SheetLayout& l, int64_t x, uint32_t w, uint32_t h) {
    const int64_t s = l.thumbnailSize, f = l.frame;
    w = std::min<uint32_t>(w, l.thumbnailSize);
    h = std::min<uint32_t>(h, l.thumbnailSize);
    // Integer halving centres the picture, e.g. s 96, w 60, f 1 gives left x + 17 and width 62.
    // The box's top sits spacing pixels into the band.
    return {x + (s - w) / 2 - f, int64_t(l.spacing) + (s - h) / 2 - f, w + 2 * f, h + 2 * f};
}

TextSpan SheetTextSpan(const SheetLayout& l, int64_t x) {
    // With frame 1 and spacing 24, reach is 13, so the span runs from x - 11 to x + 107.
    const int64_t reach = int64_t(l.frame) + l.spacing / 2;
    return {x - reach + kSheetTextInset, x + l.thumbnailSize + reach - kSheetTextInset};
}

GalleryCellSize GalleryCellSizeFor(const SheetLayout& l) {
    return {std::max<uint32_t>(220, l.cellWidth), l.thumbnailSize + 2 * l.frame + 6};
}

std::u16string SheetDateLine(std::u16string_view label, std::u16string_view dateAndTime,
                             const std::function<bool(std::u16string_view)>& fits) {
    // Without ",  " the whole text counts as the date.
    const std::u16string_view date = dateAndTime.substr(0, dateAndTime.find(u",  "));
    for (const std::u16string_view shown : {dateAndTime, date}) {
        std::u16string line = std::u16string(label) + std::u16string(shown);
        if (fits(line)) return line;
    }
    // The date alone is returned unmeasured.
    return std::u16string(date);
}

namespace {

bool IsLowSurrogate(char16_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

// kept units of the name: half from its start, the rest (one more for an
// odd count) from its end.
std::u16string MiddleShortened(std::u16string_view name, size_t kept) {
    size_t head = kept / 2;
    size_t tailStart = name.size() - (kept - head);
    // Moving a cut off a low surrogate keeps its pair whole. This drops the pair from the head and
    // from the tail. Callers pass kept below the name's size, so tailStart cannot wrap.
    if (head > 0 && IsLowSurrogate(name[head])) --head;
    if (tailStart < name.size() && IsLowSurrogate(name[tailStart])) ++tailStart;
    return std::u16string(name.substr(0, head)) + u"..." + std::u16string(name.substr(tailStart));
}

} // namespace

std::u16string SheetNameLine(std::u16string_view name,
                             const std::function<bool(std::u16string_view)>& fits) {
    if (name.empty() || fits(name)) return std::u16string(name);
    // A longer shortening is never narrower: the longest that fits is found
    // by halving, with a measure per step.
    size_t low = 0, high = name.size() - 1;
    while (low < high) {
        // The upper middle lets low advance when high is low + 1, so the loop ends. If nothing
        // fits, low stays 0 and the result is "..." alone.
        const size_t middle = (low + high + 1) / 2;
        if (fits(MiddleShortened(name, middle)))
            low = middle;
        else
            high = middle - 1;
    }
    return MiddleShortened(name, low);
}
