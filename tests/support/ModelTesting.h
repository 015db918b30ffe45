#pragma once
// Helpers for tests of the project model's history and change path: scripted key tables for the
// undo and redo chords, the dispatch queues and background thread run from the test's own
// thread, and a listener that remembers where and with what each change notice arrived.
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/BaseServices.h"
#include "framework/app/FrameSeams.h"
#include "projects/model/CommandHistory.h"
#include "projects/model/KeyTables.h"
#include "support/ThreadTesting.h"

namespace TestSupport {

// This frame's and the previous frame's key tables, set by hand.
class ScriptedKeys final : public Ostrel::Projects::IKeyTables {
public:
    ScriptedKeys() { Clear(); }
    void Clear()
    {
        std::memset(now_, 0, sizeof(now_));
        std::memset(before_, 0, sizeof(before_));
    }
    // Down in this frame; heldBefore also marks it down in the previous one.
    void Down(uint8_t key, bool heldBefore = false)
    {
        now_[key] = true;
        before_[key] = heldBefore;
    }
    bool IsKeyDown(uint8_t key) const override { return now_[key]; }
    bool WasKeyDown(uint8_t key) const override { return before_[key]; }

private:
    bool now_[256];
    bool before_[256];
};

using History = Ostrel::Projects::CommandHistory;

// One frame's chord: Control (left) and the key pressed in this frame, the input not consumed
// before. Returns whether the frame consumed the input.
inline bool PressChord(History& history, uint8_t key)
{
    ScriptedKeys keys;
    keys.Down(History::kKeyLeftControl, true);
    keys.Down(key);
    Zorbel::GetFrameState().inputConsumed = false;
    history.HandleUndoRedoKeys(keys);
    return Zorbel::GetFrameState().inputConsumed;
}
inline bool PressUndo(History& history) { return PressChord(history, History::kKeyZ); }
inline bool PressRedo(History& history) { return PressChord(history, History::kKeyY); }

// The base services with the calling thread as the main thread (it owns the main queue) and the
// background thread running; torn down again at the end of the scope.
class MainThreadServices {
public:
    MainThreadServices()
    {
        started_ = Qel::StartBaseServices() && Qel::StartBackgroundThread();
    }
    ~MainThreadServices()
    {
        Qel::StopBackgroundThread();
        Qel::ShutdownBaseServices();
    }
    MainThreadServices(const MainThreadServices&) = delete;
    MainThreadServices& operator=(const MainThreadServices&) = delete;

    bool Started() const { return started_; }

private:
    bool started_ = false;
};

// Serves the main queue until done holds; false when the safety time-out passed first.
inline bool ServeMainQueueUntil(const std::function<bool()>& done)
{
    const auto deadline = std::chrono::steady_clock::now() + kSafetyTimeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        Qel::GetMainQueue()->Drain();
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    Qel::GetMainQueue()->Drain();
    return true;
}

// Remembers every notice: the thread it ran on, the sender and whatever the test read then.
struct NoticeLog {
    struct Entry {
        std::thread::id thread;
        const void* sender;
        const void* object;
        std::string seen;
    };
    std::vector<Entry> entries;
    std::function<std::string()> read; // what to read of the object while the notice runs

    template <typename Object>
    void OnChanged(Object& object, const void* sender)
    {
        entries.push_back({std::this_thread::get_id(), sender, &object, read ? read() : std::string()});
    }
};

// Holds the background thread in a procedure until Release, so that posted runs stay queued. The
// state is shared: the procedure may still look at it after the gate went out of scope.
class BackgroundGate {
public:
    BackgroundGate() : state_(std::make_shared<State>())
    {
        Qel::GetBackgroundQueue()->PostCallback(Call{[state = state_] {
            state->entered = true;
            Eventually([&] { return state->open.load(); });
        }});
        Eventually([this] { return state_->entered.load(); });
    }
    ~BackgroundGate() { Release(); }
    void Release() { state_->open = true; }

private:
    struct State {
        std::atomic<bool> entered{false};
        std::atomic<bool> open{false};
    };
    std::shared_ptr<State> state_;
};

} // namespace TestSupport
