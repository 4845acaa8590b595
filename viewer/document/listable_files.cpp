/*
 * Decides whether a folder entry belongs in the folder list. A plain file counts when the library
 * knows its path's format, and a shell link counts when the library knows its resolved target's
 * format.
 */
#include "viewer/document/listable_files.h"

#include "imglib/imglib.h"
#include "imglib/io/replacement.h"
#include "viewer/logic/text_utils.h"
#include "viewer/logic/path_units.h"
#include "viewer/platform/shell_link.h"
#include "viewer/platform/wide_text.h"

bool IsListableFile(const SpelledEntry& entry, const std::u16string& folder,
                    std::u16string& target) {
    target.clear();
    if (entry.isFolder) return false;
    const std::u16string& name = entry.name;
    // A save's temporary file is no picture of the user's, whole or not.
    if (ILIsTemporaryName(name)) return false;
    if (!IsShellLinkFile(name)) return ILGetFormatIdOfPath(name.c_str()) > 0;
    WCHAR link[kPathUnits];
    CopyToWide(folder + name, link);
    WCHAR resolved[kPathUnits];
    // A link that does not resolve leaves target empty; a resolved one keeps its target even when
    // the library refuses that target.
    if (!ResolveShellLink(link, resolved)) return false;
    target = ToU16(resolved);
    return !target.empty() && ILGetFormatIdOfPath(target.c_str()) > 0;
}
