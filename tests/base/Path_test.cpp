#include "base/Path.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>

#include "support/TempFolder.h"
#include "support/Utf16Text.h"

using Qel::ConstString;
using Zorbel::CombinePath;
using Zorbel::GetAbsolutePath;
using Zorbel::GetRelativePath;
using Zorbel::IsRelativePath;
using TestSupport::Utf16;
using TestSupport::Utf8;
using TestSupport::View;

namespace {

// Runs each test in a fresh working directory whose name has Japanese text in it, so that
// relative names resolve against a known folder.
class PathTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_previous = std::filesystem::current_path();
        const std::filesystem::path work = std::filesystem::path(m_folder.Path()) / "作業 dir";
        std::filesystem::create_directories(work / "rel");
        std::filesystem::current_path(work);
        m_cwd = Utf16(std::filesystem::current_path().string());
    }
    void TearDown() override { std::filesystem::current_path(m_previous); }

    // A "{cwd}" at the start of an expected text stands for the working directory.
    std::u16string Expand(std::u16string text) const
    {
        const std::u16string marker = u"{cwd}";
        if (text.rfind(marker, 0) == 0)
            text = m_cwd + text.substr(marker.size());
        return text;
    }

    std::u16string m_cwd;

private:
    TestSupport::TempFolder m_folder;
    std::filesystem::path m_previous;
};

struct PathCase {
    const char* label;
    std::u16string first, second, expected;
};

TEST_F(PathTest, CombinePath)
{
    const PathCase cases[] = {
        {"project folder", u"/p/proj.ostprj", u"img/a.png", u"/p/img/a.png"},
        {"name stored on Windows", u"/p/proj.ostprj", u"img\\a.png", u"/p/img/a.png"},
        {"Windows-style base", u"\\p\\proj.ostprj", u".\\img\\a.png", u"/p/img/a.png"},
        {"absolute path ignores base", u"/p/proj.ostprj", u"/q/x.png", u"/q/x.png"},
        {"absolute with backslashes", u"/p/proj.ostprj", u"\\q\\x.png", u"/q/x.png"},
        {"empty path", u"/p/proj.ostprj", u"", u""},
        {"parent folder", u"/p/proj.ostprj", u"../q/x.png", u"/q/x.png"},
        {"dots folded", u"/p/proj.ostprj", u"./img/./b/../a.png", u"/p/img/a.png"},
        {"dot-dot stops at the root", u"/p/proj.ostprj", u"..\\..\\..\\x.png", u"/x.png"},
        {"dots in the base", u"/p/sub/../proj.ostprj", u"a.png", u"/p/a.png"},
        {"doubled separators", u"/p//q/proj.ostprj", u"a//b.png", u"/p/q/a/b.png"},
        {"base is a folder", u"/p/", u"a.png", u"/p/a.png"},
        {"project at the root", u"/proj.ostprj", u"a.png", u"/a.png"},
        {"names that only look like dots", u"/p/proj.ostprj", u"...a/.b/..c", u"/p/...a/.b/..c"},
        {"empty base: working directory", u"", u"img/a.png", u"{cwd}/img/a.png"},
        {"relative base", u"rel/proj.ostprj", u"img/a.png", u"{cwd}/rel/img/a.png"},
        {"relative base without folder", u"proj.ostprj", u"../a.png", u"{cwd}/../a.png"},
        {"Japanese names", u"/写真/作品.ostprj", u"画像\\顔.png", u"/写真/画像/顔.png"},
        {"characters outside the BMP", u"/p/\U0001F600.ostprj", u"\U0001F600/a.png", u"/p/\U0001F600/a.png"},
    };
    for (const PathCase& c : cases) {
        SCOPED_TRACE(c.label);
        std::u16string expected = Expand(c.expected);
        if (c.expected.find(u"{cwd}/../") == 0) {
            // Folded: the working directory's own last segment goes.
            std::u16string parent = m_cwd.substr(0, m_cwd.rfind(u'/'));
            expected = parent + c.expected.substr(8);
        }
        const Qel::String<char16_t> result = CombinePath(View(c.first), View(c.second));
        EXPECT_EQ(Utf8(result.View()), Utf8(expected));
    }
}

