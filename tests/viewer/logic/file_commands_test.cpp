#include "viewer/logic/file_commands.h"

#include "viewer/logic/path_units.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

const std::u16string kFolder = u"C:\\Pictures\\";
const std::u16string kTarget = u"D:\\Target";
const char16_t* const kNames[] = {u"a.png", u"b.png", u"c.png", u"d.png"};

std::u16string Lower(std::u16string s) {
    for (char16_t& c : s)
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    return s;
}

// A file system of two folders: the listed one (also reached as
// "Z:\Link\", and in any letter case) and the target. Each file holds a
// word saying where it came from.
class FakeFolders : public FileCommandPort {
public:
    std::map<std::u16string, std::string> files; // by folded path
    std::vector<OverwriteChoice> answers;        // given in turn; Cancel when none is left
    std::vector<std::u16string> asked;           // the questions, in turn
    std::map<std::u16string, int> refused;       // names the system keeps, with its error
    ShellAnswer recycleAnswer;
    std::set<std::u16string> unreachable; // names the shell would take for another file
    std::vector<std::u16string> handed;   // the paths the shell was given
    bool keepEdits = false;
    int editQuestions = 0;

    static std::u16string Key(const std::u16string& path) {
        std::u16string key = Lower(path);
        const std::u16string link = u"z:\\link\\";
        if (key.compare(0, link.size(), link) == 0) key = Lower(kFolder) + key.substr(link.size());
        return key;
    }
    static std::u16string Name(const std::u16string& path) {
        return Lower(path.substr(path.rfind(u'\\') + 1));
    }

    bool FileExists(const std::u16string& path) override { return files.count(Key(path)) > 0; }
    std::u16string NameOnDisk(const std::u16string& path) override {
        return path.substr(path.rfind(u'\\') + 1);
    }
    bool IsSameFile(const std::u16string& a, const std::u16string& b) override {
        return FileExists(a) && Key(a) == Key(b);
    }
    int TransferFile(const std::u16string& from, const std::u16string& to, bool move,
                     bool replace) override {
        if (const auto r = refused.find(Name(from)); r != refused.end()) return r->second;
        if (!FileExists(from)) return 2;
        if (FileExists(to) && !replace) return 80;
        files[Key(to)] = files[Key(from)];
        if (move) files.erase(Key(from));
        return 0;
    }
    std::u16string ShellPath(const std::u16string& path) override {
        return unreachable.count(Name(path)) ? u"" : path;
    }
    ShellAnswer Recycle(const std::u16string& pathList) override {
        for (size_t at = 0; at < pathList.size() && pathList[at];) {
            const std::u16string path = pathList.substr(at, pathList.find(u'\0', at) - at);
            handed.push_back(path);
            if (!refused.count(Name(path)) && !recycleAnswer.aborted) files.erase(Key(path));
            at += path.size() + 1;
        }
        return recycleAnswer;
    }
    int WhyFileStays(const std::u16string& path) override {
        const auto r = refused.find(Name(path));
        return r == refused.end() ? 0 : r->second;
    }
    OverwriteChoice AskOverwrite(const std::u16string& question) override {
        asked.push_back(question);
        if (asked.size() > answers.size()) return OverwriteChoice::Cancel;
        return answers[asked.size() - 1];
    }
    bool MayRemoveShownFile() override {
        ++editQuestions;
        return !keepEdits;
    }

    // The words of the target's files: "a:new b:old" (new: the listed
    // folder's file arrived).
    std::string Target() const {
        std::string out;
        for (const char16_t* name : kNames) {
            const auto f = files.find(Key(PathInFolder(kTarget, name)));
            if (f == files.end()) continue;
            out += (out.empty() ? "" : " ") + std::string(1, static_cast<char>(name[0])) + ":" +
                   f->second;
        }
        return out;
    }
};

// The four entries, b.png current; the named ones selected, the named
// target files there already.
FolderList MakeList(const std::u16string& selected) {
    FolderList list;
    list.folder = kFolder;
    for (const char16_t* name : kNames) {
        FileEntry& e = list.entries.emplace_back();
        SetEntryName(e, name);
        e.isSelected = selected.find(name[0]) != std::u16string::npos;
    }
    SetCurrentEntry(list, 1);
    return list;
}

