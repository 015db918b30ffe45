// Feeds arbitrary bytes to the project archive reader as a whole archive file.
#include <cstddef>
#include <cstdint>

#include "base/ZipArchive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Zorbel::ZipArchiveReader reader;
    if (!reader.OpenMemory(data, size))
        return 0;
    Qel::String<char> document;
    if (reader.ReadEntry("Project.xml", document)) {
        // Touch every byte, so that a wrong length shows up as an out-of-bounds read.
        volatile unsigned sum = 0;
        for (uint32_t i = 0; i <= document.Length(); ++i)
            sum = sum + unsigned(uint8_t(document.CStr()[i]));
    }
    reader.Close();
    return 0;
}