TEST_F(PathTest, GetRelativePath)
{
    const PathCase cases[] = {
        {"below the project folder", u"/p/proj.ostprj", u"/p/img/a.png", u"./img/a.png"},
        {"beside the project", u"/p/proj.ostprj", u"/p/a.png", u"./a.png"},
        {"another folder", u"/p/proj.ostprj", u"/q/x.png", u"../q/x.png"},
        {"two levels up", u"/p/s/t/proj.ostprj", u"/p/x.png", u"../../x.png"},
        {"Windows-style inputs", u"\\p\\proj.ostprj", u"\\p\\img\\a.png", u"./img/a.png"},
        {"names compare exactly", u"/p/proj.ostprj", u"/P/img/a.png", u"../P/img/a.png"},
        {"a prefix is not a folder", u"/p/proj.ostprj", u"/pq/a.png", u"../pq/a.png"},
        {"the project's own folder", u"/p/proj.ostprj", u"/p", u"."},
        {"the root", u"/p/proj.ostprj", u"/", u".."},
        {"from a folder", u"/p/", u"/p/img/a.png", u"./img/a.png"},
        {"project at the root", u"/proj.ostprj", u"/a.png", u"./a.png"},
        {"dots folded first", u"/p/x/../proj.ostprj", u"/p/./img/a.png", u"./img/a.png"},
        {"relative inputs", u"proj.ostprj", u"img/a.png", u"./img/a.png"},
        {"relative and absolute", u"rel/proj.ostprj", u"{cwd}/img/a.png", u"../img/a.png"},
        {"empty from", u"", u"/p/a.png", u""},
        {"empty to", u"/p/proj.ostprj", u"", u""},
        {"Japanese names", u"/写真/作品.ostprj", u"/写真/画像/顔.png", u"./画像/顔.png"},
    };
    for (const PathCase& c : cases) {
        SCOPED_TRACE(c.label);
        const Qel::String<char16_t> result = GetRelativePath(View(Expand(c.first)), View(Expand(c.second)));
        EXPECT_EQ(Utf8(result.View()), Utf8(c.expected));
    }
}

// Names that the program generated (absolute, folded) survive the trip to the project file
// and back.
TEST_F(PathTest, RelativeNameCombinesBackToTheSamePath)
{
    const std::u16string bases[] = {u"/p/proj.ostprj", u"/proj.ostprj", u"/p/s/t/作品.ostprj", u"/q/x/y.ostprj",
                                    u"/p/s/"};
    const std::u16string targets[] = {u"/p/img/a.png", u"/p/a.png", u"/a.png", u"/", u"/p", u"/q/x/y/z/画像.png",
                                      u"/p/s/t/u", u"/p/s/q.png", u"/pq/a.png"};
    for (const auto& base : bases)
        for (const auto& target : targets) {
            SCOPED_TRACE(Utf8(base) + " -> " + Utf8(target));
            const Qel::String<char16_t> relative = GetRelativePath(View(base), View(target));
            ASSERT_FALSE(relative.IsEmpty());
            EXPECT_TRUE(IsRelativePath(relative));
            const Qel::String<char16_t> back = CombinePath(View(base), relative);
            EXPECT_EQ(Utf8(back.View()), Utf8(target));
        }
}

TEST_F(PathTest, GetAbsolutePath)
{
    const PathCase cases[] = {
        {"empty", u"", u"", u""},
        {"relative", u"a/../b.png", u"", u"{cwd}/b.png"},
        {"backslashes", u"img\\a.png", u"", u"{cwd}/img/a.png"},
        {"absolute folded", u"/x/./y/..", u"", u"/x"},
        {"root", u"\\", u"", u"/"},
    };
    for (const PathCase& c : cases) {
        SCOPED_TRACE(c.label);
        const Qel::String<char16_t> result = GetAbsolutePath(View(c.first));
        EXPECT_EQ(Utf8(result.View()), Utf8(Expand(c.expected)));
    }
}

// When memory runs out part-way, the result is empty, never a shortened path.
TEST(Path, OutOfMemoryGivesAnEmptyResultNeverAPartialOne)
{
    // Allow one more allocation each round, until both calls get all they need.
    for (int64_t successes = 0;; ++successes) {
        ASSERT_LT(successes, 200);
        SCOPED_TRACE("allocations allowed: " + std::to_string(successes));
        Qel::String<char16_t> combinedPath, relativePath;
        {
            Qel::ScopedAllocationFailure failure(successes);
            combinedPath = CombinePath(u"/p/s/../proj.ostprj", u"img\\sub/a.png");
            relativePath = GetRelativePath(u"/p/s/t/proj.ostprj", u"/p/q/x.png");
        }
        const std::string combined = Utf8(combinedPath.View());
        const std::string relative = Utf8(relativePath.View());
        EXPECT_TRUE(combined.empty() || combined == "/p/img/sub/a.png") << combined;
        EXPECT_TRUE(relative.empty() || relative == "../../q/x.png") << relative;
        if (!combined.empty() && !relative.empty())
            break;
    }
}

