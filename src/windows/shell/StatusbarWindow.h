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
//
// The newest line always shows. A failure that still stands when a newer line covers it (a
// finished model export after a failed movie, a failed save after a failed export) is held
// behind that line and comes back once the newer line gives way: a notice once the user has
// acted, a failure once its success takes it away. One failure is held, the latest covered; a
// success of its kind forgets it too.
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
    // line, and forgets a failure held behind it.
    void Refresh();
    void SetHintText(Qel::ConstString<char16_t> text);
    // Says a failure in red in the interface language: what failed, why, and the file's name.
    // A standing failure of another kind (or another picture's) is held behind it.
    void ShowFailure(Localization::Failure failure, Platform::FailureCause cause, Qel::ConstString<char16_t> path);
    // A success of failure's kind: when the strip says such a failure (for a picture, the one of
    // path), the failure held behind it comes back, else the current tool's hint takes its
    // place. A held failure of that kind is forgotten.
    void ClearFailure(Localization::Failure failure, Qel::ConstString<char16_t> path);
    // Says something in white in place of whatever the strip said (an export finished or given
    // up); a standing failure is held behind it.
    void ShowNotice(Qel::ConstString<char16_t> text);
    // The user pressed a button or a key: the line has had its chance to be read. A failure held
    // behind a notice comes back; a tool hint held back behind a failure shows now.
    void OnUserInput();
    bool IsSayingFailure() const { return failureShown_; }
    bool IsSayingFailure(Localization::Failure failure) const { return failureShown_ && failure_ == failure; }
    // A failure waits behind the line in view, to come back.
    bool IsHoldingFailure() const { return held_.held; }
    // The file the failure line names; empty without one.
    Qel::ConstString<char16_t> GetFailurePath() const { return failurePath_.AsConstString(); }
    Zorbel::Windows::Controls::Text* GetHintText() const { return hintText_.Get(); }

    void OnToolboxChanged(Ostrel::Projects::_2DFootageToolbox& toolbox, const void* sender);

private:
    struct Said {
        bool held = false;
        Localization::Failure failure = Localization::Failure::kSave;
        Platform::FailureCause cause = Platform::FailureCause::kNone;
        Qel::String<char16_t> path;
    };

    void Unbind();
    // The failure line in view, if any, is held behind what comes next.
    void HoldShownFailure();
    // Whether a failure of that kind (for a picture, of that path) is what a success of it puts
    // right.
    static bool IsPutRightBy(const Said& said, Localization::Failure failure, Qel::ConstString<char16_t> path);
    // The line in view gives way: to the held failure, else to the current tool's hint.
    void GiveWay();

    Qel::IntrusivePtr<Zorbel::Windows::Controls::Text, Qel::Threading::UnsafePolicy> hintText_;
    Qel::IntrusivePtr<Ostrel::Projects::Project> project_;
    Qel::IntrusivePtr<Ostrel::Projects::_2DFootageToolbox> toolbox_;
    // The failure the strip says, if any: its kind and file, whether the user has acted since it
    // appeared, and whether a tool change waits behind it.
    bool failureShown_ = false;
    Localization::Failure failure_ = Localization::Failure::kSave;
    Platform::FailureCause failureCause_ = Platform::FailureCause::kNone;
    Qel::String<char16_t> failurePath_;
    // A notice (white, not a tool hint) is in view.
    bool noticeShown_ = false;
    // The failure covered by the line in view.
    Said held_;
    bool actedSinceFailure_ = false;
    bool hintHeldBack_ = false;
};

} // namespace Ostrel::Windows
