#include "viewer/logic/file_commands.h"

#include "viewer/logic/path_units.h"

namespace {

// What became of one selected entry's file: kept by the user's answer (no
// report), or the reason it stayed when it did (empty when none is known).
struct FileOutcome {
    bool declined = false;
    bool tooLong = false; // its path in the target folder would not fit
    std::u16string reason;
};

// Why a file the shell was to take away stayed: the shell's answer, or,
// when the shell called it done, the system's reason for keeping it.
std::u16string WhyFileStayed(FileCommandPort& port, const std::u16string& path,
                             const ShellAnswer& answer) {
    std::u16string reason = ShellAnswerReason(answer.code, answer.aborted);
    if (!reason.empty()) return reason;
    const int error = port.WhyFileStays(path);
    return error ? ShellAnswerReason(error, false) : reason;
}

// The outcome for each selected entry in turn, settled by the files, not by
// the answers: a shell can report success for a file it did not take away
// (on a read-only volume a copy went to the recycle bin and the original
// stayed). After a delete or move, entries whose files are gone leave the
// list. The box names every file that stayed or was not copied, with its
// reason, unless the user's answer kept it.
FileCommandResult Settle(const FolderList& list, FileCommand command,
                         const std::vector<FileOutcome>& outcomes, FileCommandPort& port) {
    FileCommandResult result;
    result.ran = true;
    std::vector<KeptFile> kept;
    bool anyTooLong = false;
    size_t k = 0;
    for (int32_t i = NextSelectedEntry(list, 0); i >= 0; i = NextSelectedEntry(list, i + 1), ++k) {
        const FileOutcome& outcome = outcomes[k];
        const std::u16string path = EntryPath(list, i);
        if (outcome.tooLong) {
            kept.push_back({path, {}});
            anyTooLong = true;
            continue;
        }
        if (command == FileCommand::Copy) {
            if (!outcome.declined && !outcome.reason.empty())
                kept.push_back({path, outcome.reason});
            continue;
        }
        if (!port.FileExists(path)) {
            result.gone.push_back(i);
            continue;
        }
        if (!outcome.declined) kept.push_back({path, outcome.reason});
    }
    if (!kept.empty()) result.failures = FormatKeptFiles(command, kept);
    if (anyTooLong) result.failures += FormatTargetsTooLong(kPathUnits);
    return result;
}

// Whether every selected file is in the folder already (it names the listed
// folder, maybe written otherwise or through a link).
bool SelectionIsInFolder(const FolderList& list, const std::u16string& folder,
                         FileCommandPort& port) {
    for (int32_t i = NextSelectedEntry(list, 0); i >= 0; i = NextSelectedEntry(list, i + 1))
        if (!port.IsSameFile(EntryPath(list, i), PathInFolder(folder, EntryName(list.entries[i]))))
            return false;
    return true;
}

} // namespace

std::u16string PathInFolder(const std::u16string& folder, std::u16string_view name) {
    std::u16string path = folder;
    if (path.empty() || path.back() != u'\\') path += u'\\';
    path.append(name);
    return path;
}

