#include "platform/MachineMemory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "support/Emulation.h"

namespace {

// The kernel's transparent huge page mode ("always", "madvise" or "never"); empty without the
// feature.
std::string HugePageMode()
{
    std::ifstream file("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string line;
    std::getline(file, line);
    const size_t open = line.find('['), close = line.find(']');
    return open == std::string::npos || close == std::string::npos ? std::string() : line.substr(open + 1, close - open - 1);
}

// The VmFlags of the mapping that holds address, from /proc/self/smaps; empty when not found.
std::string MappingFlags(const void* address)
{
    const uintptr_t at = reinterpret_cast<uintptr_t>(address);
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    bool inside = false;
    while (std::getline(smaps, line)) {
        uintptr_t begin = 0, end = 0;
        char dash = 0;
        std::istringstream head(line);
        if (head >> std::hex >> begin >> dash >> end && dash == '-' && line.find(':') > line.find(' ')) {
            inside = at >= begin && at < end;
            continue;
        }
        if (inside && line.rfind("VmFlags:", 0) == 0)
            return line;
    }
    return std::string();
}

TEST(MachineMemory, PhysicalMemoryIsKnown)
{
    EXPECT_GT(Platform::PhysicalMemoryBytes(), uint64_t(16) << 20);
}

// The advice covers the block's whole 2 MB spans and leaves its bytes as they were.
TEST(MachineMemory, LargeBlocksAskForHugePages)
{
    if (TestSupport::UnderUserModeEmulation())
        GTEST_SKIP() << "qemu-i386 user-mode emulation does not pass the huge-page advice on to the kernel";
    constexpr size_t kBytes = size_t(24) << 20;
    uint8_t* block = static_cast<uint8_t*>(std::malloc(kBytes));
    ASSERT_NE(block, nullptr);
    for (size_t i = 0; i < kBytes; i += 4096)
        block[i] = uint8_t(i >> 12);
    Platform::AdviseHugePages(block, kBytes);
    Platform::AdviseHugePages(nullptr, kBytes);    // nothing to advise
    Platform::AdviseHugePages(block + 1, 4096);      // no whole span: nothing to advise
    size_t changed = 0;
    for (size_t i = 0; i < kBytes; i += 4096)
        changed += block[i] != uint8_t(i >> 12);
    EXPECT_EQ(changed, 0u);

    const std::string mode = HugePageMode();
    if (mode == "madvise" || mode == "always") {
        // The middle of the block lies in a whole span whatever the block's alignment.
        const std::string flags = MappingFlags(block + kBytes / 2);
        EXPECT_NE(flags.find(" hg"), std::string::npos) << flags;
    }
    std::free(block);
}

} // namespace