TEST(Path, IsRelativePath)
{
    const struct {
        std::u16string path;
        bool relative;
    } cases[] = {
        {u"", true}, {u"a.png", true}, {u"./a", true}, {u"../a", true},
        {u"/a", false}, {u"\\a", false}, {u"/", false},
        // A drive name means nothing here: it is an ordinary first segment.
        {u"C:\\a.png", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsRelativePath(View(c.path)), c.relative) << Utf8(c.path);
}

TEST(Path, GetDirectory)
{
    const struct {
        const char16_t* path;
        std::u16string expected;
        bool terminated;
    } cases[] = {
        {u"C:\\a/b\\c.png", u"C:\\a/b\\", false},
        {u"C:\\a\\b/c.png", u"C:\\a\\b/", false},
        {u"c.png", u"", false},
        {u"/p/", u"/p/", true},
        {u"/", u"/", true},
        {u"", u"", false},
    };
    for (const auto& c : cases) {
        const ConstString<char16_t> directory = Qel::Path::GetDirectory(ConstString<char16_t>(c.path));
        EXPECT_EQ(Utf8(directory.View()), Utf8(c.expected)) << Utf8(c.path);
        EXPECT_EQ(directory.IsZeroTerminated(), c.terminated) << Utf8(c.path);
    }
    EXPECT_EQ(Qel::Path::GetDirectory(ConstString<char>("a/b")).View(), "a/");
}

// The file name, stem and extension of the export's file names: the searches run from the end
// and a dot in a folder counts when the file name has none.
TEST(Path, FileNameStemAndExtension)
{
    const struct {
        const char16_t* path;
        std::u16string fileName, withoutExtension, extension;
    } cases[] = {
        {u"D:\\out\\scene.obj", u"scene.obj", u"D:\\out\\scene", u".obj"},
        {u"a/b\\c", u"c", u"", u""},
        {u"a\\b/c", u"c", u"", u""},
        {u"name", u"name", u"", u""},
        {u"archive.tar.gz", u"archive.tar.gz", u"archive.tar", u".gz"},
        {u"README", u"README", u"", u""},
        {u"D:\\my.dir\\file", u"file", u"D:\\my", u".dir\\file"},
        {u"rock.png", u"rock.png", u"rock", u".png"},
        {u"a.b\\c", u"c", u"a", u".b\\c"},
        {u"/out/", u"", u"", u""},
        {u"", u"", u"", u""},
    };
    for (const auto& c : cases) {
        const ConstString<char16_t> path(c.path);
        EXPECT_EQ(Utf8(Qel::Path::GetFileName(path).View()), Utf8(c.fileName)) << Utf8(c.path);
        EXPECT_EQ(Utf8(Qel::Path::GetWithoutExtension(path).View()), Utf8(c.withoutExtension)) << Utf8(c.path);
        EXPECT_EQ(Utf8(Qel::Path::GetExtension(path).View()), Utf8(c.extension)) << Utf8(c.path);
        EXPECT_FALSE(Qel::Path::GetWithoutExtension(path).IsZeroTerminated()) << Utf8(c.path);
    }
    // The file name keeps the input's terminator mark; the extension of an owned text has it.
    EXPECT_TRUE(Qel::Path::GetFileName(ConstString<char16_t>(u"a/b.c")).IsZeroTerminated());
    EXPECT_FALSE(Qel::Path::GetFileName(ConstString<char16_t>::Units(u"a/b.c", 5)).IsZeroTerminated());
    const Qel::String<char16_t> owned(u"x/rock.png");
    EXPECT_TRUE(Qel::Path::GetExtension(owned).IsZeroTerminated());
    EXPECT_EQ(Utf8(Qel::Path::GetFileName(owned).View()), "rock.png");
}

TEST_F(PathTest, GetAbsolutePathOf)
{
    EXPECT_EQ(Utf8(Qel::Path::GetAbsolutePathOf(Qel::String<char16_t>(u"rel/x.png")).View()),
              Utf8(m_cwd + u"/rel/x.png"));
    EXPECT_EQ(Utf8(Qel::Path::GetAbsolutePathOf(Qel::String<char16_t>(u"/abs/x.png")).View()), "/abs/x.png");
}

} // namespace
