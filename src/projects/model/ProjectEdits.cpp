// The project-level edits that the windows ask for: the settings with the projection spread to
// every composite and 2D footage, new folders and 2D footages, duplication, moves and erasure of
// whole folder subtrees, and the file names stored relative to the project file. Each is one
// undo step or, where several commands make it, a group.
//
// Locks: the index of an insert or move is taken under the array's item mutex, which is released
// before the insert, move or erase itself. The array takes its operation mutex before its item
// mutex; holding the item mutex into the edit would take them the other way round and could
// deadlock with a load appending on the background thread.
#include "projects/footage2d/DrawImage.h"
#include "projects/footage2d/ImageFileName.h"
#include "projects/model/Composite.h"
#include "projects/model/FootageKinds.h"
#include "projects/model/Project.h"
#include "projects/model/Toolbox.h"
#include "projects/footage2d/_2DFootage.h"

namespace Ostrel::Projects {

using Qel::Threading::ScopedLock;

namespace {

constexpr uint32_t kEnd = 0xFFFFFFFFu;

// Whether node is root or lies below it. The walk is bounded by the number of items, so a loop
// of parent links that a damaged file set up ends.
template <typename T>
bool IsInSubtree(const T* node, const T* root, uint32_t itemCount)
{
    for (uint32_t steps = 0; node && steps <= itemCount; ++steps, node = node->GetParent())
        if (node == root)
            return true;
    return false;
}

template <typename Array, typename T>
uint32_t FindInsertIndex(const Array& array, const T* parent, const T* before)
{
    if (before)
        return array.IndexOf(before);
    if (!parent)
        return kEnd;
    ScopedLock lock(array.GetItemMutex());
    const auto items = array.Snapshot();
    uint32_t index = kEnd;
    for (uint32_t i = 0; i < items.Count(); ++i)
        if (items[i]->GetParent() == parent)
            index = i + 1;
    return index == items.Count() ? kEnd : index;
}

// The items of array (in order) whose folder is parent.
template <typename Array, typename T>
typename Array::Items CollectChildren(const Array& array, const T* parent)
{
    typename Array::Items children;
    for (const auto& item : array.Snapshot())
        if (item->GetParent() == parent && children.PushBack(item) == nullptr)
            break;
    return children;
}

// Children before their folder, depth first; depth stops a loop of parent links.
template <typename Array, typename T>
void EraseSubtree(Array& array, T* item, const void* sender, uint32_t depth)
{
    if (depth <= array.GetCount()) {
        for (;;) {
            typename Array::Item child;
            for (const auto& candidate : array.Snapshot()) {
                if (candidate->GetParent() == item) {
                    child = candidate;
                    break;
                }
            }
            if (!child)
                break;
            EraseSubtree(array, child.Get(), sender, depth + 1);
            if (array.IndexOf(child.Get()) != kEnd)
                break; // it stayed (a loop of parent links): do not scan for it again
        }
    }
    array.Erase(item, sender);
}

} // namespace

Qel::IntrusivePtr<Toolbox> Project::GetToolbox() const
{
    return toolbox_;
}

// Settings ---------------------------------------------------------------------------------------

void Project::ApplyProjectSettings(const ProjectProperty& record, const void* sender)
{
    history_.BeginGroup();
    SetProperty(record, sender);
    // Copies of the lists: no array lock is held while the items change.
    for (const CompositePtr& item : composites_.Snapshot()) {
        Composite* composite = Composite::Cast(item.Get());
        if (!composite)
            continue;
        CompositeProperty changed = composite->GetProperty();
        if (CompositeProperty::MergeProjection(changed.projectionParam, record))
            composite->SetProperty(changed, sender);
    }
    for (const FootagePtr& item : footages_.Snapshot()) {
        _2DFootage* footage = _2DFootage::CastFrom(item.Get());
        if (!footage)
            continue;
        _2DFootageProperty::UnProjectionParam changed = footage->GetProperty();
        if (!changed.MergeProjection(record))
            continue;
        footage->SetProperty(changed, sender, true);
        footage->RealignLayerPlanes(sender);
        footage->MarkDirty();
    }
    history_.EndGroup();
}

// Insert positions -------------------------------------------------------------------------------

uint32_t Project::FindFootageInsertIndex(const IFootage* parent, const IFootage* before) const
{
    return FindInsertIndex(footages_, parent, before);
}

uint32_t Project::FindCompositeInsertIndex(const IComposite* parent, const IComposite* before) const
{
    return FindInsertIndex(composites_, parent, before);
}

// New footages -----------------------------------------------------------------------------------

Qel::IntrusivePtr<FootageSet> Project::AddFootageSet(IFootage* parent, IFootage* before)
{
    const uint32_t position = FindFootageInsertIndex(parent, before);
    const Qel::IntrusivePtr<FootageSet> folder = Qel::MakeCounted<FootageSet>(this, parent);
    if (!folder)
        return folder;
    if (!footages_.Insert(folder, position, nullptr)) {
        folder->SetOwner(nullptr);
        return Qel::IntrusivePtr<FootageSet>();
    }
    return folder;
}

Qel::IntrusivePtr<_2DFootage> Project::AddFootageToActiveComposite(IFootage* parent, IFootage* before,
                                                                  const void* sender)
{
    history_.BeginGroup();
    const uint32_t position = FindFootageInsertIndex(parent, before);
    Qel::IntrusivePtr<_2DFootage> footage = Qel::MakeCounted<_2DFootage>(this, parent);
    if (footage && !footages_.Insert(footage, position, sender)) {
        footage->SetOwner(nullptr);
        footage.Reset();
    }
    if (footage) {
        footage->AddNewLayer(sender);
        const CompositePtr active = GetActiveComposite();
        if (Composite* composite = Composite::Cast(active.Get())) {
            if (const Qel::IntrusivePtr<ILayer> layer = composite->AddNew2DLayer(nullptr, nullptr, sender)) {
                layer->SetBindFootage(FootagePtr(footage), sender);
                layer->PutNewFrameAt(0, sender);
            }
        }
    }
    history_.EndGroup();
    return footage;
}

// Duplication ------------------------------------------------------------------------------------

FootagePtr Project::DuplicateFootageTree(IFootage* source, IFootage::ViewLink* viewLink, IFootage* parent,
                                         IFootage* before, const void* sender)
{
    if (!source)
        return FootagePtr();
    // A copy inside its own source's subtree would be collected and copied again without end;
    // directly inside the source is fine, since the children are collected before it goes in.
    if (parent != source && IsInSubtree(parent, source, footages_.GetCount()))
        return FootagePtr();
    FootageArray::Items children;
    if (source->IsKindOf(&FootageSet::kTypeTag)) {
        // The source may belong to another project.
        if (const ProjectPtr home = source->GetOwner())
            children = CollectChildren(home->GetFootages(), source);
    }
    const uint32_t position = FindFootageInsertIndex(parent, before);
    const FootagePtr copy = source->Clone(this, viewLink, parent);
    if (!copy)
        return FootagePtr();
    if (!footages_.Insert(copy, position, sender)) {
        copy->SetOwner(nullptr);
        return FootagePtr();
    }
    for (const FootagePtr& child : children)
        DuplicateFootageTree(child.Get(), nullptr, copy.Get(), nullptr, nullptr);
    return copy;
}

CompositePtr Project::DuplicateCompositeTree(IComposite* source, IComposite::TreeNode* treeNode, IComposite* parent,
                                             IComposite* before, const void* sender)
{
    if (!source)
        return CompositePtr();
    if (parent != source && IsInSubtree(parent, source, composites_.GetCount()))
        return CompositePtr();
    CompositeArray::Items children;
    if (source->IsKindOf(&CompositeSet::kTypeTag)) {
        if (const ProjectPtr home = source->GetOwner())
            children = CollectChildren(home->GetComposites(), source);
    }
    const uint32_t position = FindCompositeInsertIndex(parent, before);
    const CompositePtr copy = source->Clone(this, treeNode, parent);
    if (!copy)
        return CompositePtr();
    if (!composites_.Insert(copy, position, sender)) {
        copy->SetOwner(nullptr);
        return CompositePtr();
    }
    for (const CompositePtr& child : children)
        DuplicateCompositeTree(child.Get(), nullptr, copy.Get(), nullptr, nullptr);
    return copy;
}

// Moves ------------------------------------------------------------------------------------------

FootagePtr Project::MoveFootage(IFootage* item, IFootage* parent, IFootage* before, const void* sender)
{
    const FootagePtr kept(item);
    // A folder under itself would leave the tree as a loop.
    if (!item || IsInSubtree(parent, item, footages_.GetCount()))
        return kept;
    uint32_t from = kEnd, to = kEnd;
    {
        ScopedLock lock(footages_.GetItemMutex());
        from = footages_.IndexOf(item);
        to = FindFootageInsertIndex(parent, before);
    }
    if (from != kEnd)
        footages_.Move(to, from, parent, sender);
    return kept;
}

CompositePtr Project::MoveComposite(IComposite* item, IComposite* parent, IComposite* before, const void* sender)
{
    const CompositePtr kept(item);
    if (!item || IsInSubtree(parent, item, composites_.GetCount()))
        return kept;
    uint32_t from = kEnd, to = kEnd;
    {
        ScopedLock lock(composites_.GetItemMutex());
        from = composites_.IndexOf(item);
        to = FindCompositeInsertIndex(parent, before);
    }
    if (from != kEnd)
        composites_.Move(to, from, parent, sender);
    return kept;
}

// Erasure ----------------------------------------------------------------------------------------

void Project::EraseFootage(IFootage* item, const void* sender)
{
    const FootagePtr kept(item);
    if (!item || footages_.IndexOf(item) == kEnd)
        return;
    history_.BeginGroup();
    EraseSubtree(footages_, item, sender, 0);
    history_.EndGroup();
}

void Project::EraseComposite(IComposite* item, const void* sender)
{
    const CompositePtr kept(item);
    if (!item || composites_.IndexOf(item) == kEnd)
        return;
    history_.BeginGroup();
    EraseSubtree(composites_, item, sender, 0);
    history_.EndGroup();
}

// File names -------------------------------------------------------------------------------------

bool Project::NamesPicture(Qel::ConstString<char16_t> path) const
{
    if (path.Length() == 0)
        return false;
    for (const FootagePtr& footage : footages_.Snapshot()) {
        const _2DFootage* footage2d = _2DFootage::CastFrom(footage.Get());
        if (!footage2d)
            continue;
        if (const auto image = footage2d->GetDrawImage(); image && image->GetFileName().AsConstString().Equals(path))
            return true;
    }
    return false;
}

Qel::String<char> Project::MakeProjectRelativePath(Qel::ConstString<char16_t> path) const
{
    return Detail::MakeProjectRelativePath(GetFilePath(), path);
}

Qel::String<char16_t> Project::ResolveProjectPath(Qel::ConstString<char> stored) const
{
    return Detail::ResolveProjectPath(GetFilePath(), stored);
}

} // namespace Ostrel::Projects
