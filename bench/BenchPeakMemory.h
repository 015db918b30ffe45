#pragma once
// The process's peak resident memory over one measured step, for benchmarks that must show a
// bounded working set (the model file's pieces, the PNG writer's blocks) beside their speed.
#include <cstdint>
#include <fstream>
#include <string>

namespace Bench {

// A field of /proc/self/status in kB ("VmHWM", "VmRSS"); 0 when it cannot be read.
inline uint64_t StatusKb(const std::string& field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.compare(0, field.size() + 1, field + ":") == 0)
            return std::stoull(line.substr(field.size() + 1));
    return 0;
}

// Peak resident memory from here on: the kernel lowers the high-water mark to the present size.
class PeakMemory {
public:
    PeakMemory()
    {
        std::ofstream("/proc/self/clear_refs") << "5";
        startKb_ = StatusKb("VmRSS");
        // Without the reset (an older kernel, no write access) the mark is the process's whole
        // peak, the input's building included, and the figure would mean nothing. A little
        // slack for what the process touched between the two reads.
        const uint64_t markKb = StatusKb("VmHWM");
        reset_ = startKb_ != 0 && markKb <= startKb_ + 4096;
    }
    bool WasReset() const { return reset_; }
    double AboveStartMiB() const
    {
        const uint64_t peak = StatusKb("VmHWM");
        return peak > startKb_ ? double(peak - startKb_) / 1024.0 : 0.0;
    }

private:
    uint64_t startKb_ = 0;
    bool reset_ = false;
};

} // namespace Bench
