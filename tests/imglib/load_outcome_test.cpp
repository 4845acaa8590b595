/*
 * Tests ILLoadOutcome, which gathers the warnings and errors said on a handle during one load. At
 * Finish it tells the user at most one of them, picked by rank, with a count of the rest appended.
 * Outcome builds a handle whose procedures record into g_told, opens an outcome, runs a case's
 * calls, finishes with the case's result and returns what reached the procedures. The second test
 * shows that gathering applies to one handle only and ends at Finish.
 */
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "imglib/handle.h"
#include "imglib/load_outcome.h"

namespace {

struct Told {
    // error records which procedure was called. The defaulted equality lets whole vectors of Told
    // be compared in one EXPECT_EQ.
    bool error;
    std::string text;
    bool operator==(const Told&) const = default;
};
// This is global because the error and warning procedures are plain functions with no context of
// their own.
std::vector<Told> g_told;

bool KeepError(const char*, const char* text) {
    g_told.push_back({true, text});
    return true;
}

bool KeepWarning(const char*, const char* text) {
    g_told.push_back({false, text});
    return true;
}

// What the user is told of a load that says what `say` says and ends with
// `result`.
std::vector<Told> Outcome(ILResult result, const std::function<void(ILHandle*)>& say) {
    // g_told is shared by every case, so it is emptied before each one.
    g_told.clear();
    ILHandle* h = ILCreateHandle("outcome test");
    ILSetErrorProc(h, KeepError);
    ILSetWarningProc(h, KeepWarning);
    {
        // The inner scope destroys the outcome before ILDestroyHandle runs on the handle it was
        // made for.
        ILLoadOutcome outcome(h);
        say(h);
        outcome.Finish(result);
    }
    ILDestroyHandle(h);
    return g_told;
}

void Note(ILHandle* h, bool error, const char* text) {
    // A note reaches the outcome directly, not through a procedure. The cases show notes go unsaid
    // and uncounted when the load ends IL_OK, but are counted when it fails.
    ILLoadOutcome::Of(h)->Note(error, text);
}

TEST(LoadOutcome, OneMessageTheMostUsefulThenTheCountOfTheRest) {
    // Rank decides the one message told. An error beats earlier warnings, an ILWarning beats an
    // earlier metadata warning, and among equals the first wins. The rest become "(and N more
    // messages left out)", with "message" when N is 1.
    const struct {
        const char* name;
        ILResult result;
        std::function<void(ILHandle*)> say;
        std::vector<Told> told;
    } cases[] = {
        {"a whole load", IL_OK, [](ILHandle*) {}, {}},
        {"the picture before its metadata", IL_OK,
         [](ILHandle* h) {
             ILMetadataWarning(h, "texts lost");
             ILWarning(h, "colours unmanaged");
         },
         {{false, "colours unmanaged (and 1 more message left out)"}}},
        {"metadata alone", IL_OK, [](ILHandle* h) { ILMetadataWarningF(h, "texts %s", "lost"); },
         {{false, "texts lost"}}},
        {"the first of equals", IL_OK,
         [](ILHandle* h) {
             ILWarning(h, "first");
             ILWarning(h, "second");
             ILWarning(h, "third");
         },
         {{false, "first (and 2 more messages left out)"}}},
        {"an error before the warnings that came first", IL_PARTIAL,
         [](ILHandle* h) {
             ILWarning(h, "colours unmanaged");
             ILError(h, "damaged rows");
         },
         {{true, "damaged rows (and 1 more message left out)"}}},
        {"a text said again is one message", IL_PARTIAL,
         [](ILHandle* h) {
             // The same text said twice counts as one message, so nothing is left out and no count
             // is added.
             ILError(h, "damaged rows");
             ILError(h, "damaged rows");
         },
         {{true, "damaged rows"}}},
        {"notes of a whole load go unsaid", IL_OK,
         [](ILHandle* h) {
             Note(h, false, "unknown tag");
             Note(h, true, "repaired value");
         },
         {}},
        {"notes of a whole load are not counted", IL_OK,
         [](ILHandle* h) {
             Note(h, false, "unknown tag");
             ILWarning(h, "colours unmanaged");
         },
         {{false, "colours unmanaged"}}},
        {"a failure is counted with its notes", IL_FAILED,
         [](ILHandle* h) {
             Note(h, false, "unknown tag");
             Note(h, true, "repaired value");
             ILError(h, "refused");
         },
         {{true, "refused (and 2 more messages left out)"}}},
        {"a note's error is the cause nothing else explains", IL_FAILED,
         [](ILHandle* h) {
             // When a failure has no other error, the note's error is the message told, ahead of
             // an ordinary warning.
             ILWarning(h, "colours unmanaged");
             Note(h, true, "directory unreadable");
         },
         {{true, "directory unreadable (and 1 more message left out)"}}},
        {"a count in the text takes the rest beside it", IL_PARTIAL,
         [](ILHandle* h) {
             // When the chosen text already ends in a parenthesised count, the rest is added
             // inside it after a semicolon, not in a second parenthesis.
             ILError(h, "Strip 2 is damaged (and 3 more damaged strips)");
             ILWarning(h, "colours unmanaged");
         },
         {{true, "Strip 2 is damaged (and 3 more damaged strips; 1 more message left out)"}}},
        {"faults a step counted without telling", IL_PARTIAL,
         [](ILHandle* h) {
             ILError(h, "tile 0 damaged");
             // CountMore adds faults that were never told, so two silent faults give "2 more
             // messages" beside the one error.
             ILLoadOutcome::Of(h)->CountMore(2);
         },
         {{true, "tile 0 damaged (and 2 more messages left out)"}}},
        {"a cancelled load with a warning", IL_CANCELLED,
         [](ILHandle* h) { ILWarning(h, "colours unmanaged"); },
         {{false, "colours unmanaged"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Outcome(c.result, c.say), c.told);
    }
}

// Outside a load, and after it, messages go straight to the procedures.
TEST(LoadOutcome, OnlyTheLoadsMessagesAreGathered) {
    g_told.clear();
    ILHandle* h = ILCreateHandle("outcome test");
    ILHandle* other = ILCreateHandle("outcome test");
    ILSetWarningProc(h, KeepWarning);
    ILSetWarningProc(other, KeepWarning);
    {
        ILLoadOutcome outcome(h);
        // Only h has an outcome, so the warning on other goes straight to its procedure. That is
        // why "another handle's" is recorded before "the load's", which waits for Finish.
        EXPECT_EQ(ILLoadOutcome::Of(other), nullptr);
        ILWarning(other, "another handle's");
        ILWarning(h, "the load's");
        outcome.Finish(IL_OK);
        // Finish detaches the outcome from h, so the metadata warning below goes straight to the
        // procedure even though outcome is still in scope.
        EXPECT_EQ(ILLoadOutcome::Of(h), nullptr);
        ILMetadataWarning(h, "after the load");
    }
    EXPECT_EQ(g_told, (std::vector<Told>{{false, "another handle's"},
                                         {false, "the load's"},
                                         {false, "after the load"}}));
    ILDestroyHandle(other);
    ILDestroyHandle(h);
}

} // namespace
