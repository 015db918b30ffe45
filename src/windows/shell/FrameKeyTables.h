#pragma once
// The frame's keyboard sample as the model's key tables: what the undo and redo chords and the
// depth tools read of this frame's and the previous frame's keys.
#include "framework/app/InputSample.h"
#include "projects/model/KeyTables.h"

namespace Ostrel::Windows {

class FrameKeyTables final : public Ostrel::Projects::IKeyTables {
public:
    explicit FrameKeyTables(const Zorbel::InputSample& input) : input_(input) {}

    bool IsKeyDown(uint8_t virtualKey) const override { return input_.IsKeyDown(virtualKey); }
    bool WasKeyDown(uint8_t virtualKey) const override
    {
        return (input_.PreviousKeys()[virtualKey] & Zorbel::InputSample::kDown) != 0;
    }

private:
    const Zorbel::InputSample& input_;
};

} // namespace Ostrel::Windows
