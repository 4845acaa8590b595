// The names the save dialogs propose and write.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "imglib/pixel_type.h"

// The current path without the extension of its file name.
std::u16string ProposedSaveName(std::u16string_view currentPath);

// The extension written for the savable format: PNM files of samples wider
// than 16 bits are "pfm"; every other format its first extension.
std::u16string SaveExtension(uint32_t formatId, ILPixelType type, std::string_view firstExtension);

// Whether an extension (without its dot, in any case) is one of the image
// formats the library knows.
bool IsImageExtension(std::u16string_view extension);

// The chosen name with the extension a dialog forces on it. A name that
// ends in that extension in any letter case stays as chosen; the extension
// replaces the name's own only when that is one the dialog writes (isOwn):
// any other dot belongs to the name, and the extension is added. The proposed
// file name, whose extension is already off, keeps all of its dots when it
// comes back unchanged (in any folder), and takes back the open file's own
// extension as it is spelled (ownExtension, without its dot) when the
// format is the file's own: "Oma.JPG" saved as JPEG is "Oma.JPG", never
// "Oma.jpg", which is another file where names differ in case.
std::u16string ForceExtension(std::u16string_view chosen, std::u16string_view proposedName,
                              std::u16string_view extension,
                              const std::function<bool(std::u16string_view)>& isOwn,
                              std::u16string_view ownExtension = {});
