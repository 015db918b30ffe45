// sanitize: address
// Project files repacked by other zip writers: archives that Python's zipfile makes at test time
// in every layout the format allows for one stored or deflated entry (data descriptors, zip64
// extras and end records, comments, other entries, sizes in a local header beside a data
// descriptor) open as the same project; the same archives cut, with damaged data or with wrong
// sizes in their zip64 fields are refused, and the open project stays as it was.
#include <gtest/gtest.h>

#include <string>

#include "projects/model/Composite.h"
#include "projects/model/Project.h"
#include "support/ModelTesting.h"
#include "support/OutsideTools.h"
#include "support/ProjectFiles.h"
#include "support/TempFolder.h"
#include "support/Utf16Text.h"

namespace {

using namespace Ostrel::Projects;
using Qel::IntrusivePtr;
using TestSupport::ReadBytes;
using TestSupport::Utf16;
using TestSupport::Utf8;
using TestSupport::View;

// python3 - DOCUMENT KIND TARGET: writes the document as the entry "Project.xml" of an archive
// of the given kind. The classic end record of the zip64 kinds hands its directory size and
// offset over to the zip64 end record (0xFFFFFFFF), as archivers that repack write them.
constexpr char kArchiveMaker[] = R"PY(
import io, struct, sys, zipfile

document = open(sys.argv[1], 'rb').read()
kind, target = sys.argv[2], sys.argv[3]

class Pipe(io.RawIOBase):
    """A sink without seek and tell: zipfile then ends each entry with a data descriptor."""
    def __init__(self):
        self.data = bytearray()
    def writable(self):
        return True
    def write(self, b):
        self.data += b
        return len(b)

def build(method=zipfile.ZIP_DEFLATED, pipe=False, zip64=False, comment=b'', others=False):
    if zip64:
        zipfile.ZIP64_LIMIT = -1  # every size and offset goes to zip64 fields and end records
    sink = Pipe() if pipe else io.BytesIO()
    with zipfile.ZipFile(sink, 'w') as z:
        if others:
            z.writestr('notes/', b'')
            z.writestr('notes/a.txt', b'other', compress_type=method)
        z.writestr('Project.xml', document, compress_type=method)
        if others:
            z.writestr('Project.xml.bak', b'<Project />', compress_type=method)
        z.comment = comment
    data = bytearray(sink.data if pipe else sink.getvalue())
    if zip64:
        end = data.rindex(b'PK\x05\x06')
        assert data.rfind(b'PK\x06\x06') >= 0 and data.rfind(b'PK\x06\x07') >= 0
        struct.pack_into('<LL', data, end + 12, 0xFFFFFFFF, 0xFFFFFFFF)
    return data

def local_extra(data):
    name, extra = struct.unpack_from('<HH', data, 26)
    return 30 + name, 30 + name + extra

def zip64_size(data, size):
    """The uncompressed size in the zip64 extras of the local and the central header."""
    at, _ = local_extra(data)
    assert struct.unpack_from('<H', data, at)[0] == 1
    struct.pack_into('<Q', data, at + 4, size)
    central = data.index(b'PK\x01\x02')
    at = central + 46 + struct.unpack_from('<H', data, central + 28)[0]
    assert struct.unpack_from('<H', data, at)[0] == 1
    struct.pack_into('<Q', data, at + 4, size)
    return data

def local_size(data, offset):
    """A data descriptor, and yet one size of the directory also in the local header: the
    compressed one (offset 18) as macOS's archiver writes it, the uncompressed one (22) as
    Info-ZIP does."""
    central = data.index(b'PK\x01\x02')
    struct.pack_into('<L', data, offset, struct.unpack_from('<L', data, central + offset + 2)[0])
    return data

def flipped(data, at):
    data[at] ^= 0x55
    return data

def zip64():
    return build(zip64=True)

kinds = {
    'stored': lambda: build(zipfile.ZIP_STORED),
    'deflated': lambda: build(),
    'deflated with a data descriptor': lambda: build(pipe=True),
    'stored with a data descriptor': lambda: build(zipfile.ZIP_STORED, pipe=True),
    'zip64': zip64,
    'zip64, stored': lambda: build(zipfile.ZIP_STORED, zip64=True),
    'zip64 with a data descriptor': lambda: build(pipe=True, zip64=True),
    'a data descriptor and the compressed size in the local header':
        lambda: local_size(build(pipe=True), 18),
    'a data descriptor and the uncompressed size in the local header':
        lambda: local_size(build(pipe=True), 22),
    'another entry whose local header differs from its directory record':
        lambda: flipped(build(others=True), 10),
    'an archive comment': lambda: build(comment=b'repacked by another archiver'),
    'zip64, other entries and a comment': lambda: build(zip64=True, others=True, comment=b'repacked'),
    'zip64 cut before its end records': lambda: zip64()[:zip64().rindex(b'PK\x06\x06')],
    'zip64 cut in its zip64 end record': lambda: zip64()[:zip64().rindex(b'PK\x06\x06') + 30],
    'zip64 cut in its locator': lambda: zip64()[:zip64().rindex(b'PK\x06\x07') + 10],
    'zip64 cut in the data': lambda: zip64()[:local_extra(zip64())[1] + 100],
    'zip64 with damaged data': lambda: flipped(zip64(), local_extra(zip64())[1] + 100),
    'zip64 with a wrong CRC': lambda: flipped(flipped(zip64(), 14), zip64().index(b'PK\x01\x02') + 16),
    'zip64 size one byte short': lambda: zip64_size(zip64(), len(document) - 1),
    'zip64 size one byte long': lambda: zip64_size(zip64(), len(document) + 1),
    'zip64 size of 1 TiB': lambda: zip64_size(zip64(), 1 << 40),
}
open(target, 'wb').write(kinds[kind]())
)PY";