FakeFolders MakeFolders(const std::u16string& inTarget) {
    FakeFolders fs;
    for (const char16_t* name : kNames) {
        fs.files[FakeFolders::Key(kFolder + name)] = "new";
        if (inTarget.find(name[0]) != std::u16string::npos)
            fs.files[FakeFolders::Key(PathInFolder(kTarget, name))] = "old";
    }
    return fs;
}

// The list as "a @+b c": @ the current entry, + a selected one.
std::string Listed(const FolderList& list) {
    std::string out;
    for (size_t i = 0; i < list.entries.size(); ++i) {
        out += out.empty() ? "" : " ";
        if (static_cast<int32_t>(i) == list.current) out += '@';
        if (list.entries[i].isSelected) out += '+';
        out += static_cast<char>(EntryName(list.entries[i])[0]);
    }
    return out;
}

enum class Command { Copy, Move, Delete };

FileCommandResult RunCommand(Command command, const FolderList& list, FakeFolders& fs,
                             const std::u16string& folder = kTarget) {
    if (command == Command::Delete) return RecycleSelected(list, fs);
    return CopyOrMoveSelected(list, folder, command == Command::Move, fs);
}

using OC = OverwriteChoice;

// One command on the four entries: what is selected and already in the
// target, the answers given, and what must follow.
struct CommandRow {
    const char* what;
    Command command;
    std::u16string selected;
    std::u16string inTarget;
    std::vector<OC> answers;
    std::u16string asked; // the names asked about, in turn
    std::string listed;   // the list afterwards
    std::string target;   // the target's files afterwards
    std::u16string failures = u"";
    std::map<std::u16string, int> refused = {};
};

std::vector<CommandRow> CommandRows() {
    const std::u16string kC = u"Failed to copy\nC:\\Pictures\\c.png: Access denied";
    const std::u16string kM = u"Failed to move\nC:\\Pictures\\c.png: Access denied";
    return {
        {"copy, nothing in the way",
         Command::Copy,
         u"abcd",
         u"",
         {},
         u"",
         "+a @+b +c +d",
         "a:new b:new c:new d:new"},
        {"copy, No then Yes",
         Command::Copy,
         u"abcd",
         u"ab",
         {OC::No, OC::Yes},
         u"ab",
         "+a @+b +c +d",
         "a:old b:new c:new d:new"},
        {"copy, a refusal mid-way",
         Command::Copy,
         u"abcd",
         u"",
         {},
         u"",
         "+a @+b +c +d",
         "a:new b:new d:new",
         kC,
         {{u"c.png", 5}}},
        {"move, No keeps c listed and selected",
         Command::Move,
         u"abcd",
         u"c",
         {OC::No},
         u"c",
         "@+c",
         "a:new b:new c:old d:new"},
        {"move, Yes then No",
         Command::Move,
         u"abcd",
         u"bc",
         {OC::Yes, OC::No},
         u"bc",
         "@+c",
         "a:new b:new c:old d:new"},
        {"move, Yes to all asks once",
         Command::Move,
         u"abcd",
         u"ac",
         {OC::YesToAll},
         u"a",
         "",
         "a:new b:new c:new d:new"},
        {"move, Cancel at the first keeps all",
         Command::Move,
         u"abcd",
         u"ac",
         {OC::Cancel},
         u"a",
         "+a @+b +c +d",
         "a:old c:old"},
        {"move, Cancel at c keeps c and d",
         Command::Move,
         u"abcd",
         u"c",
         {OC::Cancel},
         u"c",
         "@+c +d",
         "a:new b:new c:old"},
        {"move, a refusal mid-way",
         Command::Move,
         u"abcd",
         u"",
         {},
         u"",
         "@+c",
         "a:new b:new d:new",
         kM,
         {{u"c.png", 5}}},
        {"move without the shown file", Command::Move, u"ac", u"", {}, u"", "@b d", "a:new c:new"},
        {"delete all", Command::Delete, u"abcd", u"", {}, u"", "", ""},
        {"delete, the system keeps c",
         Command::Delete,
         u"bc",
         u"",
         {},
         u"",
         "a @+c d",
         "",
         u"Failed to delete\nC:\\Pictures\\c.png: Access denied",
         {{u"c.png", 5}}},
    };
}