FileCommandResult CopyOrMoveSelected(const FolderList& list, const std::u16string& folder,
                                     bool move, FileCommandPort& port) {
    FileCommandResult result;
    if (CountSelectedEntries(list) == 0) return result;
    if (SelectionIsInFolder(list, folder, port)) {
        result.note = FormatSameFolder(folder);
        return result;
    }
    // The shown file goes away with the selection: its edits are asked about.
    if (move && IsCurrentEntrySelected(list) && !port.MayRemoveShownFile()) return result;
    std::vector<FileOutcome> outcomes;
    bool replaceAll = false, cancelled = false;
    for (int32_t i = NextSelectedEntry(list, 0); i >= 0; i = NextSelectedEntry(list, i + 1)) {
        FileOutcome& outcome = outcomes.emplace_back();
        const std::u16string from = EntryPath(list, i);
        const std::u16string to = PathInFolder(folder, EntryName(list.entries[i]));
        if (to.size() >= kPathUnits) {
            outcome.tooLong = true;
            continue;
        }
        if (cancelled || port.IsSameFile(from, to)) {
            outcome.declined = true;
            continue;
        }
        bool replace = false;
        if (port.FileExists(to)) {
            const OverwriteChoice answer = replaceAll ? OverwriteChoice::YesToAll
                                                      : port.AskOverwrite(FormatOverwriteQuestion(
                                                            folder, port.NameOnDisk(to)));
            replaceAll = answer == OverwriteChoice::YesToAll;
            replace = answer == OverwriteChoice::Yes || replaceAll;
            cancelled = answer == OverwriteChoice::Cancel;
            if (!replace) {
                outcome.declined = true;
                continue;
            }
        }
        if (const int error = port.TransferFile(from, to, move, replace))
            outcome.reason = ShellAnswerReason(error, false);
    }
    return Settle(list, move ? FileCommand::Move : FileCommand::Copy, outcomes, port);
}

FileCommandResult RecycleSelected(const FolderList& list, FileCommandPort& port) {
    if (CountSelectedEntries(list) == 0 ||
        (IsCurrentEntrySelected(list) && !port.MayRemoveShownFile()))
        return {};
    // The shell takes each file by a path it looks up itself: a file it
    // would reach by another name is named in the box, and none is handed
    // over. A file already gone is not looked up at all.
    std::u16string shellPaths;
    std::vector<KeptFile> unreachable;
    for (int32_t i = NextSelectedEntry(list, 0); i >= 0; i = NextSelectedEntry(list, i + 1)) {
        const std::u16string path = EntryPath(list, i);
        if (!port.FileExists(path)) continue;
        const std::u16string shellPath = port.ShellPath(path);
        if (shellPath.empty())
            unreachable.push_back({path, ShellReachesAnotherFile()});
        shellPaths += shellPath;
        shellPaths += u'\0';
    }
    if (!unreachable.empty()) {
        FileCommandResult result;
        result.ran = true;
        result.failures = FormatKeptFiles(FileCommand::Delete, unreachable);
        return result;
    }
    ShellAnswer answer;
    if (!shellPaths.empty()) answer = port.Recycle(shellPaths + u'\0');
    std::vector<FileOutcome> outcomes;
    bool anyGone = false;
    for (int32_t i = NextSelectedEntry(list, 0); i >= 0; i = NextSelectedEntry(list, i + 1)) {
        const std::u16string path = EntryPath(list, i);
        FileOutcome& outcome = outcomes.emplace_back();
        if (port.FileExists(path))
            outcome.reason = WhyFileStayed(port, path, answer);
        else
            anyGone = true;
    }
    if (!anyGone && answer.aborted)
        for (FileOutcome& outcome : outcomes)
            outcome.declined = true;
    return Settle(list, FileCommand::Delete, outcomes, port);
}

ListAfter RemoveGoneEntries(FolderList& list, const std::vector<int32_t>& gone) {
    if (gone.empty()) return ListAfter::Unchanged;
    // The selection of the entries that stay, in order, to give back.
    std::vector<uint8_t> selected;
    size_t g = 0;
    for (size_t i = 0; i < list.entries.size(); ++i) {
        const bool goes = g < gone.size() && gone[g] == static_cast<int32_t>(i);
        if (goes) ++g;
        if (!goes) selected.push_back(list.entries[i].isSelected);
        list.entries[i].isSelected = goes ? 1 : 0;
    }
    const int removed = RemoveSelectedEntries(list);
    for (size_t i = 0; i < list.entries.size(); ++i)
        list.entries[i].isSelected = selected[i];
    return removed == 0  ? ListAfter::Emptied
           : removed < 0 ? ListAfter::CurrentGone
                         : ListAfter::Changed;
}
