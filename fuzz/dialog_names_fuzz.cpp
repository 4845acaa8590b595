// Names typed into a file dialog: the input is the dialog's folder and the
// typed text (UTF-16, split at the first zero unit). Whatever they hold, the
// answer is one of the three, a taken path is one the viewer keeps, and a
// dialog never starts in a folder it cannot hold.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "viewer/logic/dialog_names.h"
#include "viewer/logic/path_units.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::u16string units(size / 2, u'\0');
    for (size_t i = 0; i < units.size(); ++i)
        units[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
    const size_t zero = units.find(u'\0');
    const std::u16string folder = units.substr(0, zero);
    const std::u16string typed = zero == std::u16string::npos ? u"" : units.substr(zero + 1);
    // Folders for odd lengths, files for even ones: every branch is reached.
    const PathProbe probe = [](const std::u16string& path) {
        return path.size() % 3 == 0 ? PathKind::Missing
                                    : (path.size() % 2 ? PathKind::Folder : PathKind::File);
    };
    const NameForcer force = [](const std::u16string& path) { return path + u".vxa"; };
    for (const bool mustExist : {false, true}) {
        const TypedNameAnswer answer =
            JudgeTypedName(folder, typed, mustExist, mustExist ? NameForcer() : force, probe);
        if (answer.answer == NameAnswer::Take && answer.path.size() >= kPathUnits)
            std::abort();
    }
    const DialogStart start = FileDialogStart(typed);
    if (start.folder.size() + 1 > kDialogPathUnits || start.name.size() >= kDialogPathUnits)
        std::abort();
    return 0;
}
