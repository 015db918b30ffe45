#include "windows/timeline/PropertyList.h"

namespace Ostrel::Windows {

using Zorbel::Windows::TypeTag;
using Zorbel::Windows::Controls::Tree;
namespace Unit = Zorbel::Windows::Unit;

namespace {
// Scroll bars, multi-selection, shallow copies and a kept horizontal offset, as the frame list.
constexpr uint32_t kTreeFlags = 0xC07;
} // namespace

const TypeTag TimelineWindow::PropertyList::kTypeTag = {&Tree::kTypeTag};

TimelineWindow::PropertyList::PropertyList(TimelineWindow* owner,
                                           const Qel::IntrusivePtr<Ostrel::Projects::Project>& project)
    : Tree(kTreeFlags), owner_(owner), project_(project)
{
    SetSizeSpec(0, {Unit::kFill, 0.0f});
    SetLookFlags(0);
}

TimelineWindow::PropertyList::~PropertyList() = default;

const TypeTag* TimelineWindow::PropertyList::GetTypeId() const { return &kTypeTag; }

bool TimelineWindow::PropertyList::IsKindOf(const TypeTag* tag) const
{
    return tag == &kTypeTag || Tree::IsKindOf(tag);
}

bool TimelineWindow::PropertyList::OnLayerRowExpanded(Tree&, Zorbel::Windows::Controls::TreeFolder*) { return false; }

} // namespace Ostrel::Windows
