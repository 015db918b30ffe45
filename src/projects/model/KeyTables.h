#pragma once
// What the undo and redo chords read of the frame's keyboard: whether a key (a Windows
// virtual-key number) is down in this frame's key table and whether it was down in the
// previous frame's. The frame's input handling implements it; tests script it.
#include <cstdint>

namespace Ostrel::Projects {

class IKeyTables {
public:
    virtual bool IsKeyDown(uint8_t virtualKey) const = 0;
    virtual bool WasKeyDown(uint8_t virtualKey) const = 0;

    // Down in this frame and up in the previous one: one press, however long it is held.
    bool IsKeyPressed(uint8_t virtualKey) const { return IsKeyDown(virtualKey) && !WasKeyDown(virtualKey); }

protected:
    ~IKeyTables() = default;
};

} // namespace Ostrel::Projects
