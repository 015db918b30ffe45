#pragma once
// Collects the lines the program writes to its log while it lives (any thread may write), and
// puts standard error back afterwards.
#include <mutex>
#include <string>
#include <vector>

#include "base/Log.h"

namespace TestSupport {

class LogCapture {
public:
    LogCapture()
    {
        Forget();
        Qel::SetLogSink(&Collect);
    }
    ~LogCapture() { Qel::SetLogSink(nullptr); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<std::string> Lines() const
    {
        std::lock_guard<std::mutex> lock(State().mutex);
        return State().lines;
    }
    void Forget()
    {
        std::lock_guard<std::mutex> lock(State().mutex);
        State().lines.clear();
    }

private:
    struct Shared {
        std::mutex mutex;
        std::vector<std::string> lines;
    };
    static Shared& State()
    {
        static Shared shared;
        return shared;
    }
    static void Collect(const char* line)
    {
        std::lock_guard<std::mutex> lock(State().mutex);
        State().lines.push_back(line);
    }
};

} // namespace TestSupport
