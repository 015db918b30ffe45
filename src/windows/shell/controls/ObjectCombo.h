#pragma once
// The choosers of the timeline's property rows: a box with the name of the object that a layer
// shows and a drop button; the drop-down is a tree of the project's composites (CompositeCombo,
// for composite layers) or footages (FootageCombo, for the other layers) with their folders,
// in the project's order. Clicking an item rebinds the layer as one undoable step, clicking a
// folder only opens or closes it; Backspace or Delete unbinds the layer. A composite that
// would come back to the layer's own composite is never offered, so no choice can make a
// composite contain itself; a footage chooser offers only footages of its layer's kind.
//
// The two are one template over a small traits record (ObjectCombo.cpp instantiates both).
// The control follows the model: the list is rebuilt lazily, when it is next opened after the
// project's lists changed (a composite chooser at every opening, since what it may offer hangs
// on bindings anywhere in the project), and the caption follows renames and changes made
// elsewhere (which also close an open list; the hosting row's own changes, sent with `owner`,
// do not).
// Main thread only.
#include "framework/widgets/Button.h"
#include "framework/widgets/Div.h"
#include "framework/widgets/Mark.h"
#include "framework/widgets/PopupTree.h"
#include "framework/widgets/Text.h"
#include "projects/model/CompositeLayer.h"
#include "projects/model/Project.h"

#include <cstdint>

namespace Ostrel::Windows::Controls {

namespace Detail {
// What a composite chooser edits: a composite layer's bound composite.
struct CompositeChoice {
    using Object = Ostrel::Projects::IComposite;
    using Layer = Ostrel::Projects::CompositeLayer;
};
// What a footage chooser edits: any other layer's bound footage.
struct FootageChoice {
    using Object = Ostrel::Projects::IFootage;
    using Layer = Ostrel::Projects::ILayer;
};
} // namespace Detail

template <typename Choice>
class ObjectCombo : public Zorbel::Windows::Controls::Div {
public:
    using Object = typename Choice::Object;
    using ObjectPtr = Qel::IntrusivePtr<Object>;
    using Layer = typename Choice::Layer;
    using LayerPtr = Qel::IntrusivePtr<Layer>;

    static const Zorbel::Windows::TypeTag kTypeTag;
    // The unbinding keys (virtual-key numbers).
    static constexpr uint32_t kBackspaceKey = 8;
    static constexpr uint32_t kDeleteKey = 46;
    // The footage kind of folders, offered by every footage chooser.
    static constexpr uint32_t kFolderKind = 6;

    // owner: the hosting window, the sender of every change the control makes.
    explicit ObjectCombo(const void* owner);
    ~ObjectCombo() override;

    const Zorbel::Windows::TypeTag* GetTypeId() const override;
    bool IsKindOf(const Zorbel::Windows::TypeTag* tag) const override;
    void OnKeyInput(uint32_t key) override;

    // Binds the control to layer; a null layer or the layer already bound changes nothing.
    void SetLayer(const LayerPtr& layer);
    void Unbind();

    // Opens the list, or closes it when it is open.
    void OpenPopup();
    bool IsOpen() const;
    // Whether the candidate may be offered (not the layer's own composite, nothing that would
    // draw it; for footages: the layer's kind or a folder).
    bool CanBind(Object* candidate) const;
    void RefreshCaption();
    void RebuildList();

    Layer* GetLayer() const { return layer_.Get(); }
    bool IsListStale() const { return listStale_; }
    uint32_t GetLayerKind() const { return layerKind_; }
    Zorbel::Windows::Controls::Div* GetBox() const { return box_.Get(); }
    Zorbel::Windows::Controls::Div* GetCaption() const { return caption_.Get(); }
    Zorbel::Windows::Controls::Text* GetCaptionText() const { return captionText_.Get(); }
    Zorbel::Windows::Controls::Button* GetDropButton() const { return dropButton_.Get(); }
    Zorbel::Windows::Controls::PopupTree* GetPopup() const { return popup_.Get(); }

    // --- Handlers ---
    bool OnCaptionPressed(Zorbel::Windows::IWindow* caption, uint32_t button);
    bool OnDropPushed(Zorbel::Windows::Controls::Button& button);
    bool OnBoxKey(Zorbel::Windows::IWindow* box, uint32_t key);
    bool OnChoice(Zorbel::Windows::Controls::Tree& tree, Zorbel::Windows::Controls::TreeElement* element,
                  uint32_t button);
    void OnLayerChanged(Ostrel::Projects::ILayer& layer, const void* sender);
    void OnLayerRemoved(Ostrel::Projects::IComposite& composite, const Ostrel::Projects::LayerPtr& layer,
                        const void* sender);
    void OnCompositeListChanged(Ostrel::Projects::Project& project, const Ostrel::Projects::CompositePtr& composite,
                                const void* sender);
    void OnCompositeShownChanged(Ostrel::Projects::Project& project, const Ostrel::Projects::CompositePtr& composite,
                                 const void* sender);
    void OnFootageListChanged(Ostrel::Projects::Project& project, const Ostrel::Projects::FootagePtr& footage,
                              const void* sender);
    void OnFootageShownChanged(Ostrel::Projects::Project& project, const Ostrel::Projects::FootagePtr& footage,
                               const void* sender);

private:
    template <typename T>
    using Ptr = Qel::IntrusivePtr<T, Qel::Threading::UnsafePolicy>;

    ObjectPtr BoundObject() const;
    // The project's own reference to object; null when object is no longer in the project.
    ObjectPtr ProjectObject(const Object* object) const;
    void BindObject(const ObjectPtr& object);
    // Takes the list out of the box at once (a change made elsewhere).
    void DetachPopup();

    Qel::IntrusivePtr<Ostrel::Projects::Project> project_;
    Ostrel::Projects::CompositePtr composite_;
    LayerPtr layer_;
    const void* owner_;
    uint32_t layerKind_ = 0;
    bool listStale_ = true;
    Ptr<Zorbel::Windows::Controls::Div> box_;
    Ptr<Zorbel::Windows::Controls::Div> caption_;
    Ptr<Zorbel::Windows::Controls::Text> captionText_;
    Ptr<Zorbel::Windows::Controls::Button> dropButton_;
    Ptr<Zorbel::Windows::Controls::Mark> mark_;
    Ptr<Zorbel::Windows::Controls::PopupTree> popup_;
};

using CompositeCombo = ObjectCombo<Detail::CompositeChoice>;
using FootageCombo = ObjectCombo<Detail::FootageChoice>;

extern template class ObjectCombo<Detail::CompositeChoice>;
extern template class ObjectCombo<Detail::FootageChoice>;

} // namespace Ostrel::Windows::Controls
