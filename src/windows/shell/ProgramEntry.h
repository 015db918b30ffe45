#pragma once
// The program's entry into the frame: fixes the window title, accepts dropped files, fills the
// frame's callback table with the program's hooks and runs the frame until the window closes.

namespace Ostrel {

// Returns the exit status of the frame.
int RunProgram(int argc, char** argv);

} // namespace Ostrel
