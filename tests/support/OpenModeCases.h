#pragma once
// The open-mode table that every file class is held to: a file that is missing or already
// holds "old", one open with given mode bits, and what is on disk afterwards.
#include <cstddef>
#include <gtest/gtest.h>
#include <string>

#include "platform/File.h"
#include "support/TempFolder.h"

namespace TestSupport {

struct OpenModeCase {
    const char* label;
    unsigned mode;
    bool exists; // the file holds "old" before the open
    bool opens;
    const char* contentAfter; // nullptr: the file must not exist afterwards
};

// open(path, mode) opens the file under test, closes it again and returns whether it opened.
template <typename Open, size_t N>
void ExpectOpenModes(const OpenModeCase (&cases)[N], Open open)
{
    for (const OpenModeCase& c : cases) {
        SCOPED_TRACE(c.label);
        TempFolder folder;
        const std::string path = folder.File("f");
        if (c.exists) {
            ASSERT_TRUE(WriteBytes(path, "old"));
        }
        EXPECT_EQ(open(path, c.mode), c.opens);
        if (c.contentAfter) {
            EXPECT_TRUE(Platform::FileExists(path));
            EXPECT_EQ(ReadBytes(path), c.contentAfter);
        } else {
            EXPECT_FALSE(Platform::FileExists(path));
        }
    }
}

} // namespace TestSupport
