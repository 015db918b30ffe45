#pragma once
// The explorer's composite list: a tree mirroring the project's composite array, one row per
// composite and one folder row per composite folder, nested as the composites' parent folders
// say and in the array's order inside each folder. A left click shows the row's properties in
// the explorer, a double click makes a composite current (a selection, not an edit), and the
// row popup renames a composite or a folder in place (one undo step). Everything else the rows
// show follows the project's composite events, undo and redo included. Main thread only.
//
// A row's key is {9, the composite}; while the list takes a row out and puts it back itself it
// sets bit 29 of the key number, and only a key number of exactly 9 counts as a composite row.
//
// Edit.h comes first: its text arguments are the Windows::Text view, which the label class of
// the same name would otherwise hide.
#include "framework/widgets/Edit.h"
#include "framework/widgets/PopupList.h"
#include "framework/widgets/Tree.h"
#include "windows/shell/ExplorerWindow.h"

namespace Ostrel::Windows {

class ExplorerWindow::CompositeList : public Zorbel::Windows::Controls::Tree {
public:
    static const Zorbel::Windows::TypeTag kTypeTag;
    static constexpr uint32_t kCompositeRow = 9;
    static constexpr uint32_t kListMoveMark = 0x20000000u;
    // The popup's one item.
    static constexpr uint32_t kRename = 1;

    // Builds the rows of every composite of project in array order; a null project shows nothing.
    explicit CompositeList(const Qel::IntrusivePtr<Ostrel::Projects::Project>& project);
    ~CompositeList() override;

    const Zorbel::Windows::TypeTag* GetTypeId() const override;
    bool IsKindOf(const Zorbel::Windows::TypeTag* tag) const override;
    const Qel::IntrusivePtr<Ostrel::Projects::Project>& GetProject() const { return project_; }

    void OnElementPressed(Zorbel::Windows::Controls::TreeElement* element, uint32_t button) override;
    void OnElementDoubleClicked(Zorbel::Windows::Controls::TreeElement* element, uint32_t button) override;

    // The row's composite or folder in the explorer's property panel; nothing outside an explorer.
    void ShowProperty(Zorbel::Windows::Controls::TreeElement* row);
    void ShowElementPopup(Zorbel::Windows::Controls::TreeElement* row);
    bool OnPopupItem(Zorbel::Windows::Controls::List& popup, Zorbel::Windows::Controls::ListRow* item);
    bool OnRenameCommitted(Zorbel::Windows::Controls::Edit& edit, const Zorbel::Windows::Text& text);
    Zorbel::Windows::Controls::PopupList* GetPopup() const { return popup_.Get(); }

    void OnCompositeAdded(Ostrel::Projects::Project& project, const Ostrel::Projects::CompositePtr& composite,
                          const void* sender);
    void OnCompositeRemoved(Ostrel::Projects::Project& project, const Ostrel::Projects::CompositePtr& composite,
                            const void* sender);
    void OnCompositeMoved(Ostrel::Projects::Project& project, const Ostrel::Projects::CompositePtr& composite,
                          const void* sender);

    // The list's row of composite, or null; the composite a row's key holds, or null.
    Zorbel::Windows::Controls::TreeElement* FindRow(const Ostrel::Projects::IComposite* composite);
    static Ostrel::Projects::IComposite* KeyComposite(const Zorbel::Windows::IWindow* row);

private:
    Zorbel::Windows::Controls::TreeElementPtr CreateElement(const Ostrel::Projects::CompositePtr& composite);
    bool PlaceRow(Zorbel::Windows::IWindow* row, Ostrel::Projects::IComposite* composite, bool moved);
    // CreateElement and the row's place; a row without a place is not kept, so the composite
    // must not point at it.
    void AddRow(const Ostrel::Projects::CompositePtr& composite);
    bool Holds(const Zorbel::Windows::IWindow* window) const;
    void UnlinkRows(Zorbel::Windows::IWindow* container);

    Qel::IntrusivePtr<Ostrel::Projects::Project> project_;
    Zorbel::Windows::Controls::PopupListPtr popup_;
};

} // namespace Ostrel::Windows
