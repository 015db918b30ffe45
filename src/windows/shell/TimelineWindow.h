#pragma once
// The timeline below the work area: a tab strip with one tab per composite on the path from the
// project's current composite down through its entered sub-composites, and in the last tab's
// page three columns side by side: the layer names, the keyed properties of each layer under
// their header, and the frame grid under its ruler. The window owns the parts, keeps the tab
// strip in step with the project and links the lists so that their rows expand, collapse and
// scroll as one. The lists themselves live in windows/timeline/. Main thread only.
#include "framework/widgets/Area.h"
#include "framework/widgets/TabControl.h"
#include "framework/widgets/Tree.h"
#include "projects/model/Project.h"

namespace Ostrel::Windows {

class TimelineWindow : public Zorbel::Windows::Controls::Area {
public:
    class LayerListLabel;
    class LayerList;
    class LayerListRow;
    class PropertyListLabel;
    class PropertyList;
    class PropertyListRow;
    class TimeLabel;
    class TimeLabelView;
    class FrameList;
    class FrameListRow;

    static const Zorbel::Windows::TypeTag kTypeTag;

    explicit TimelineWindow(const Qel::IntrusivePtr<Ostrel::Projects::Project>& project);
    ~TimelineWindow() override;

    const Zorbel::Windows::TypeTag* GetTypeId() const override;
    bool IsKindOf(const Zorbel::Windows::TypeTag* tag) const override;

    // Rebuilds the tab strip from the project's current composite as it is when this runs (the
    // event's composite and sender are not consulted) and moves the columns into the last page.
    void OnCurrentCompositeChanged(Ostrel::Projects::Project& project, const Ostrel::Projects::CompositePtr& composite,
                                   const void* sender);
    // Retitles the tab of the changed composite; a composite without a tab changes nothing.
    void OnCompositeChanged(Ostrel::Projects::Project& project, const Ostrel::Projects::CompositePtr& composite,
                            const void* sender);
    // Sets the caption of tab index when there is such a tab.
    void SetTabTitle(uint32_t index, Qel::ConstString<char16_t> text);
    // The three lists scroll vertically as one: the list that was scrolled passes its offset to
    // the other two, each clamping it to its own range. The scroll events that this raises in
    // them go no further, since each list would pass on the offset it was handed, clamped and
    // snapped by its own range, and a stale one could go round between ranges that disagree
    // without end.
    void PassVerticalOffset(const Zorbel::Windows::Controls::Tree* from, float offset);

    Zorbel::Windows::Controls::TabControl* GetTabs() const { return tabs_.Get(); }
    Zorbel::Windows::Controls::Div* GetLayerColumn() const { return layerColumn_.Get(); }
    Zorbel::Windows::Controls::Div* GetPropertyColumn() const { return propertyColumn_.Get(); }
    Zorbel::Windows::Controls::Div* GetFrameColumn() const { return frameColumn_.Get(); }
    LayerListLabel* GetLayerListLabel() const { return layerListLabel_.Get(); }
    LayerList* GetLayerList() const { return layerList_.Get(); }
    PropertyListLabel* GetPropertyListLabel() const { return propertyListLabel_.Get(); }
    PropertyList* GetPropertyList() const { return propertyList_.Get(); }
    TimeLabel* GetTimeLabel() const { return timeLabel_.Get(); }
    FrameList* GetFrameList() const { return frameList_.Get(); }

private:
    template <typename T>
    using Ptr = Qel::IntrusivePtr<T, Qel::Threading::UnsafePolicy>;

    Qel::IntrusivePtr<Ostrel::Projects::Project> project_;
    Ptr<Zorbel::Windows::Controls::TabControl> tabs_;
    Ptr<Zorbel::Windows::Controls::Div> layerColumn_;
    Ptr<LayerListLabel> layerListLabel_;
    Ptr<LayerList> layerList_;
    Ptr<Zorbel::Windows::Controls::Div> propertyColumn_;
    Ptr<PropertyListLabel> propertyListLabel_;
    Ptr<PropertyList> propertyList_;
    Ptr<Zorbel::Windows::Controls::Div> frameColumn_;
    Ptr<TimeLabel> timeLabel_;
    Ptr<FrameList> frameList_;
    bool passingVerticalOffset_ = false;
};

} // namespace Ostrel::Windows
