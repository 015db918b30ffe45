#include "projects/model/ClipboardFrameData.h"

namespace Ostrel::Projects::Detail {

void ClipboardFrameData::Rebase()
{
    bool found = false;
    int64_t m = 0;
    for (const RowPtr& row : rows) {
        if (!row || row->frameNumbers.IsEmpty())
            continue;
        if (!found || row->frameNumbers[0] < m)
            m = row->frameNumbers[0];
        found = true;
    }
    if (!found)
        return;
    // Differences are taken in 64 bits; a selection wider than the 32-bit range stops at its end.
    for (const RowPtr& row : rows) {
        if (!row)
            continue;
        for (const FramePtr& frame : row->frames)
            frame->SetPosition(FramePositionOf(SaturateFrameNumber(int64_t(frame->GetFrameNo()) - m)));
        for (int32_t& n : row->frameNumbers)
            n = SaturateFrameNumber(int64_t(n) - m);
    }
}

} // namespace Ostrel::Projects::Detail