TEST(FileCommands, Table) {
    for (const CommandRow& row : CommandRows()) {
        SCOPED_TRACE(row.what);
        FolderList list = MakeList(row.selected);
        FakeFolders fs = MakeFolders(row.inTarget);
        fs.answers = row.answers;
        fs.refused = row.refused;
        const FileCommandResult result = RunCommand(row.command, list, fs);
        EXPECT_TRUE(result.ran);
        std::vector<std::u16string> asked;
        for (const char16_t n : row.asked)
            asked.push_back(FormatOverwriteQuestion(kTarget, std::u16string(1, n) + u".png"));
        EXPECT_EQ(fs.asked, asked);
        EXPECT_EQ(result.failures, row.failures);
        EXPECT_TRUE(result.note.empty());
        RemoveGoneEntries(list, result.gone);
        EXPECT_EQ(Listed(list), row.listed);
        EXPECT_EQ(fs.Target(), row.target);
    }
}

// Every answer at every position, with all four names in the target and
// Yes at the other questions: No keeps its file listed and selected; Yes to
// all ends the questions and takes the rest; Cancel keeps its file and
// those after it.
TEST(FileCommands, EachAnswerAtEachPosition) {
    for (const OC answer : {OC::Yes, OC::No, OC::YesToAll, OC::Cancel}) {
        for (size_t p = 0; p < 4; ++p) {
            SCOPED_TRACE(testing::Message()
                         << "answer " << static_cast<int>(answer) << " at " << p);
            FolderList list = MakeList(u"abcd");
            FakeFolders fs = MakeFolders(u"abcd");
            fs.answers.assign(4, OC::Yes);
            fs.answers[p] = answer;
            RemoveGoneEntries(list, RunCommand(Command::Move, list, fs).gone);
            std::string stays, target;
            for (size_t k = 0; k < 4; ++k) {
                const bool kept = (answer == OC::No && k == p) || (answer == OC::Cancel && k >= p);
                const char name = static_cast<char>('a' + k);
                if (kept) stays += std::string(stays.empty() ? "" : " ") + "+" + name;
                target += std::string(k ? " " : "") + name + (kept ? ":old" : ":new");
            }
            const bool stopsAsking = answer == OC::YesToAll || answer == OC::Cancel;
            EXPECT_EQ(fs.asked.size(), stopsAsking ? p + 1 : 4);
            EXPECT_EQ(fs.Target(), target);
            // The current entry is one of those kept, or none is left.
            std::string listed = Listed(list);
            if (const size_t at = listed.find('@'); at != std::string::npos) listed.erase(at, 1);
            EXPECT_EQ(listed, stays);
        }
    }
}

TEST(FileCommands, RefusedBeforeAnyFile) {
    // The same folder by another spelling: a note, no file touched.
    for (const std::u16string folder : {u"c:\\PICTURES", u"Z:\\Link\\"}) {
        FolderList list = MakeList(u"abcd");
        FakeFolders fs = MakeFolders(u"");
        const FileCommandResult result = RunCommand(Command::Move, list, fs, folder);
        EXPECT_FALSE(result.ran);
        EXPECT_EQ(result.note, FormatSameFolder(folder));
        EXPECT_TRUE(fs.asked.empty());
        EXPECT_EQ(fs.files.size(), 4u);
    }
    // The shown file is among those that go and the user keeps its edits:
    // nothing moves, nothing is deleted. Without it the edits are not asked about.
    for (const Command command : {Command::Move, Command::Delete}) {
        FolderList list = MakeList(u"abcd");
        FakeFolders fs = MakeFolders(u"");
        fs.keepEdits = true;
        const FileCommandResult result = RunCommand(command, list, fs);
        EXPECT_FALSE(result.ran);
        EXPECT_EQ(fs.editQuestions, 1);
        EXPECT_EQ(fs.files.size(), 4u);
        EXPECT_EQ(RemoveGoneEntries(list, result.gone), ListAfter::Unchanged);
    }
    FolderList list = MakeList(u"");
    FakeFolders fs = MakeFolders(u"");
    EXPECT_FALSE(RunCommand(Command::Delete, list, fs).ran);
    EXPECT_FALSE(RunCommand(Command::Copy, list, fs).ran);
}

