#include "viewer/logic/save_names.h"

#include "imglib/format.h"
#include "imglib/format_id.h"

#include "viewer/logic/text_utils.h"

std::u16string ProposedSaveName(std::u16string_view currentPath) {
    std::u16string name(currentPath);
    StripExtension(name);
    return name;
}

std::u16string SaveExtension(uint32_t formatId, ILPixelType type, std::string_view firstExtension) {
    if ((formatId & IL_FORMAT_ROW_MASK) == IL_FORMAT_PNM)
        return (type & 0xFF0) > 0x60 ? u"pfm" : u"pnm";
    return std::u16string(firstExtension.begin(), firstExtension.end());
}

bool IsImageExtension(std::u16string_view extension) {
    const std::u16string name = u"x." + std::u16string(extension);
    return ILGetFormatIdOfPath(name.c_str()) != 0;
}

namespace {

char16_t AsciiLower(char16_t c) {
    return c >= u'A' && c <= u'Z' ? c + 32 : c;
}

bool SameIgnoringAsciiCase(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
    return true;
}

// Whether the open file's extension names the format written: the same
// extension in any case, or another one of the same format ("JPEG" for
// "jpg"). The portable maps' extensions each name a content of their own.
bool IsExtensionOfFormat(std::u16string_view own, std::u16string_view written) {
    if (SameIgnoringAsciiCase(own, written)) return true;
    const std::u16string a = u"x." + std::u16string(own);
    const std::u16string b = u"x." + std::u16string(written);
    const uint32_t format = ILGetFormatIdOfPath(a.c_str());
    return format != 0 && format != IL_FORMAT_PNM && format == ILGetFormatIdOfPath(b.c_str());
}

} // namespace

std::u16string ForceExtension(std::u16string_view chosen, std::u16string_view proposedName,
                              std::u16string_view extension,
                              const std::function<bool(std::u16string_view)>& isOwn,
                              std::u16string_view ownExtension) {
    const size_t slash = chosen.find_last_of(u"\\/");
    const size_t nameStart = slash == std::u16string_view::npos ? 0 : slash + 1;
    const std::u16string_view name = chosen.substr(nameStart);
    const size_t dot = name.rfind(u'.');
    std::u16string written(chosen);
    if (dot != std::u16string_view::npos && name != proposedName) {
        // The format's extension typed in other letters is the user's name:
        // "OMA.JPG" made "OMA.jpg" would be another file.
        if (SameIgnoringAsciiCase(name.substr(dot + 1), extension)) return written;
        if (isOwn(name.substr(dot + 1))) written.erase(nameStart + dot);
    }
    written += u'.';
    const bool proposed = name == proposedName && !ownExtension.empty();
    written += proposed && IsExtensionOfFormat(ownExtension, extension) ? ownExtension : extension;
    return written;
}
