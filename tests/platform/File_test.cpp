// sanitize: address
#include "platform/File.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <future>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "support/OpenModeCases.h"
#include "support/TempFolder.h"

using Platform::File;
using TestSupport::ReadBytes;
using TestSupport::TempFolder;
using TestSupport::WriteBytes;

namespace {

TEST(File, OpenModesOnMissingAndExistingFiles)
{
    const TestSupport::OpenModeCase cases[] = {
        {"read missing", File::kRead, false, false, nullptr},
        {"read existing", File::kRead, true, true, "old"},
        {"write missing", File::kWrite, false, true, ""},
        {"write existing truncates", File::kWrite, true, true, ""},
        {"read-write missing creates", File::kReadWrite, false, true, ""},
        {"read-write existing keeps", File::kReadWrite, true, true, "old"},
        {"no mode bits", 0, true, false, "old"},
        {"unknown bits", 4, true, false, "old"},
    };
    TestSupport::ExpectOpenModes(cases, [](const std::string& path, unsigned mode) {
        File file;
        const bool opened = file.Open(path, mode);
        EXPECT_EQ(file.IsOpen(), opened);
        file.Close();
        return opened;
    });
}

TEST(File, RefusesFoldersAndPathsWithZeroBytes)
{
    TempFolder folder;
    File file;
    EXPECT_FALSE(file.Open(folder.Path(), File::kRead));
    EXPECT_FALSE(file.Open("", File::kRead));
    EXPECT_FALSE(file.Open(folder.File("a") + std::string(1, '\0') + "b", File::kWrite));
    EXPECT_EQ(TestSupport::CountEntries(folder.Path()), 0u);
}

TEST(File, ReadWriteSeekAndShortReadAtEnd)
{
    TempFolder folder;
    std::string path = folder.File("data.bin");
    File file;
    ASSERT_TRUE(file.Open(path, File::kReadWrite));
    std::string bytes(100, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i);
    size_t written = 0;
    ASSERT_TRUE(file.Write(bytes.data(), bytes.size(), &written));
    EXPECT_EQ(written, 100u);

    uint64_t size = 0, position = 0;
    ASSERT_TRUE(file.Size(&size));
    EXPECT_EQ(size, 100u);
    ASSERT_TRUE(file.Seek(95));
    char buffer[10] = {};
    size_t read = 99;
    ASSERT_TRUE(file.Read(buffer, sizeof buffer, &read));
    EXPECT_EQ(read, 5u);
    EXPECT_EQ(std::string(buffer, 5), bytes.substr(95));
    ASSERT_TRUE(file.Tell(&position));
    EXPECT_EQ(position, 100u);
    ASSERT_TRUE(file.Read(buffer, sizeof buffer, &read));
    EXPECT_EQ(read, 0u);

    ASSERT_TRUE(file.Seek(10));
    ASSERT_TRUE(file.Skip(0));
    ASSERT_TRUE(file.Skip(5));
    ASSERT_TRUE(file.Tell(&position));
    EXPECT_EQ(position, 15u);
    ASSERT_TRUE(file.Read(buffer, 1, &read));
    EXPECT_EQ(buffer[0], char(15));

    ASSERT_TRUE(file.Truncate(20));
    ASSERT_TRUE(file.Size(&size));
    EXPECT_EQ(size, 20u);
    EXPECT_TRUE(file.Close());
    EXPECT_EQ(ReadBytes(path), bytes.substr(0, 20));
}

TEST(File, ClosedFileFailsEveryOperation)
{
    File file;
    char buffer[4];
    size_t count = 7;
    uint64_t value = 0;
    EXPECT_FALSE(file.Read(buffer, 4, &count));
    EXPECT_EQ(count, 0u);
    EXPECT_FALSE(file.Write(buffer, 4, &count));
    EXPECT_EQ(count, 0u);
    EXPECT_FALSE(file.Seek(0));
    EXPECT_FALSE(file.Skip(0));
    EXPECT_FALSE(file.Tell(&value));
    EXPECT_FALSE(file.Size(&value));
    EXPECT_FALSE(file.Truncate(0));
    EXPECT_TRUE(file.Close());
}

TEST(File, PositionsBeyondFourGibibytesOnSparseFile)
{
    TempFolder folder;
    File file;
    ASSERT_TRUE(file.Open(folder.File("sparse.bin"), File::kReadWrite));
    const uint64_t far = (uint64_t(1) << 32) + 7;
    ASSERT_TRUE(file.Seek(far));
    ASSERT_TRUE(file.Write("x", 1, nullptr));
    uint64_t position = 0, size = 0;
    ASSERT_TRUE(file.Tell(&position));
    EXPECT_EQ(position, far + 1);
    ASSERT_TRUE(file.Size(&size));
    EXPECT_EQ(size, far + 1);
    ASSERT_TRUE(file.Seek(far));
    char c = 0;
    size_t read = 0;
    ASSERT_TRUE(file.Read(&c, 1, &read));
    EXPECT_EQ(read, 1u);
    EXPECT_EQ(c, 'x');
    EXPECT_FALSE(file.Seek(~uint64_t(0)));
    EXPECT_FALSE(file.Skip(~uint64_t(0)));
}

TEST(File, MoveHandsOverTheDescriptor)
{
    TempFolder folder;
    File a;
    ASSERT_TRUE(a.Open(folder.File("m"), File::kWrite));
    File b(std::move(a));
    EXPECT_FALSE(a.IsOpen());
    ASSERT_TRUE(b.IsOpen());
    EXPECT_TRUE(b.Write("abc", 3, nullptr));
    File c;
    c = std::move(b);
    EXPECT_TRUE(c.Close());
    EXPECT_EQ(ReadBytes(folder.File("m")), "abc");
}

void IgnoreSignal(int) {}

// A pipe hands data over in the chunks the writer sends, and a signal arriving while the
// reader waits interrupts the call: the loop has to gather every chunk and retry.
TEST(File, ReadLoopsOverShortTransfersAndInterruptions)
{
    TempFolder folder;
    std::string fifo = folder.File("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

    struct sigaction action = {};
    struct sigaction previous = {};
    action.sa_handler = IgnoreSignal; // no SA_RESTART: blocked calls fail with EINTR
    sigemptyset(&action.sa_mask);
    ASSERT_EQ(::sigaction(SIGUSR1, &action, &previous), 0);
    // A reader that gives up early closes the pipe: the writer should see a failed write,
    // not die of SIGPIPE.
    struct sigaction ignorePipe = {};
    struct sigaction previousPipe = {};
    ignorePipe.sa_handler = SIG_IGN;
    sigemptyset(&ignorePipe.sa_mask);
    ASSERT_EQ(::sigaction(SIGPIPE, &ignorePipe, &previousPipe), 0);

    std::atomic<bool> started{false};
    std::promise<pthread_t> readerThread;
    auto reader = std::async(std::launch::async, [&] {
        readerThread.set_value(pthread_self());
        started = true;
        File file;
        std::string result;
        if (!file.Open(fifo, File::kRead))
            return std::string("open failed");
        std::string buffer(300, '\0');
        size_t read = 0;
        if (!file.Read(buffer.data(), buffer.size(), &read))
            return std::string("read failed");
        return buffer.substr(0, read);
    });
    pthread_t thread = readerThread.get_future().get();
    while (!started)
        std::this_thread::yield();
    for (int i = 0; i < 3; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ::pthread_kill(thread, SIGUSR1);
    }
    File writer;
    ASSERT_TRUE(writer.Open(fifo, File::kWrite));
    std::string expected;
    for (int chunk = 0; chunk < 3; ++chunk) {
        // The reader cannot finish before the last chunk, so it is alive for every signal.
        if (chunk > 0) {
            for (int i = 0; i < 3; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                ::pthread_kill(thread, SIGUSR1);
            }
        }
        std::string bytes(100, char('a' + chunk));
        expected += bytes;
        EXPECT_TRUE(writer.Write(bytes.data(), bytes.size(), nullptr));
    }
    writer.Close();
    ASSERT_EQ(reader.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(reader.get(), expected);
    ::sigaction(SIGUSR1, &previous, nullptr);
    ::sigaction(SIGPIPE, &previousPipe, nullptr);
}

TEST(File, RenameReplacesAndRemoveDeletes)
{
    TempFolder folder;
    ASSERT_TRUE(WriteBytes(folder.File("a"), "new"));
    ASSERT_TRUE(WriteBytes(folder.File("b"), "old"));
    EXPECT_TRUE(Platform::RenameFile(folder.File("a"), folder.File("b")));
    EXPECT_EQ(ReadBytes(folder.File("b")), "new");
    EXPECT_FALSE(Platform::FileExists(folder.File("a")));
    EXPECT_TRUE(Platform::RemoveFile(folder.File("b")));
    EXPECT_FALSE(Platform::RemoveFile(folder.File("b")));
    EXPECT_FALSE(Platform::RenameFile(folder.File("missing"), folder.File("b")));
}

} // namespace
