#pragma once
// Helpers for tests of code that meets threads: bounded waits (a fault fails the test instead of
// hanging it) and a callable wrapped as a procedure for the dispatch queues.
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <utility>

namespace TestSupport {

// Every wait that expects something to happen gives up after this long. It only turns a hang
// into a failure, so it is generous: a ThreadSanitizer build on two busy cores runs the rebuild
// passes of a few small footages for well over 20 s.
inline constexpr std::chrono::milliseconds kSafetyTimeout{90000};

// Polls until pred holds; false when the safety time-out passed first.
template <typename Pred>
bool Eventually(Pred pred, std::chrono::milliseconds limit = kSafetyTimeout)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

// Anything with Run(): the shape the dispatch queues take.
struct Call {
    std::function<void()> body;
    void Run() { body(); }
};

// Runs body on a thread that must finish in time; Join reports whether it did (it then detaches
// a stuck thread so the test can fail instead of hanging in a destructor).
class BoundedThread {
public:
    explicit BoundedThread(std::function<void()> body)
        : thread_([this, body = std::move(body)] {
              body();
              done_.store(true);
          })
    {
    }
    ~BoundedThread()
    {
        if (thread_.joinable())
            Join();
    }
    bool Join(std::chrono::milliseconds limit = kSafetyTimeout)
    {
        if (!Eventually([this] { return done_.load(); }, limit)) {
            thread_.detach();
            return false;
        }
        thread_.join();
        return true;
    }

private:
    std::atomic<bool> done_{false};
    std::thread thread_;
};

} // namespace TestSupport