class ProjectFileForeignArchives : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(services.Started());
        const IntrusivePtr<Project> source = Qel::MakeCounted<Project>();
        TestSupport::FillWithEveryKind(*source);
        const std::string saved = folder.File("saved.ostprj");
        ASSERT_TRUE(source->SaveFile(View(Utf16(saved))));
        document = TestSupport::ReadDocumentEntry(saved);
        ASSERT_GT(document.size(), 1000u);
        ASSERT_TRUE(TestSupport::WriteBytes(folder.File("Project.xml"), document));
    }

    // The archive of that kind, made by Python's zipfile.
    std::string Make(const std::string& kind)
    {
        const std::string path = folder.File(kind + ".ostprj");
        const Platform::ProcessResult run = TestSupport::RunTool(
            {"python3", "-c", kArchiveMaker, folder.File("Project.xml"), kind, path}, Platform::StandardError::kCollected);
        EXPECT_EQ(run.exitStatus, 0) << run.output;
        return path;
    }

    TestSupport::MainThreadServices services;
    TestSupport::TempFolder folder;
    std::string document;
};

TEST_F(ProjectFileForeignArchives, EveryLayoutOpensAsTheSameProject)
{
    for (const char* kind : {"stored", "deflated", "deflated with a data descriptor", "stored with a data descriptor",
                             "zip64", "zip64, stored", "zip64 with a data descriptor",
                             "a data descriptor and the compressed size in the local header",
                             "a data descriptor and the uncompressed size in the local header",
                             "another entry whose local header differs from its directory record", "an archive comment",
                             "zip64, other entries and a comment"}) {
        SCOPED_TRACE(kind);
        const std::string path = Make(kind);
        const IntrusivePtr<Project> project = Qel::MakeCounted<Project>();
        ASSERT_TRUE(project->LoadFile(View(Utf16(path))));
        EXPECT_EQ(project->GetFootages().GetCount(), 5u);
        EXPECT_EQ(project->GetComposites().GetCount(), 3u);
        EXPECT_EQ(project->GetProperty().projectionParam.fov, 30.0);
        // Saved again, the project writes the very document it was read from.
        const std::string again = folder.File("again.ostprj");
        ASSERT_TRUE(project->SaveFile(View(Utf16(again))));
        EXPECT_TRUE(TestSupport::ReadDocumentEntry(again) == document);
    }
}

TEST_F(ProjectFileForeignArchives, DamagedOnesAreRefusedAndTheOpenProjectKept)
{
    const std::string intact = ReadBytes(Make("zip64"));
    for (const char* kind : {"zip64 cut before its end records", "zip64 cut in its zip64 end record",
                             "zip64 cut in its locator", "zip64 cut in the data", "zip64 with damaged data",
                             "zip64 with a wrong CRC", "zip64 size one byte short", "zip64 size one byte long",
                             "zip64 size of 1 TiB"}) {
        SCOPED_TRACE(kind);
        const std::string path = Make(kind);
        const std::string bytes = ReadBytes(path);
        ASSERT_FALSE(bytes.empty());
        ASSERT_NE(bytes, intact);

        const IntrusivePtr<Project> project = Qel::MakeCounted<Project>();
        project->SetFilePath(u"/somewhere/open.ostprj");
        ProjectProperty settings = project->GetProperty();
        settings.projectionParam.fov = 12.0;
        project->SetProperty(settings, nullptr);
        const CompositePtr composite = project->GetComposites().At(0);

        EXPECT_FALSE(project->LoadFile(View(Utf16(path))));
        EXPECT_EQ(Utf8(project->GetFilePath().View()), "/somewhere/open.ostprj");
        EXPECT_EQ(project->GetProperty().projectionParam.fov, 12.0);
        EXPECT_EQ(project->GetComposites().GetCount(), 1u);
        EXPECT_EQ(project->GetComposites().At(0), composite);
        EXPECT_EQ(project->GetFootages().GetCount(), 0u);
        EXPECT_EQ(project->GetCommandHistory().GetUndoCount(), 1u);
        EXPECT_TRUE(project->GetCommandHistory().IsModified());
    }
}

} // namespace
