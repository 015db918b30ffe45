#pragma once
// The tutorial in the main window's window layer: ten pages shown one at a time under a row of
// a previous arrow, the page counter ("1/10") and a next arrow. The pages are built once with
// the window and kept; closing the window keeps the page shown, so reopening shows it again.
#include <cstdint>

#include "base/Array.h"
#include "framework/widgets/Area.h"

namespace Zorbel::Windows::Controls {
class Button;
class Text;
} // namespace Zorbel::Windows::Controls

namespace Ostrel::Windows {

class TutorialWindow : public Zorbel::Windows::Controls::Area {
public:
    static const Zorbel::Windows::TypeTag kTypeTag;
    static constexpr uint32_t kPageCount = 10;

    // The pages (their own files in the timeline folder).
    class Page1;
    class Page2;
    class Page3;
    class Page4;
    class Page5;
    class Page6;
    class Page7;
    class Page8;
    class Page9;
    class Page10;

    TutorialWindow();
    ~TutorialWindow() override;

    const Zorbel::Windows::TypeTag* GetTypeId() const override;
    bool IsKindOf(const Zorbel::Windows::TypeTag* tag) const override;

    // Shows the page of that index and its counter; an index from the page count on changes
    // nothing.
    void ShowPage(uint32_t index);
    // The arrows; neither wraps around. False: the button's default runs too.
    bool OnPrevious(Zorbel::Windows::Controls::Button& button);
    bool OnNext(Zorbel::Windows::Controls::Button& button);

    Qel::Array<Zorbel::Windows::WindowPtr> pages;
    uint32_t currentPage = 0;
    Zorbel::Windows::Controls::DivPtr pageHolder;
    Qel::IntrusivePtr<Zorbel::Windows::Controls::Text, Qel::Threading::UnsafePolicy> pageLabel;
};

} // namespace Ostrel::Windows
