#include "projects/footage2d/PassFailure.h"

namespace Ostrel::Projects::Detail {

namespace {

thread_local PassFailure t_failure;

} // namespace

void NotePassFailure(const char* step, const VertexRegion& region, uint64_t elementSize)
{
    if (t_failure.IsFailed())
        return;
    t_failure.step = step;
    t_failure.region = region;
    t_failure.bytes = region.CellCount() * elementSize;
}

PassFailure TakePassFailure()
{
    const PassFailure failure = t_failure;
    t_failure = PassFailure{};
    return failure;
}

Qel::String<char> DescribePassFailure(const Qel::String<char16_t>& footageName, uint32_t pictureWidth,
                                      uint32_t pictureHeight, const PassFailure& failure, const char* outcome)
{
    Qel::String<char> name;
    if (!Qel::Utf16ToUtf8(name, footageName.AsConstString()))
        name = Qel::String<char>();
    Qel::String<char> line;
    line.Format("Footage \"%s\" (%u x %u pixels): %s of %d x %d did not fit in memory (%llu bytes); %s", name.CStr(),
                unsigned(pictureWidth), unsigned(pictureHeight), failure.step ? failure.step : "a grid", int(failure.region.w),
                int(failure.region.h), static_cast<unsigned long long>(failure.bytes), outcome);
    return line;
}

} // namespace Ostrel::Projects::Detail
