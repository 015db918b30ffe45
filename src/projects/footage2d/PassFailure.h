#pragma once
// What a rebuild pass could not build. A stage that cannot get the memory for a grid the picture
// needs notes it here; the pass, at its end, keeps the previous mesh drawn, releases what it had
// built, and writes one log line naming the footage, the size and the step (FinishPass).
//
// Passes run one at a time on the thread that processes footages, and every stage that sizes a
// grid runs on that thread (the parallel-for bodies only fill what was sized), so the note is
// kept per thread and needs no lock.
#include <cstdint>

#include "base/String.h"
#include "imaging/RegionMask.h"

namespace Ostrel::Projects::Detail {

struct PassFailure {
    const char* step = nullptr; // what could not be sized; null when nothing failed
    VertexRegion region;        // the grid's vertices
    uint64_t bytes = 0;         // what it asked for

    bool IsFailed() const { return step != nullptr; }
};

// Notes a failure of the running pass; only the first of a pass is kept.
void NotePassFailure(const char* step, const VertexRegion& region, uint64_t elementSize);
// The failure noted since the last call, and forgets it.
PassFailure TakePassFailure();

// The log line of a failed pass of the named footage, whose picture has the given size.
Qel::String<char> DescribePassFailure(const Qel::String<char16_t>& footageName, uint32_t pictureWidth,
                                      uint32_t pictureHeight, const PassFailure& failure, const char* outcome);

} // namespace Ostrel::Projects::Detail
