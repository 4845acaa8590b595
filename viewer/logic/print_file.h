// The file that "Print to file" writes: the name the dialog starts with,
// the name written for the one chosen, and the box when it cannot be
// written. The spooler keeps its output path in buffers of
// kSpoolerPathUnits units and writes past them for a longer one, so the
// viewer spools into a short temporary file and moves that into place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

inline constexpr size_t kSpoolerPathUnits = 260;

// The dialog's type rows (1-based).
inline constexpr uint32_t kPrinterFilesRow = 1;
inline constexpr uint32_t kAllFilesRow = 2;

// The picture's path with ".prn" in place of its extension: the dialog
// starts in the picture's folder with its name. Empty without a picture.
std::u16string PrintFileStart(std::u16string_view picturePath);

// The name written for the one chosen at the type row: a printer file ends
// in ".prn" (in any case), added to a name that ends otherwise, whatever
// dots it has ("print v1.2" -> "print v1.2.prn"); all files keeps the name.
std::u16string PrintFileName(std::u16string_view chosen, uint32_t typeRow);

// "Cannot print to the file\n<path>\n\n<reason>" with the path shortened
// in its middle; the reason is a sentence.
std::u16string FormatPrintFileFailure(std::u16string_view path, std::u16string_view reason);
