#pragma once
// What the composite, 2D footage and depth layer property pages and the export pages share: their
// titled groups, the small pick and clear buttons, the labels padded to a group's column, reading
// and writing the number fields of the labelled rows, the open chooser for pictures, the camera
// values that the pages refuse, and the export pages' start button. Main thread only.
//
// Edit.h comes first: its text arguments are the Windows::Text view, which the label class of
// the same name (declared by Area.h) would otherwise hide.
#include "framework/widgets/Edit.h"
#include "framework/widgets/Area.h"
#include "framework/widgets/Button.h"
#include "framework/app/FileDialog.h"
#include "base/Geometry.h"

#include <cstdint>

namespace Ostrel::Windows {
class ExporterWindow;
}

namespace Ostrel::Windows::PropertyPages {

// Number fields whose value differs from their default.
inline constexpr uint32_t kChangedColour = 0xFFC0C0FFu;
// The groups' title bars.
inline constexpr uint32_t kTitleColour = 0x80404040u;
// The small buttons: pick something, clear or reset it.
inline constexpr uint32_t kPickColour = 0xFF8080FFu;
inline constexpr uint32_t kClearColour = 0xFFFF8080u;
// Their width, in text heights.
inline constexpr float kSmallButtonWidth = 1.5f;

// The screen sizes and angles that a camera can be projected with: sides in pixels, the FOV in
// degrees strictly between 0 and 180.
inline constexpr int64_t kMinimumScreenSize = 1;
inline constexpr int64_t kMaximumScreenSize = 16384;
inline bool IsUsableScreenSide(int64_t pixels) { return pixels >= kMinimumScreenSize && pixels <= kMaximumScreenSize; }
// Written as comparisons that a NaN fails.
inline bool IsUsableFov(double degrees) { return degrees > 0.0 && degrees < 180.0; }
inline bool IsUsableZNear(double znear) { return znear > 0.0; }
inline bool IsUsableZFar(double znear, double zfar) { return zfar > znear; }

// A group of a page: a title bar in the section colour, with a collapse button when asked,
// ending its line and as high as its content.
Zorbel::Windows::Controls::AreaPtr MakeGroup(int32_t title, bool collapsible);

// A button 1.5 text heights wide with a caption, in colour.
Zorbel::Windows::Controls::ButtonPtr MakeSmallButton(const char16_t* caption, uint32_t colour);

// A label's text: interface text `text` padded to `width` columns (0: not padded).
void SetLabel(Zorbel::Windows::Controls::Text* label, int32_t text, uint32_t width);

// The number a field of a labelled row holds: its integer value (0 for a missing field).
int32_t IntValueOf(const Zorbel::Windows::Controls::EditPtr& edit);
double DoubleValueOf(const Zorbel::Windows::Controls::EditPtr& edit);
// Shows a number without firing the field's events; nothing for a missing field.
void ShowInt(const Zorbel::Windows::Controls::EditPtr& edit, int32_t value);
void ShowDouble(const Zorbel::Windows::Controls::EditPtr& edit, double value);
// Shows a text (the read-only file fields) without firing the field's events.
void ShowText(const Zorbel::Windows::Controls::EditPtr& edit, Qel::ConstString<char16_t> text);
void SetDecimals(const Zorbel::Windows::Controls::EditPtr& edit, uint32_t decimals);
void SetChangedColour(const Zorbel::Windows::Controls::EditPtr& edit);

// An open request for a picture: the filter of text 93 with its pattern; the page adds its result
// callback and queues it (Zorbel::RequestOpenDialog).
Zorbel::FileDialogParam MakeImageRequest();

// The export pages' "Start exporting" button, on a line of its own.
Zorbel::Windows::Controls::ButtonPtr MakeStartExportingButton();
// What that button does on page: the export settings window closes, its tab is kept in the
// project (window may be null), and the main window asks for the file of the export (mode:
// RootWindow::kExportMovie or kExportModel).
void StartExporting(Zorbel::Windows::IWindow& page, ExporterWindow* window, uint32_t mode);

} // namespace Ostrel::Windows::PropertyPages
