#pragma once
// The one-line hint strip that the main window's layout keeps across the work area. It shows
// the first-run hint (in red, put there by the main window) until the first Refresh, and then
// the hint of the current depth tool in white, following the project's depth toolbox. A failure
// (a save, an open, an export, a picture) is said there in the same red, with its cause: the
// strip is the one place always in view that no dialog covers. The line stays until a success of
// its kind takes it away (the main window also takes a picture's away once no footage names the
// picture), or until a tool hint replaces it after the user has acted (pressed a button or a
// key) since it appeared: a tool that the pointer tool switches by itself must not wipe a line
// nobody could read yet.
#include <cstdint>

#include "framework/widgets/Div.h"
#include "platform/FailureCause.h"
#include "projects/model/Project.h"
#include "projects/model/Toolbox.h"
#include "windows/shell/MessageTexts.h"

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
    // Shows the hint of the current tool in white; empty for a tool without one. Ends a failure
    // line.
    void Refresh();
    void SetHintText(Qel::ConstString<char16_t> text);
    // Says a failure in red in the interface language: what failed, why, and the file's name.
    void ShowFailure(Localization::Failure failure, Platform::FailureCause cause, Qel::ConstString<char16_t> path);
    // A success of failure's kind: when the strip says such a failure (for a picture, the one of
    // path), the current tool's hint takes its place.
    void ClearFailure(Localization::Failure failure, Qel::ConstString<char16_t> path);
    // Says that something went well, in white, in place of whatever the strip said.
    void ShowNotice(Qel::ConstString<char16_t> text);
    // The user pressed a button or a key: the failure line has had its chance to be read, and a
    // tool hint held back behind it shows now.
    void OnUserInput();
    bool IsSayingFailure() const { return failureShown_; }
    bool IsSayingFailure(Localization::Failure failure) const { return failureShown_ && failure_ == failure; }
    // The file the failure line names; empty without one.
    Qel::ConstString<char16_t> GetFailurePath() const { return failurePath_.AsConstString(); }
    Zorbel::Windows::Controls::Text* GetHintText() const { return hintText_.Get(); }

    void OnToolboxChanged(Ostrel::Projects::_2DFootageToolbox& toolbox, const void* sender);

private:
    void Unbind();

    Qel::IntrusivePtr<Zorbel::Windows::Controls::Text, Qel::Threading::UnsafePolicy> hintText_;
    Qel::IntrusivePtr<Ostrel::Projects::Project> project_;
    Qel::IntrusivePtr<Ostrel::Projects::_2DFootageToolbox> toolbox_;
    // The failure the strip says, if any: its kind and file, whether the user has acted since it
    // appeared, and whether a tool change waits behind it.
    bool failureShown_ = false;
    Localization::Failure failure_ = Localization::Failure::kSave;
    Qel::String<char16_t> failurePath_;
    bool actedSinceFailure_ = false;
    bool hintHeldBack_ = false;
};

} // namespace Ostrel::Windows
