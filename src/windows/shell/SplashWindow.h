#pragma once
// The start-up panel in the main window's window layer: the product title, the build date, two
// built-in pictures and the tag line. It closes itself 5 seconds of update frames after its
// first one, or as soon as a mouse button is pressed anywhere on it.
#include <cstdint>

#include "framework/widgets/Div.h"

namespace Ostrel::Windows {

class SplashWindow : public Zorbel::Windows::Controls::Div {
public:
    static const Zorbel::Windows::TypeTag kTypeTag;
    // How long the panel stays, in milliseconds of update frames.
    static constexpr uint32_t kShowMs = 5000;
    static constexpr uint32_t kNotStarted = 0xFFFFFFFFu;

    SplashWindow();
    ~SplashWindow() override;

    const Zorbel::Windows::TypeTag* GetTypeId() const override;
    bool IsKindOf(const Zorbel::Windows::TypeTag* tag) const override;
    // Counts the frame's time step; the first frame only starts the count.
    void OnPostUpdate() override;
    void OnButtonHeld(uint32_t button) override;

    // Milliseconds counted so far; kNotStarted before the first update frame.
    uint32_t GetElapsed() const { return elapsed_; }

private:
    void CloseOnce();

    uint32_t elapsed_ = kNotStarted;
};

} // namespace Ostrel::Windows
