#include "windows/timeline/LayerListLabel.h"

#include "framework/widgets/Text.h"
#include "windows/shell/Localization.h"

namespace Ostrel::Windows {

using Zorbel::Windows::TypeTag;
using Zorbel::Windows::Controls::Div;
namespace Style = Zorbel::Windows::Style;
namespace Unit = Zorbel::Windows::Unit;

namespace {
constexpr uint32_t kAppend = 0xFFFFFFFFu;
constexpr int32_t kLayerText = 15; // "Layer"
} // namespace

const TypeTag TimelineWindow::LayerListLabel::kTypeTag = {&Div::kTypeTag};

TimelineWindow::LayerListLabel::LayerListLabel(TimelineWindow* owner) : Div(0u), owner_(owner)
{
    SetSizeSpec(0, {Unit::kSiblingExtent, 0.0f});
    SetSizeSpec(1, {Unit::kFit, 0.0f});
    SetLookFlags(kBackground | kFrame);
    SetStyleBits(Style::kDrawsItself | Style::kRowBreak | Style::kFocusable, true);
    const Qel::IntrusivePtr<Div, Qel::Threading::UnsafePolicy> inner = Qel::MakeCounted<Div>(0u);
    if (!inner)
        return;
    inner->SetLookFlags(kBackground | kFrame);
    inner->SetStyleBits(Style::kDrawsItself | Style::kFocusable, true);
    const Qel::String<char16_t> title = Ostrel::Localization::GetUiText(kLayerText);
    if (const auto text = Qel::MakeCounted<Zorbel::Windows::Controls::Text>(title.AsConstString()))
        inner->InsertChild(kAppend, Zorbel::Windows::WindowPtr(text.Get()));
    InsertChild(kAppend, Zorbel::Windows::WindowPtr(inner.Get()));
}

TimelineWindow::LayerListLabel::~LayerListLabel() = default;

const TypeTag* TimelineWindow::LayerListLabel::GetTypeId() const { return &kTypeTag; }

bool TimelineWindow::LayerListLabel::IsKindOf(const TypeTag* tag) const
{
    return tag == &kTypeTag || Div::IsKindOf(tag);
}

} // namespace Ostrel::Windows
