#pragma once
// The one-line hint strip that the main window's layout keeps across the top of the work area.
// Stand-in: shows the text it is given; the hints of the depth tools come with the toolbox.
#include "framework/widgets/Div.h"
#include "projects/model/Project.h"

namespace Zorbel::Windows::Controls {
class Text;
}

namespace Ostrel::Windows {

class StatusbarWindow : public Zorbel::Windows::Controls::Div {
public:
    static const Zorbel::Windows::TypeTag kTypeTag;

    explicit StatusbarWindow(const Qel::IntrusivePtr<Ostrel::Projects::Project>& project);
    ~StatusbarWindow() override;

    const Zorbel::Windows::TypeTag* GetTypeId() const override;
    bool IsKindOf(const Zorbel::Windows::TypeTag* tag) const override;

    void Bind(const Qel::IntrusivePtr<Ostrel::Projects::Project>& project);
    // Shows the hint of the current tool (none yet: an empty line in the normal colour).
    void Refresh();
    void SetHintText(Qel::ConstString<char16_t> text);
    Zorbel::Windows::Controls::Text* GetHintText() const { return hintText_.Get(); }

private:
    Qel::IntrusivePtr<Zorbel::Windows::Controls::Text, Qel::Threading::UnsafePolicy> hintText_;
    Qel::IntrusivePtr<Ostrel::Projects::Project> project_;
};

} // namespace Ostrel::Windows
