#include "platform/PathOps.h"

#include <algorithm>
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

TEST(PathOps, ListDirectoryGivesTheDirectEntriesInTheFileSystemsOrder)
{
    TestSupport::TempFolder folder;
    ASSERT_TRUE(TestSupport::WriteBytes(folder.File("x.PNG"), "x"));
    ASSERT_TRUE(TestSupport::WriteBytes(folder.File("y.txt"), "y"));
    ASSERT_TRUE(Platform::MakeDirectory(folder.File("sub")));
    ASSERT_TRUE(TestSupport::WriteBytes(folder.File("sub/z.png"), "z"));

    std::vector<std::string> names;
    ASSERT_TRUE(Platform::ListDirectory(folder.Path(), names));
    // The order is the file system's own: the same as an independent listing.
    std::vector<std::string> expected;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
        expected.push_back(entry.path().filename().string());
    EXPECT_EQ(names, expected);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"sub", "x.PNG", "y.txt"})) << "no dot entries, no recursion";

    names.push_back("stale");
    EXPECT_FALSE(Platform::ListDirectory(folder.File("missing"), names));
    EXPECT_TRUE(names.empty());
    EXPECT_FALSE(Platform::ListDirectory(folder.File("x.PNG"), names)) << "a file is no folder";
    EXPECT_FALSE(Platform::ListDirectory("", names));

    EXPECT_TRUE(Platform::PathExists(folder.File("x.PNG")));
    EXPECT_TRUE(Platform::PathExists(folder.File("sub")));
    EXPECT_FALSE(Platform::PathExists(folder.File("missing")));
    EXPECT_FALSE(Platform::PathExists(std::string("a\0b", 3)));
}

TEST(PathOps, RemoveEmptyDirectoryRemovesOnlyAnEmptyFolder)
{
    TestSupport::TempFolder folder;
    ASSERT_TRUE(Platform::MakeDirectory(folder.File("empty")));
    ASSERT_TRUE(Platform::MakeDirectory(folder.File("full")));
    ASSERT_TRUE(TestSupport::WriteBytes(folder.File("full/kept"), "k"));
    ASSERT_TRUE(TestSupport::WriteBytes(folder.File("file"), "f"));

    EXPECT_TRUE(Platform::RemoveEmptyDirectory(folder.File("empty")));
    EXPECT_FALSE(Platform::PathExists(folder.File("empty")));
    EXPECT_FALSE(Platform::RemoveEmptyDirectory(folder.File("empty"))) << "already gone";
    EXPECT_FALSE(Platform::RemoveEmptyDirectory(folder.File("full")));
    EXPECT_EQ(TestSupport::ReadBytes(folder.File("full/kept")), "k");
    EXPECT_FALSE(Platform::RemoveEmptyDirectory(folder.File("file"))) << "a file is no folder";
    EXPECT_EQ(TestSupport::ReadBytes(folder.File("file")), "f");
    EXPECT_FALSE(Platform::RemoveEmptyDirectory(""));
    EXPECT_FALSE(Platform::RemoveEmptyDirectory(std::string("a\0b", 3)));
}

} // namespace
