#pragma once
// The timeline's frame clipboard payload: one row per selected layer, each with copies of the
// row's keys and the selected frame numbers (cells with or without a key). Rebase moves every
// row so the earliest selected cell lies at frame 0, so a paste at frame p puts it at p.
// Built, held and read on the main thread only.
#include <cstdint>

#include "base/Array.h"
#include "base/Clipboard.h"
#include "base/Counted.h"
#include "projects/model/IFrame.h"

namespace Ostrel::Projects::Detail {

class ClipboardFrameData final : public Zorbel::IClipboardData {
public:
    static inline const char kTypeTag = 0;

    class Row : public Qel::CountedBase<Row, Qel::Allocator, Qel::Threading::UnsafePolicy> {
    public:
        FrameArray frames;
        // The selected frame numbers, ascending.
        Qel::Array<int32_t> frameNumbers;
    };
    using RowPtr = Qel::IntrusivePtr<Row>;

    const void* GetTypeId() const override { return &kTypeTag; }
    bool IsKindOf(const void* tag) const override { return tag == &kTypeTag || IClipboardData::IsKindOf(tag); }

    // Shifts every row by the smallest first selected frame number of all rows; nothing when no
    // row has a selected cell.
    void Rebase();

    Qel::Array<RowPtr> rows;
};

} // namespace Ostrel::Projects::Detail
