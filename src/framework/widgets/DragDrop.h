#pragma once
// Dragging one window onto another with either pointer button, handing files dropped on the
// program's window to the window under the pointer, per-window F-key shortcuts and the two
// keyboard navigations (the active unit with Ctrl and the arrows, the focus with Tab). Each is
// a step of the root's Update; the free functions here are those steps and the resolvers they
// share. Main thread only.
#include "framework/widgets/Window.h"

namespace Zorbel::Windows {

// The window that a press on `window` would drag: none unless it lies in a drag area (style
// 24); the walk up stops at an owner (which stands in for its window), a drag unit or the top.
IWindow* GetDragSource(IWindow* window);
// The window that receives what is dropped on `window`: its owner, the nearest drag unit on
// the way up, or the top of its tree.
IWindow* GetDropTarget(IWindow* window);
// The can-drag list's answer when a listener gave one, else the window's CanDrag.
bool CanDragQuery(IWindow* window);
// The drop target under the root's hover window when it accepts the root's drag source.
IWindow* FindAcceptingTarget(RootWindow& root);

// Steps of RootWindow::Update, in the order they run there.
void RunDragUpdate(RootWindow& root);       // 3: a running drag follows the buttons
bool RunShortcutPass(RootWindow& root);     // 4: true when a window handled a key
void RunDragArming(RootWindow& root);       // 7: a press on a draggable window arms a drag
void RunDroppedFileOffer(RootWindow& root); // 8: dropped files to the window under the pointer

// The two navigations, also callable by containers themselves; direction -1 or +1.
void NavigateActiveChild(IWindow* container, int direction);
void NavigateFocus(IWindow* container, int direction);

// What a window's shortcut code and navigation codes answer for this frame's keys.
bool IsShortcutMet(uint8_t code);
int NavigationDirection(uint8_t code);

// Shortcut codes: F1-F12, and F1-F12 with a control key down.
namespace Shortcut {
inline constexpr uint8_t kF1 = 5;
inline constexpr uint8_t kCtrlF1 = 17;
} // namespace Shortcut

// Navigation codes.
namespace Navigation {
inline constexpr uint8_t kTab = 1;
inline constexpr uint8_t kCtrlTab = 2;
inline constexpr uint8_t kCtrlUpDown = 3;
inline constexpr uint8_t kCtrlLeftRight = 4;
} // namespace Navigation

// The cursor shapes a drag asks for.
namespace Cursor {
inline constexpr uint32_t kDropAllowed = 1;
inline constexpr uint32_t kDropRefused = 2;
} // namespace Cursor

} // namespace Zorbel::Windows
