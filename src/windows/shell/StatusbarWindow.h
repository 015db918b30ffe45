#pragma once
// The one-line hint strip that the main window's layout keeps across the work area. It shows
// the first-run hint (in red, put there by the main window) until the first Refresh, and then
// the hint of the current depth tool in white, following the project's depth toolbox. A failure
// (a save, an open, an export, a picture) is said there in the same red, until the next tool
// hint replaces it: the strip is the one place always in view that no dialog covers.
#include <cstdint>

#include "framework/widgets/Div.h"
#include "projects/model/Project.h"
#include "projects/model/Toolbox.h"

namespace Zorbel::Windows::Controls {
class Text;
}

namespace Ostrel::Windows {

class StatusbarWindow : public Zorbel::Windows::Controls::Div {
public:
    static const Zorbel::Windows::TypeTag kTypeTag;
    static constexpr uint32_t kHintColour = 0xFFFFFFFFu;
    // The first-run hint's red.
    static constexpr uint32_t kFailureColour = 0xFFFF0000u;
    // Tools 0-5 have a hint each, the tool's number plus one.
    static constexpr uint32_t kToolCount = 6;

    explicit StatusbarWindow(const Qel::IntrusivePtr<Ostrel::Projects::Project>& project);
    // Leaves the toolbox's change event.
    ~StatusbarWindow() override;

    const Zorbel::Windows::TypeTag* GetTypeId() const override;
    bool IsKindOf(const Zorbel::Windows::TypeTag* tag) const override;

    // Follows the project's depth toolbox from now on (the one followed before is left).
    void Bind(const Qel::IntrusivePtr<Ostrel::Projects::Project>& project);
    // Shows the hint of the current tool in white; empty for a tool without one.
    void Refresh();
    void SetHintText(Qel::ConstString<char16_t> text);
    // Shows a failure's line in red.
    void ShowFailure(Qel::ConstString<char16_t> text);
    Zorbel::Windows::Controls::Text* GetHintText() const { return hintText_.Get(); }

    void OnToolboxChanged(Ostrel::Projects::_2DFootageToolbox& toolbox, const void* sender);

private:
    void Unbind();

    Qel::IntrusivePtr<Zorbel::Windows::Controls::Text, Qel::Threading::UnsafePolicy> hintText_;
    Qel::IntrusivePtr<Ostrel::Projects::Project> project_;
    Qel::IntrusivePtr<Ostrel::Projects::_2DFootageToolbox> toolbox_;
};

} // namespace Ostrel::Windows
