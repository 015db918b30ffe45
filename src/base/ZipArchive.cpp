#include "base/ZipArchive.h"

#include <string>

#include "base/Limits.h"

namespace Zorbel {

namespace {

// The zip layer takes names as 8-bit text; the program's "ANSI" code page is UTF-8.
bool ToBytes(Qel::ConstString<char16_t> path, std::string& out)
{
    Qel::String<char> converted;
    if (path.IsEmpty() || !Qel::WideToAnsi(converted, path))
        return false;
    out.assign(converted.View());
    return true;
}

} // namespace

bool ZipArchive::Create(Qel::ConstString<char16_t> path)
{
    std::string bytes;
    if (!ToBytes(path, bytes)) {
        m_writer.Abandon();
        return false;
    }
    return m_writer.Create(bytes);
}

bool ZipArchive::AddEntry(Qel::ConstString<char> name)
{
    return !name.IsEmpty() && m_writer.AddEntry(std::string(name.View()));
}

bool ZipArchive::Write(const void* bytes, uint32_t count)
{
    return m_writer.Write(bytes, count);
}

bool ZipArchive::CloseEntry()
{
    return m_writer.CloseEntry();
}

bool ZipArchive::Close()
{
    return m_writer.Close();
}

bool ZipArchiveReader::Open(Qel::ConstString<char16_t> path)
{
    std::string bytes;
    if (!ToBytes(path, bytes)) {
        m_reader.Close();
        return false;
    }
    return m_reader.Open(bytes);
}

bool ZipArchiveReader::OpenMemory(const void* data, size_t size)
{
    return m_reader.OpenMemory(data, size);
}

bool ZipArchiveReader::ReadEntry(Qel::ConstString<char> name, Qel::String<char>& out)
{
    out.Resize(0);
    uint64_t size = 0;
    if (name.IsEmpty() || !m_reader.FindEntry(std::string(name.View()), &size))
        return false;
    // The size comes from the file: above the cap it counts as memory that cannot be had.
    if (!Qel::FitsBlockCap(size) || size > Qel::kLengthMask)
        return false;
    char* buffer = out.Resize(uint32_t(size));
    if (buffer == nullptr)
        return false;
    if (!m_reader.ReadEntry(buffer, size)) {
        out.Resize(0);
        return false;
    }
    return true;
}

} // namespace Zorbel