TEST(FileCommands, DeleteAbortedByTheUser) {
    // The shell's question answered No: nothing went, no box.
    FolderList list = MakeList(u"ab");
    FakeFolders fs = MakeFolders(u"");
    fs.recycleAnswer = {0, true};
    const FileCommandResult result = RunCommand(Command::Delete, list, fs);
    EXPECT_TRUE(result.ran);
    EXPECT_TRUE(result.failures.empty());
    EXPECT_EQ(RemoveGoneEntries(list, result.gone), ListAfter::Unchanged);
    EXPECT_EQ(Listed(list), "+a @+b c d");
}

// The shell looks each name up itself and may take another file for it:
// only files there as spelled are handed over, and when the shell would
// reach another file for any of them, none is.
TEST(FileCommands, DeleteHandsTheShellOnlyFilesItReaches) {
    FolderList list = MakeList(u"abc");
    FakeFolders fs = MakeFolders(u"");
    fs.files.erase(FakeFolders::Key(kFolder + u"a.png")); // removed by another program
    FileCommandResult result = RunCommand(Command::Delete, list, fs);
    EXPECT_EQ(fs.handed, (std::vector<std::u16string>{kFolder + u"b.png", kFolder + u"c.png"}));
    EXPECT_TRUE(result.failures.empty());
    EXPECT_EQ(RemoveGoneEntries(list, result.gone), ListAfter::CurrentGone);
    EXPECT_EQ(Listed(list), "@d");

    list = MakeList(u"abc");
    fs = MakeFolders(u"");
    fs.unreachable = {u"c.png"};
    result = RunCommand(Command::Delete, list, fs);
    EXPECT_TRUE(fs.handed.empty());
    EXPECT_EQ(result.failures,
              u"Failed to delete\nC:\\Pictures\\c.png: " + ShellReachesAnotherFile());
    EXPECT_EQ(fs.files.size(), 4u);
    EXPECT_EQ(RemoveGoneEntries(list, result.gone), ListAfter::Unchanged);
}

// A folder so deep that the files' paths there would not fit: nothing is
// asked about a file that is not there, nothing is tried, and the box names
// the limit once after the files.
TEST(FileCommands, TargetsBeyondThePathLimit) {
    const std::u16string deep = u"D:\\" + std::u16string(kPathUnits - 8, u'x');
    for (const Command command : {Command::Copy, Command::Move}) {
        FolderList list = MakeList(u"ab");
        FakeFolders fs = MakeFolders(u"");
        const FileCommandResult result = RunCommand(command, list, fs, deep);
        EXPECT_TRUE(fs.asked.empty());
        EXPECT_EQ(fs.files.size(), 4u);
        EXPECT_EQ(result.failures,
                  (command == Command::Copy ? u"Failed to copy" : u"Failed to move") +
                      std::u16string(u"\nC:\\Pictures\\a.png\nC:\\Pictures\\b.png") +
                      FormatTargetsTooLong(kPathUnits));
        EXPECT_EQ(RemoveGoneEntries(list, result.gone), ListAfter::Unchanged);
    }
}

TEST(FileCommands, WhatTheListBecomes) {
    FolderList list = MakeList(u"c");
    EXPECT_EQ(RemoveGoneEntries(list, {0, 3}), ListAfter::Changed);
    EXPECT_EQ(Listed(list), "@b +c");
    EXPECT_EQ(RemoveGoneEntries(list, {0}), ListAfter::CurrentGone);
    EXPECT_EQ(Listed(list), "@+c");
    EXPECT_EQ(RemoveGoneEntries(list, {0}), ListAfter::Emptied);
    EXPECT_TRUE(list.folder.empty());
}

} // namespace
