#pragma once
// The picture of view 0 (the 3D scene) kept while the frame loop rests. In software rendering a
// scene of large pictures costs a good part of a second to draw; a resting program draws frames
// only for the interface's sake (a caret's blink, the slow beat), and those show the scene
// copied back from here instead of drawing it again.
//
// The copy lives in a framebuffer object of its own; where the context has no framebuffer
// objects, or the window is multisampled (a blit cannot draw into it), nothing is kept and the
// scene is drawn as always.
#include "framework/app/Display.h"

namespace Zorbel::SceneSnapshot {

// Copies rect of the window's back buffer into the kept picture. False when nothing could be
// kept.
bool Keep(const Display::ViewRect& rect);
// Copies the kept picture back into rect of the window's back buffer. False, drawing nothing,
// when no picture of that rectangle is kept.
bool Restore(const Display::ViewRect& rect);
// The kept picture no longer shows the scene (something happened); the next Keep takes a new one.
void Forget();
bool IsKept();
// Deletes the framebuffer objects; the context must be current. Context teardown.
void Release();

} // namespace Zorbel::SceneSnapshot
