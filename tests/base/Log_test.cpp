#include "base/Log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string>& Lines()
{
    static std::vector<std::string> lines;
    return lines;
}

void Collect(const char* line)
{
    Lines().push_back(line);
}

} // namespace

TEST(Log, LinesGoToTheSinkAndBackToStandardError)
{
    Lines().clear();
    Qel::SetLogSink(&Collect);
    Qel::WriteLogLine("first");
    Qel::WriteLogLine(nullptr);
    Qel::WriteLogLine("second");
    Qel::SetLogSink(nullptr);
    EXPECT_EQ(Lines(), (std::vector<std::string>{"first", "second"}));

    testing::internal::CaptureStderr();
    Qel::WriteLogLine("to standard error");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "to standard error\n");
    EXPECT_EQ(Lines().size(), 2u);
}
