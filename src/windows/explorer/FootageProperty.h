#pragma once
// The explorer's "Footage property" panel under the footage list: the page of the footage or
// depth layer clicked in the list. A 2D footage shows its page, a depth layer the layer page, a
// 3D, movie or sound footage an empty page; a folder shows nothing, and the explorer then takes
// the panel away. The panel forgets its page when it leaves the window tree, and leaves the tree
// itself when the shown footage or layer is erased (undoing the erase does not bring it back).
// Its help button opens the help topic of what it shows. Main thread only.
//
// Edit.h comes first: its text arguments are the Windows::Text view, which the label class of
// the same name (declared by Area.h) would otherwise hide.
#include "framework/widgets/Edit.h"
#include "framework/widgets/Area.h"
#include "projects/footage2d/Layer.h"
#include "projects/model/Project.h"
#include "windows/shell/ExplorerWindow.h"

namespace Ostrel::Windows {

class ExplorerWindow::FootageProperty : public Zorbel::Windows::Controls::Area {
public:
    static const Zorbel::Windows::TypeTag kTypeTag;
    using LayerPtr = Qel::IntrusivePtr<Ostrel::Projects::_2DFootage::Layer>;

    // The pages, each a scrolled Div of its own; the kinds without settings share an empty one.
    class PlaceholderPage;
    class _2DFootageProperty;
    class _2DFootageLayerProperty;
    class _3DFootageProperty;
    class MovieFootageProperty;
    class SoundFootageProperty;

    // Function help topics.
    static constexpr int kFootageHelpTopic = 2;
    static constexpr int kLayerHelpTopic = 3;

    explicit FootageProperty(const Qel::IntrusivePtr<Ostrel::Projects::Project>& project);
    ~FootageProperty() override;

    const Zorbel::Windows::TypeTag* GetTypeId() const override;
    bool IsKindOf(const Zorbel::Windows::TypeTag* tag) const override;
    void OnDetached() override;
    void OnHelp() override;

    // True when a page shows: the one already there when the footage is shown (and no layer),
    // else a new one. False, with nothing shown, for no footage and for a folder.
    bool ShowFootage(const Ostrel::Projects::FootagePtr& shown);
    // True when the layer's page shows (kept when the layer is shown already); false for none.
    bool ShowLayer(const LayerPtr& shown);
    // Drops the page, the shown objects and the subscriptions.
    void Clear();

    // The model's erasures: the panel leaves the tree when they take what it shows.
    void OnFootageRemoved(Ostrel::Projects::Project& project, const Ostrel::Projects::FootagePtr& removed,
                          const void* sender);
    void OnLayerRemoved(Ostrel::Projects::_2DFootage& owner, const LayerPtr& removed, const void* sender);

    // The page shown, or null.
    Zorbel::Windows::IWindow* GetPage();

    Qel::IntrusivePtr<Ostrel::Projects::Project> project;
    // What is shown; with a layer, footage is the layer's footage.
    Ostrel::Projects::FootagePtr footage;
    LayerPtr layer;

private:
    void Unsubscribe();
    void ShowPage(const Zorbel::Windows::WindowPtr& page);
};

// The page of a footage kind without settings: empty, holding its footage.
class ExplorerWindow::FootageProperty::PlaceholderPage : public Zorbel::Windows::Controls::Div {
public:
    explicit PlaceholderPage(const Ostrel::Projects::FootagePtr& shown);
    ~PlaceholderPage() override;

    Ostrel::Projects::FootagePtr footage;
};

class ExplorerWindow::FootageProperty::_3DFootageProperty : public PlaceholderPage {
public:
    using PlaceholderPage::PlaceholderPage;
};

class ExplorerWindow::FootageProperty::MovieFootageProperty : public PlaceholderPage {
public:
    using PlaceholderPage::PlaceholderPage;
};

class ExplorerWindow::FootageProperty::SoundFootageProperty : public PlaceholderPage {
public:
    using PlaceholderPage::PlaceholderPage;
};

} // namespace Ostrel::Windows
