// sanitize: thread
#include "projects/model/CommandHistory.h"

#include <gtest/gtest.h>

#include <atomic>
#include <sstream>
#include <string>
#include <vector>

#include "support/ModelTesting.h"
#include "support/ThreadTesting.h"

namespace {

using Ostrel::Projects::CommandHistory;
using Ostrel::Projects::Detail::CommandPtr;
using Ostrel::Projects::Detail::ICommand;
using TestSupport::BoundedThread;
using TestSupport::PressRedo;
using TestSupport::PressUndo;
using TestSupport::ScriptedKeys;

// A command that writes "u<id>" or "r<id>" to a shared log when it is undone or redone.
class LogCommand final : public ICommand {
public:
    LogCommand(int id, std::vector<std::string>* log) : id_(id), log_(log) {}
    void Undo() override { log_->push_back("u" + std::to_string(id_)); }
    void Redo() override { log_->push_back("r" + std::to_string(id_)); }

private:
    int id_;
    std::vector<std::string>* log_;
};

// A command whose undo and redo run a function (to act while the step runs).
class ActionCommand final : public ICommand {
public:
    explicit ActionCommand(std::function<void()> action) : action_(std::move(action)) {}
    void Undo() override { action_(); }
    void Redo() override { action_(); }

private:
    std::function<void()> action_;
};

template <typename C, typename... Args>
CommandPtr Make(Args&&... args)
{
    return CommandPtr(Qel::MakeCounted<C>(std::forward<Args>(args)...).Get());
}

std::string Join(const std::vector<std::string>& log)
{
    std::string out;
    for (const std::string& entry : log)
        out += (out.empty() ? "" : " ") + entry;
    return out;
}

// "u<from> u<from-1> ... u<to>"
std::string UndoRun(int from, int to)
{
    std::vector<std::string> log;
    for (int i = from; i >= to; --i)
        log.push_back("u" + std::to_string(i));
    return Join(log);
}

// Runs a script against a history. Tokens:
//   R<n>   record n new commands (numbered from 1 across the script)
//   B E    BeginGroup, EndGroup
//   U<n>   n frames, each a fresh Ctrl+Z press;  Y<n>  the same with Ctrl+Y
//   ^YZ    one frame in which Ctrl+Y and Ctrl+Z both go down
//   Z      one frame with 'Z' pressed and no Control down
//   >Z     one frame with right Control and 'Z'
//   !Z     one frame with Ctrl+Z whose input a window already consumed
//   =Z     one frame with Ctrl+Z held since the previous frame
struct ScriptResult {
    std::string log;
    uint32_t undo;
    uint32_t redo;
    bool lastFrameConsumed;
};

ScriptResult RunScript(const std::string& script)
{
    CommandHistory history;
    std::vector<std::string> log;
    int next = 1;
    bool consumed = false;
    auto frame = [&](const ScriptedKeys& keys, bool consumedBefore) {
        Zorbel::GetFrameState().inputConsumed = consumedBefore;
        history.HandleUndoRedoKeys(keys);
        consumed = Zorbel::GetFrameState().inputConsumed;
    };
    std::istringstream in(script);
    std::string token;
    while (in >> token) {
        ScriptedKeys keys;
        const char op = token[0];
        const int n = token.size() > 1 && std::isdigit(static_cast<unsigned char>(token[1])) ? std::stoi(token.substr(1)) : 1;
        if (op == 'R') {
            for (int i = 0; i < n; ++i)
                history.Record(Make<LogCommand>(next++, &log));
        } else if (op == 'B') {
            history.BeginGroup();
        } else if (op == 'E') {
            history.EndGroup();
        } else if (op == 'U' || op == 'Y') {
            for (int i = 0; i < n; ++i)
                consumed = op == 'U' ? PressUndo(history) : PressRedo(history);
        } else if (token == "^YZ") {
            keys.Down(CommandHistory::kKeyLeftControl);
            keys.Down(CommandHistory::kKeyY);
            keys.Down(CommandHistory::kKeyZ);
            frame(keys, false);
        } else if (token == "Z") {
            keys.Down(CommandHistory::kKeyZ);
            frame(keys, false);
        } else if (token == ">Z") {
            keys.Down(CommandHistory::kKeyRightControl);
            keys.Down(CommandHistory::kKeyZ);
            frame(keys, false);
        } else if (token == "!Z") {
            keys.Down(CommandHistory::kKeyLeftControl);
            keys.Down(CommandHistory::kKeyZ);
            frame(keys, true);
        } else if (token == "=Z") {
            keys.Down(CommandHistory::kKeyLeftControl, true);
            keys.Down(CommandHistory::kKeyZ, true);
            frame(keys, false);
        } else {
            ADD_FAILURE() << "unknown token " << token;
        }
    }
    // Counted before groups still open are closed.
    ScriptResult result{Join(log), history.GetUndoCount(), history.GetRedoCount(), consumed};
    while (history.GetGroupDepth() > 0)
        history.EndGroup();
    return result;
}

struct HistoryCase {
    const char* name;
    const char* script;
    std::string log;
    uint32_t undo;
    uint32_t redo;
    bool lastFrameConsumed;
};

TEST(CommandHistory, EdgeCases)
{
    const HistoryCase cases[] = {
        {"the 129th step drops the oldest; undo steps back exactly 128 times", "R129 U200", UndoRun(129, 2), 0, 128,
         true},
        {"a record after an undo empties redo", "R3 U1 R1", "u3", 3, 0, true},
        {"an empty group leaves redo intact", "R2 U1 B E", "u2", 1, 1, true},
        {"an empty nested group leaves redo intact", "R2 U1 B B E E", "u2", 1, 1, true},
        {"a non-empty group empties redo", "R2 U1 B R1 E", "u2", 2, 0, true},
        {"nested groups are one step: undo in reverse, redo in order", "B R1 B R2 E R1 E U1 Y1",
         "u4 u3 u2 u1 r1 r2 r3 r4", 1, 0, true},
        {"a group stores its step only at the outermost end", "B R1 B R1 E", "", 0, 0, false},
        {"a group at 128 steps drops the oldest", "R128 B R2 E U200", UndoRun(130, 129) + " " + UndoRun(128, 2), 0, 128, true},
        {"Ctrl+Y and Ctrl+Z in one frame redo only", "R2 U1 ^YZ", "u2 r2", 2, 0, true},
        {"both chords with nothing to redo undo nothing", "R2 ^YZ", "", 2, 0, true},
        {"without Control nothing happens", "R1 Z", "", 1, 0, false},
        {"right Control works like left", "R1 >Z", "u1", 0, 1, true},
        {"an already consumed input does nothing", "R1 !Z", "", 1, 0, true},
        {"holding the chord does not repeat", "R3 U1 =Z =Z =Z", "u3", 2, 1, false},
        {"undo with nothing to undo consumes the press", "U1", "", 0, 0, true},
        {"redo with nothing to redo consumes the press", "R1 Y1", "", 1, 0, true},
        {"a chord while a group is open does nothing and is not consumed", "R1 B R1 U1", "", 1, 0, false},
        {"undo all, redo all", "R3 U3 Y3", "u3 u2 u1 r1 r2 r3", 3, 0, true},
    };
    for (const HistoryCase& c : cases) {
        SCOPED_TRACE(c.name);
        const ScriptResult r = RunScript(c.script);
        EXPECT_EQ(r.log, c.log);
        EXPECT_EQ(r.undo, c.undo);
        EXPECT_EQ(r.redo, c.redo);
        EXPECT_EQ(r.lastFrameConsumed, c.lastFrameConsumed);
        EXPECT_LE(r.undo + r.redo, CommandHistory::kMaxSteps);
    }
}

TEST(CommandHistory, ModifiedFlagIsSetByRecordsOnly)
{
    std::vector<std::string> log;
    CommandHistory history;
    EXPECT_FALSE(history.IsModified());
    EXPECT_EQ(history.GetChangeCount(), 0u);

    history.Record(Make<LogCommand>(1, &log));
    EXPECT_TRUE(history.IsModified()) << "a record outside a group";
    history.Record(Make<LogCommand>(2, &log));

    history.SetModified(false);
    PressUndo(history);
    EXPECT_FALSE(history.IsModified()) << "undo";
    PressRedo(history);
    EXPECT_FALSE(history.IsModified()) << "redo";
    EXPECT_EQ(history.GetChangeCount(), 2u) << "undo and redo are no changes";

    history.BeginGroup();
    history.Record(Make<LogCommand>(3, &log));
    EXPECT_TRUE(history.IsModified()) << "a record inside a group, before the group ends";
    history.SetModified(false);
    history.EndGroup();
    EXPECT_FALSE(history.IsModified()) << "EndGroup";
    EXPECT_EQ(history.GetChangeCount(), 3u);

    history.Record(CommandPtr());
    EXPECT_FALSE(history.IsModified()) << "a command that could not be built records nothing";
}

TEST(CommandHistory, ClearEmptiesBothStacksAndTheFlag)
{
    std::vector<std::string> log;
    CommandHistory history;
    history.Record(Make<LogCommand>(1, &log));
    history.Record(Make<LogCommand>(2, &log));
    PressUndo(history);
    history.Clear();
    EXPECT_EQ(history.GetUndoCount(), 0u);
    EXPECT_EQ(history.GetRedoCount(), 0u);
    EXPECT_FALSE(history.IsModified());
    EXPECT_TRUE(PressUndo(history));
    EXPECT_EQ(log.size(), 1u);
}

TEST(CommandHistory, StepsReleaseTheirCommandsWhenDropped)
{
    std::vector<std::string> log;
    Qel::IntrusivePtr<LogCommand> first = Qel::MakeCounted<LogCommand>(1, &log);
    {
        CommandHistory history;
        history.Record(CommandPtr(first.Get()));
        EXPECT_EQ(first->RefCount(), 2u);
        for (int i = 0; i < int(CommandHistory::kMaxSteps); ++i)
            history.Record(Make<LogCommand>(i + 2, &log));
        EXPECT_EQ(first->RefCount(), 1u) << "the oldest step was let go";
        history.Record(CommandPtr(first.Get()));
    }
    EXPECT_EQ(first->RefCount(), 1u) << "the history released its steps";
}

// The undo key runs its step without the history mutex: what the step sets off is handled.
TEST(CommandHistory, RecordsMadeWhileAStepRuns)
{
    std::vector<std::string> log;
    {
        SCOPED_TRACE("by the undoing thread: ignored");
        CommandHistory history;
        history.Record(Make<ActionCommand>([&] { history.Record(Make<LogCommand>(9, &log)); }));
        history.SetModified(false);
        PressUndo(history);
        EXPECT_EQ(history.GetUndoCount(), 0u);
        EXPECT_EQ(history.GetRedoCount(), 1u);
        EXPECT_FALSE(history.IsModified());
        PressRedo(history);
        EXPECT_EQ(history.GetUndoCount(), 1u);
        EXPECT_EQ(history.GetRedoCount(), 0u);
    }
    {
        SCOPED_TRACE("by another thread: recorded, and the undone step is dropped");
        CommandHistory history;
        history.Record(Make<LogCommand>(1, &log));
        history.Record(Make<ActionCommand>([&] {
            BoundedThread other([&] { history.Record(Make<LogCommand>(2, &log)); });
            ASSERT_TRUE(other.Join()) << "the history mutex was held while the step ran";
        }));
        history.SetModified(false);
        PressUndo(history);
        EXPECT_EQ(history.GetUndoCount(), 2u) << "the first step and the other thread's";
        EXPECT_EQ(history.GetRedoCount(), 0u) << "the undone step went nowhere";
        EXPECT_TRUE(history.IsModified());
        log.clear();
        PressUndo(history);
        EXPECT_EQ(Join(log), "u2");
    }
}

// Opening a project empties the history from the background thread; a step that the main
// thread was undoing or redoing meanwhile belongs to the old project and must not come back.
TEST(CommandHistory, AStepRunningWhileAnotherThreadClearsIsDropped)
{
    for (const bool undo : {true, false}) {
        SCOPED_TRACE(undo ? "undo" : "redo");
        CommandHistory history;
        bool armed = undo;
        history.Record(Make<ActionCommand>([&] {
            if (!armed)
                return;
            BoundedThread opener([&] { history.Clear(); });
            ASSERT_TRUE(opener.Join()) << "Clear waited for the running step";
        }));
        if (!undo) {
            PressUndo(history); // onto the redo stack, nobody clearing yet
            ASSERT_EQ(history.GetRedoCount(), 1u);
            armed = true;
        }
        if (undo)
            PressUndo(history);
        else
            PressRedo(history);
        EXPECT_EQ(history.GetUndoCount(), 0u);
        EXPECT_EQ(history.GetRedoCount(), 0u) << "the old project's step came back";
        EXPECT_FALSE(history.IsModified());
    }
}

TEST(CommandHistory, ASecondThreadsGroupWaitsForTheFirstToEnd)
{
    std::vector<std::string> log;
    CommandHistory history;
    std::atomic<int> stage{0};
    history.BeginGroup();
    history.Record(Make<LogCommand>(1, &log));

    BoundedThread second([&] {
        stage = 1;
        history.BeginGroup(); // waits for the first group
        stage = 2;
        history.Record(Make<LogCommand>(3, &log));
        history.EndGroup();
        stage = 3;
    });
    ASSERT_TRUE(TestSupport::Eventually([&] { return stage.load() >= 1; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(stage.load(), 1) << "the second group did not wait";
    // The owner of the group still records and ends it while the other thread waits.
    history.BeginGroup();
    history.Record(Make<LogCommand>(2, &log));
    history.EndGroup();
    EXPECT_EQ(stage.load(), 1);
    history.EndGroup();
    ASSERT_TRUE(second.Join()) << "the waiting group never proceeded";
    EXPECT_EQ(stage.load(), 3);
    EXPECT_EQ(history.GetUndoCount(), 2u) << "two groups, two steps";
    PressUndo(history);
    PressUndo(history);
    EXPECT_EQ(Join(log), "u3 u2 u1");
}

} // namespace
