#pragma once
// The numbers, in the interface text table, of the texts that the main window's small windows
// show.
#include <cstdint>

namespace Ostrel::Windows {

inline constexpr int32_t kTextProgress = 16;
inline constexpr int32_t kTextNowProcessing = 17;
inline constexpr int32_t kTextPleaseWait = 18;
inline constexpr int32_t kTextConfirmSave = 106;
inline constexpr int32_t kTextProjectChanged = 107;
inline constexpr int32_t kTextYes = 108;
inline constexpr int32_t kTextNo = 109;
inline constexpr int32_t kTextCancel = 110;
inline constexpr int32_t kTextControlHelp = 112;
// The status bar's first hint, shown until a depth tool is chosen.
inline constexpr int32_t kFirstHint = 0;

} // namespace Ostrel::Windows
