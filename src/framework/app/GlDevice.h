#pragma once
// The OpenGL device of the main window: context creation through a chain of ever more modest
// formats, the fixed set-up order that ends with the application's initialise callback, the
// teardown order that starts with its finalise callback, and the frame function.
#include "platform/AppWindow.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace Zorbel::GlDevice {

// Number of formats in the fallback chain.
inline constexpr int kFormatTries = 8;

// The format asked for on try 1..kFormatTries: stereo with 32-bit colour and depth first, then
// less colour, less depth, and finally without stereo.
Platform::GlFormat FormatForTry(int tryNumber);

enum class CreateFailure { None, NoContext, NoBackgroundThread };

// Creates the window with its context and brings up everything that needs one; false when no
// format could be had (nothing set up) or the background thread could not start (Destroy then
// takes down what was set up). The application is initialised only on success.
bool Create();
CreateFailure GetCreateFailure();
// Takes everything down again; safe whatever Create managed to do.
void Destroy();
// One pass of the frame: the update half when due, the pass counter, the views. True when the
// update half ran.
bool Frame();
// The update half of a due frame alone (input, camera, cursor, the application's update, the
// root windows, queues); Frame runs it when the frame clock says a frame is due. Tests that run
// frames without a window call it directly.
void UpdateHalf();

// The window with its context, or null.
Platform::AppWindow* GetWindow();
// Which try of the chain gave the context (1..8), 0 when none.
int GetFormatTry();
Platform::GlFormatReport GetFormatReport();
bool IsCreated();

// Screen size in pixels (0 x 0 without a device).
void GetScreenSize(uint32_t& width, uint32_t& height);
// 0 mono, 4 head-mounted page flip.
uint32_t GetDisplayMode();
void SetDisplayMode(uint32_t mode);

// Frees the window itself once Destroy has run (the last step of the window's destruction).
void ReleaseWindow();

// Test hook: refuses a try of the chain when it returns false (null: every try is made).
void SetFormatFilter(std::function<bool(int tryNumber, const Platform::GlFormat&)> filter);

} // namespace Zorbel::GlDevice
