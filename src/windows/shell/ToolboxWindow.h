#pragma once
// The toolbox at the left of the work area: a frame with a title bar and a help button whose
// content, the depth tools' panel and the renderer's switches, scrolls vertically when it is
// taller than the window. The panels live in windows/timeline/ (_2DFootageToolboxPanel.h,
// RendererToolboxPanel.h). The main window builds one for its project, and a new one after a
// project was loaded. Main thread only.
#include "framework/widgets/Area.h"
#include "projects/model/Project.h"

namespace Ostrel::Windows {

class ToolboxWindow : public Zorbel::Windows::Controls::Area {
public:
    static const Zorbel::Windows::TypeTag kTypeTag;
    // The function help's "Toolbox" topic.
    static constexpr int kHelpTopic = 4;
    // Seven tenths of the height of the window that holds it.
    static constexpr float kHeightShare = 0.7f;
    // Wide enough for the panels' widest row in either language (the three buttons of a group).
    static constexpr float kWidthInLines = 13.0f;

    class _2DFootageToolbox;
    class RendererToolbox;

    explicit ToolboxWindow(const Qel::IntrusivePtr<Ostrel::Projects::Project>& project);
    ~ToolboxWindow() override;

    const Zorbel::Windows::TypeTag* GetTypeId() const override;
    bool IsKindOf(const Zorbel::Windows::TypeTag* tag) const override;
    // The title bar's help button: the function help at the toolbox's topic.
    void OnHelp() override;

    template <typename T>
    using Ptr = Qel::IntrusivePtr<T, Qel::Threading::UnsafePolicy>;

    Qel::IntrusivePtr<Ostrel::Projects::Project> project;
    // The scrolling Div in the body that holds the two panels.
    Zorbel::Windows::Controls::DivPtr content;
    Ptr<_2DFootageToolbox> footagePanel;
    Ptr<RendererToolbox> rendererPanel;
};

} // namespace Ostrel::Windows
