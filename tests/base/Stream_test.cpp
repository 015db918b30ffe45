// sanitize: address
// The same stream operations run against a memory stream and a file stream: they agree
// everywhere except past the end, where a file may be positioned and a memory block may not.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/FileStream.h"
#include "base/MemoryStream.h"
#include "support/TempFolder.h"

namespace {

using Qel::FileStream;
using Qel::IStream;
using Qel::MemoryStream;

std::string Counting(size_t n)
{
    std::string bytes(n, '\0');
    for (size_t i = 0; i < n; ++i)
        bytes[i] = char('A' + i % 26);
    return bytes;
}

class Subject {
public:
    virtual ~Subject() = default;
    virtual IStream& Stream() = 0;
    virtual std::string Content() = 0;
};

class MemorySubject : public Subject {
public:
    explicit MemorySubject(const std::string& initial)
    {
        uint32_t written = 0;
        EXPECT_TRUE(m_stream.Write(initial.data(), uint32_t(initial.size()), &written));
        EXPECT_TRUE(m_stream.Seek(0));
    }
    IStream& Stream() override { return m_stream; }
    std::string Content() override
    {
        return std::string(reinterpret_cast<const char*>(m_stream.Data()), m_stream.Size());
    }

private:
    MemoryStream<> m_stream;
};

class FileSubject : public Subject {
public:
    explicit FileSubject(const std::string& initial) : m_path(m_folder.File("stream.bin"))
    {
        EXPECT_TRUE(TestSupport::WriteBytes(m_path, initial));
        EXPECT_TRUE(m_stream.Open(m_path.c_str(), FileStream::kReadWrite));
    }
    IStream& Stream() override { return m_stream; }
    std::string Content() override { return TestSupport::ReadBytes(m_path); }

private:
    TestSupport::TempFolder m_folder;
    std::string m_path;
    FileStream m_stream;
};

enum class Op { Read, ReadNull, Write, WriteNull, Seek, Skip };

struct Step {
    Op op;
    uint32_t argument;   // bytes to read or write, position or count
    bool ok;             // expected result
    uint32_t count;      // bytes read or written
    uint32_t position;   // Tell afterwards
};

struct StreamCase {
    const char* label;
    uint32_t initialSize;
    std::vector<Step> memory;
    std::vector<Step> file; // empty: the same steps as memory
    uint32_t finalSize;
};

const std::vector<StreamCase>& Cases()
{
    static const std::vector<StreamCase> cases = {
        {"short read at the end",
         100,
         {{Op::Seek, 95, true, 0, 95}, {Op::Read, 10, true, 5, 100}, {Op::Read, 10, true, 0, 100}},
         {},
         100},
        {"seek to the size and past it",
         100,
         {{Op::Seek, 100, true, 0, 100}, {Op::Seek, 101, false, 0, 100}},
         {{Op::Seek, 100, true, 0, 100}, {Op::Seek, 101, true, 0, 101}},
         100},
        {"skip by zero anywhere",
         100,
         {{Op::Skip, 0, true, 0, 0}, {Op::Seek, 100, true, 0, 100}, {Op::Skip, 0, true, 0, 100}},
         {},
         100},
        {"skip past the end",
         100,
         {{Op::Seek, 97, true, 0, 97}, {Op::Skip, 3, true, 0, 100}, {Op::Seek, 97, true, 0, 97},
          {Op::Skip, 4, false, 0, 97}},
         {{Op::Seek, 97, true, 0, 97}, {Op::Skip, 3, true, 0, 100}, {Op::Seek, 97, true, 0, 97},
          {Op::Skip, 4, true, 0, 101}},
         100},
        {"write over the end grows to position plus size",
         4,
         {{Op::Seek, 2, true, 0, 2}, {Op::Write, 3, true, 3, 5}},
         {},
         5},
        {"write inside keeps the size",
         10,
         {{Op::Seek, 3, true, 0, 3}, {Op::Write, 4, true, 4, 7}, {Op::Read, 10, true, 3, 10}},
         {},
         10},
        {"null buffers",
         10,
         {{Op::ReadNull, 0, true, 0, 0}, {Op::ReadNull, 1, false, 0, 0}, {Op::WriteNull, 0, true, 0, 0},
          {Op::WriteNull, 1, false, 0, 0}},
         {},
         10},
        {"read after skip",
         100,
         {{Op::Skip, 40, true, 0, 40}, {Op::Read, 30, true, 30, 70}, {Op::Skip, 30, true, 0, 100},
          {Op::Read, 1, true, 0, 100}},
         {},
         100},
    };
    return cases;
}

void RunSteps(Subject& subject, const std::vector<Step>& steps, std::string& model)
{
    IStream& stream = subject.Stream();
    uint32_t position = 0;
    for (size_t i = 0; i < steps.size(); ++i) {
        const Step& step = steps[i];
        SCOPED_TRACE("step " + std::to_string(i));
        uint32_t count = 12345;
        bool ok = false;
        std::string buffer(step.argument, '\0');
        std::string bytes = std::string(step.argument, char('a' + i));
        switch (step.op) {
        case Op::Read:
            ok = stream.Read(buffer.data(), step.argument, &count);
            if (ok) {
                EXPECT_EQ(buffer.substr(0, count), model.substr(position, count));
            }
            break;
        case Op::ReadNull:
            ok = stream.Read(nullptr, step.argument, &count);
            break;
        case Op::Write:
            ok = stream.Write(bytes.data(), step.argument, &count);
            if (ok) {
                if (model.size() < position + bytes.size())
                    model.resize(position + bytes.size());
                model.replace(position, bytes.size(), bytes);
            }
            break;
        case Op::WriteNull:
            ok = stream.Write(nullptr, step.argument, &count);
            break;
        case Op::Seek:
            ok = stream.Seek(step.argument);
            count = 0;
            break;
        case Op::Skip:
            ok = stream.Skip(step.argument);
            count = 0;
            break;
        }
        EXPECT_EQ(ok, step.ok);
        EXPECT_EQ(count, step.count);
        position = stream.Tell();
        EXPECT_EQ(position, step.position);
    }
}

TEST(Stream, MemoryAndFileStreamsFollowTheSameTable)
{
    for (const StreamCase& c : Cases()) {
        for (bool file : {false, true}) {
            SCOPED_TRACE(std::string(c.label) + (file ? " (file)" : " (memory)"));
            std::string model = Counting(c.initialSize);
            std::unique_ptr<Subject> subject;
            if (file)
                subject = std::make_unique<FileSubject>(model);
            else
                subject = std::make_unique<MemorySubject>(model);
            RunSteps(*subject, file && !c.file.empty() ? c.file : c.memory, model);
            if (file)
                static_cast<FileStream&>(subject->Stream()).Close();
            EXPECT_EQ(subject->Content().size(), c.finalSize);
            EXPECT_EQ(subject->Content(), model);
        }
    }
}

} // namespace
