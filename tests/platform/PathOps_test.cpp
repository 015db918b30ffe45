#include "platform/PathOps.h"

#include <filesystem>
#include <gtest/gtest.h>

#include "platform/File.h"
#include "support/TempFolder.h"

namespace {

TEST(PathOps, MakeDirectoryMakesOneLevelAndAcceptsAFolderAlreadyThere)
{
    TestSupport::TempFolder folder;
    const std::string made = folder.File("made");
    EXPECT_FALSE(Platform::IsDirectory(made));
    EXPECT_TRUE(Platform::MakeDirectory(made));
    EXPECT_TRUE(Platform::IsDirectory(made));
    EXPECT_TRUE(Platform::MakeDirectory(made)) << "an existing folder is fine";

    ASSERT_TRUE(TestSupport::WriteBytes(folder.File("file"), "x"));
    EXPECT_FALSE(Platform::MakeDirectory(folder.File("file"))) << "a file stands there";
    EXPECT_FALSE(Platform::IsDirectory(folder.File("file")));
    EXPECT_EQ(TestSupport::ReadBytes(folder.File("file")), "x");
    EXPECT_FALSE(Platform::MakeDirectory(folder.File("missing/child"))) << "one level only";
    EXPECT_FALSE(Platform::MakeDirectory(""));
    EXPECT_FALSE(Platform::IsDirectory(""));
    EXPECT_FALSE(Platform::MakeDirectory(std::string("a\0b", 3)));
}

} // namespace
