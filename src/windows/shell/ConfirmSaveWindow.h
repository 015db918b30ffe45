#pragma once
// The save question: asks whether to save a changed project before it is closed or replaced,
// and hands the answer to the main window it is attached under. Yes and No leave it open (the
// main window closes it once the flow it asked for has gone on); Cancel and the title bar's
// close button drop the pending flow and close it.
#include "framework/widgets/Area.h"

namespace Zorbel::Windows::Controls {
class Button;
}

namespace Ostrel::Windows {

class RootWindow;

class ConfirmSaveWindow : public Zorbel::Windows::Controls::Area {
public:
    static const Zorbel::Windows::TypeTag kTypeTag;

    ConfirmSaveWindow();
    ~ConfirmSaveWindow() override;

    const Zorbel::Windows::TypeTag* GetTypeId() const override;
    bool IsKindOf(const Zorbel::Windows::TypeTag* tag) const override;
    void OnClose() override;

    bool OnYes(Zorbel::Windows::Controls::Button& button);
    bool OnNo(Zorbel::Windows::Controls::Button& button);
    bool OnCancel(Zorbel::Windows::Controls::Button& button);

    Zorbel::Windows::Controls::Button* GetYesButton() const { return yes_.Get(); }
    Zorbel::Windows::Controls::Button* GetNoButton() const { return no_.Get(); }
    Zorbel::Windows::Controls::Button* GetCancelButton() const { return cancel_.Get(); }

private:
    // The main window this question is attached under, or null.
    RootWindow* GetMainWindow() const;

    using ButtonPtr = Qel::IntrusivePtr<Zorbel::Windows::Controls::Button, Qel::Threading::UnsafePolicy>;
    ButtonPtr yes_;
    ButtonPtr no_;
    ButtonPtr cancel_;
};

} // namespace Ostrel::Windows
