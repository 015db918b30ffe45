#pragma once
// The middle column of the timeline: one row per layer of the current composite, in the layer
// list's order and nesting, under the property header whose columns it lines up with. A row is
// a strip of cells: the Visible and 3D checks, the chooser of what the layer shows (a footage,
// or a composite for a composite layer) and six number editors for the transform channels
// AnchorPoint, Position, Orientation, Rotation, Scale and Opacity at the composite's current
// frame. Committing an editor writes a key at the current frame, one undo step; a channel whose
// values equal those interpolated from the other keys stays unkeyed. Which cells a row has
// follows the project profile and the 2D / 3D transform view; rows are rebuilt only when one
// of the two changes. The list scrolls vertically with the layer list and the frame list, and
// sideways with its header. Main thread only.
#include "framework/widgets/Check.h"
#include "framework/widgets/Tree.h"
#include "windows/shell/TimelineWindow.h"
#include "windows/shell/controls/CustomEditN.h"
#include "windows/shell/controls/ObjectCombo.h"

#include <cstdint>

namespace Ostrel::Windows {

class TimelineWindow::PropertyListRow : public Zorbel::Windows::Controls::TreeFolder {
public:
    static const Zorbel::Windows::TypeTag kTypeTag;
    static constexpr uint32_t kChannelCount = 6;
    // The text colour of a field whose value differs from the interpolated one.
    static constexpr uint32_t kChangedColour = 0xFFC0C0FFu;
    static constexpr uint32_t kDecimals = 3;

    PropertyListRow();
    ~PropertyListRow() override;

    const Zorbel::Windows::TypeTag* GetTypeId() const override;
    bool IsKindOf(const Zorbel::Windows::TypeTag* tag) const override;

    void SetLayer(const Ostrel::Projects::LayerPtr& layer);
    void Unbind();
    // Builds the cells for the project's profile and view; parity 0 dims the transform colours.
    void Build(uint32_t parity);
    // Shows the layer's checks and its transform at the current frame.
    void Refresh();
    void ColourCells(uint32_t parity);

    Ostrel::Projects::ILayer* GetLayer() const { return layer_.Get(); }
    bool IsTransform3DView() const { return view3D_; }
    // The cells in their order (the row header's children).
    uint32_t GetCellCount() const;
    Zorbel::Windows::Controls::Div* GetCell(uint32_t k) const;
    Zorbel::Windows::Controls::Check* GetVisibleCheck() const { return visibleCheck_.Get(); }
    Zorbel::Windows::Controls::Check* Get3DCheck() const { return check3D_.Get(); }
    Controls::FootageCombo* GetFootageCombo() const { return footageCombo_.Get(); }
    Controls::CompositeCombo* GetCompositeCombo() const { return compositeCombo_.Get(); }
    Controls::CustomEditN* GetEditor(uint32_t channel) const
    {
        return channel < kChannelCount ? editors_[channel].Get() : nullptr;
    }

    // --- Handlers ---
    bool OnVisibleToggled(Zorbel::Windows::Controls::Check& check, bool on);
    bool On3DToggled(Zorbel::Windows::Controls::Check& check, bool on);
    bool OnEditorChanged(Controls::CustomEditN& editor, Controls::CustomEditN::TextArg text);
    // Notes whether a field's batch of typed text holds Enter or Escape; false (typed as usual).
    bool OnFieldTyping(Zorbel::Windows::IWindow* field, Zorbel::Windows::Text text);
    void OnCurrentFrameChanged(Ostrel::Projects::IComposite& composite, int frame, const void* sender);
    void OnLayerChanged(Ostrel::Projects::ILayer& layer, const void* sender);

private:
    template <typename T>
    using Ptr = Qel::IntrusivePtr<T, Qel::Threading::UnsafePolicy>;

    void ReleaseCells();
    Ptr<Controls::CustomEditN> CreateTransformEditor(uint32_t channel);
    void ShowTransform(const Ostrel::Projects::TransformParam& current, const Ostrel::Projects::TransformParam& interpolated);

    Ostrel::Projects::LayerPtr layer_;
    Ostrel::Projects::CompositePtr composite_;
    bool view3D_ = false;
    bool endKeyTyped_ = false;
    Ptr<Zorbel::Windows::Controls::Check> visibleCheck_;
    Ptr<Zorbel::Windows::Controls::Check> check3D_;
    Ptr<Controls::FootageCombo> footageCombo_;
    Ptr<Controls::CompositeCombo> compositeCombo_;
    Ptr<Controls::CustomEditN> editors_[kChannelCount];
};

class TimelineWindow::PropertyList : public Zorbel::Windows::Controls::Tree {
public:
    static const Zorbel::Windows::TypeTag kTypeTag;

    PropertyList(TimelineWindow* owner, const Qel::IntrusivePtr<Ostrel::Projects::Project>& project);
    ~PropertyList() override;

    const Zorbel::Windows::TypeTag* GetTypeId() const override;
    bool IsKindOf(const Zorbel::Windows::TypeTag* tag) const override;
    void OnLayout() override;
    void OnScrolledHorizontally(float offset) override;
    void OnScrolledVertically(float offset) override;

    // --- Binding ---
    void SetProject(const Qel::IntrusivePtr<Ostrel::Projects::Project>& project);
    void SetComposite(const Ostrel::Projects::CompositePtr& composite);
    void ForgetOwnerWindow() { owner_ = nullptr; }
    Ostrel::Projects::IComposite* GetComposite() const { return composite_.Get(); }
    PropertyListRow* FindRow(const Ostrel::Projects::ILayer* layer);

    // The link the timeline window makes to the layer list's row expansion; it passes the event
    // on (false).
    bool OnLayerRowExpanded(Zorbel::Windows::Controls::Tree& tree, Zorbel::Windows::Controls::TreeFolder* row);

    // Every row depth-first gets Build with its stripe parity, the rows below a collapsed row
    // too (they count for no stripe).
    void RebuildRows();
    // Every layout pass: each row's colours by its stripe parity.
    void ArrangeRows();

    // --- Model events ---
    void OnProjectPropertyChanged(Ostrel::Projects::Project& project, const void* sender);
    void OnCompositeChanged(Ostrel::Projects::Project& project, const Ostrel::Projects::CompositePtr& composite,
                            const void* sender);
    void OnLayerAdded(Ostrel::Projects::IComposite& composite, const Ostrel::Projects::LayerPtr& layer,
                      const void* sender);
    void OnLayerRemoved(Ostrel::Projects::IComposite& composite, const Ostrel::Projects::LayerPtr& layer,
                        const void* sender);
    void OnLayerMoved(Ostrel::Projects::IComposite& composite, const Ostrel::Projects::LayerPtr& layer,
                      const void* sender);

private:
    void Unbind();
    void BuildRows();
    PropertyListRow* CreateRow(const Ostrel::Projects::LayerPtr& layer);
    bool PlaceRow(PropertyListRow* row, Ostrel::Projects::ILayer* layer);

    TimelineWindow* owner_;
    Qel::IntrusivePtr<Ostrel::Projects::Project> project_;
    Ostrel::Projects::CompositePtr composite_;
    bool view3D_ = false;
    uint32_t profile_ = Ostrel::Projects::kProjectProfileSimple;
};

} // namespace Ostrel::Windows
