#pragma once
// The menu bar at the top of the main window: File (Open, Save, Save as, Export), Window
// (Project setting) and Help (Control help, Function help, Tutorial). Every item is one call on
// the main window that the bar is attached to; the texts are fixed when the bar is built (the
// main window builds a new bar after each load). Main thread only.
#include "framework/widgets/Menu.h"
#include "projects/model/Project.h"

namespace Ostrel::Windows {

class MainmenuWindow : public Zorbel::Windows::Controls::Menu {
public:
    static const Zorbel::Windows::TypeTag kTypeTag;

    // The item tags, carried as the rows' keys.
    enum Command : uint32_t {
        kOpen = 0,
        kSave = 1,
        kSaveAs = 2,
        kExport = 3,
        kProjectSetting = 4,
        kControlHelp = 5,
        kFunctionHelp = 6,
        kTutorial = 7,
    };

    explicit MainmenuWindow(const Qel::IntrusivePtr<Ostrel::Projects::Project>& project);
    ~MainmenuWindow() override;

    const Zorbel::Windows::TypeTag* GetTypeId() const override;
    bool IsKindOf(const Zorbel::Windows::TypeTag* tag) const override;

    // The drop-downs' row listener: runs the row's command on the main window. False, so the
    // drop-down still closes as usual.
    bool OnMenuItem(Zorbel::Windows::Controls::List& list, Zorbel::Windows::Controls::ListRow* row);

    // The drop-downs in title order (File, Window, Help).
    static constexpr uint32_t kTitleCount = 3;
    Zorbel::Windows::Controls::MenuPopupPtr popups[kTitleCount];
    Zorbel::Windows::Controls::MenuSpacerPtr titles[kTitleCount];

private:
    Qel::IntrusivePtr<Ostrel::Projects::Project> project_;
};

} // namespace Ostrel::Windows
