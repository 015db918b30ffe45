#pragma once
// The outside tools that check what the exports wrote (assimp, pngcheck, ImageMagick): running
// one, and reading assimp's summary.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "platform/Subprocess.h"

namespace TestSupport {

// Runs an outside checking tool; a missing tool fails the test with a hint.
inline Platform::ProcessResult RunTool(const std::vector<std::string>& argv)
{
    Platform::ProcessResult result = Platform::RunProcess(argv, 1 << 20);
    EXPECT_EQ(result.outcome, Platform::ProcessResult::Outcome::kExited)
        << argv[0] << " is missing (scripts/setup.sh installs it)";
    return result;
}

// One number of assimp's summary ("Faces:    12"); -1 when the label is absent.
inline int AssimpCount(const std::string& info, const std::string& label)
{
    std::smatch match;
    const std::regex line("\\n" + label + ":\\s+(\\d+)");
    return std::regex_search(info, match, line) ? std::stoi(match[1]) : -1;
}

} // namespace TestSupport
