#include "windows/timeline/PropertyList.h"

#include "framework/widgets/EditField.h"
#include "framework/widgets/ScrollBar.h"
#include "projects/model/_2DLayer.h"
#include "windows/timeline/FrameList.h"
#include "windows/timeline/LayerList.h"
#include "windows/timeline/PropertyListLabel.h"

#include <algorithm>

// Contents:
//   1. Rows: binding, cells, refresh
//   2. Rows: editing (editors and checks)
//   3. The list: binding and following the composite
//   4. The list: settings, layout, expansion and scrolling

namespace Ostrel::Windows {

using Ostrel::Projects::CompositeLayer;
using Ostrel::Projects::CompositePtr;
using Ostrel::Projects::FramePtr;
using Ostrel::Projects::IComposite;
using Ostrel::Projects::ILayer;
using Ostrel::Projects::LayerPtr;
using Ostrel::Projects::Project;
using Ostrel::Projects::ProjectProperty;
using Ostrel::Projects::TransformDetail;
using Ostrel::Projects::TransformParam;
using Ostrel::Projects::_2DLayer;
using Ostrel::Windows::Controls::CustomEditN;
using Zorbel::Windows::AnyValue;
using Zorbel::Windows::BindKey;
using Zorbel::Windows::IWindow;
using Zorbel::Windows::TypeTag;
using Zorbel::Windows::WindowCast;
using Zorbel::Windows::WindowPtr;
using Zorbel::Windows::Controls::Check;
using Zorbel::Windows::Controls::Div;
using Zorbel::Windows::Controls::ScrollBar;
using Zorbel::Windows::Controls::Tree;
using Zorbel::Windows::Controls::TreeFolder;
namespace P = Ostrel::Projects;
namespace Style = Zorbel::Windows::Style;
namespace Unit = Zorbel::Windows::Unit;

namespace {

// Whether every field of an editor shows a number it can hold. A field's filter keeps a text
// like "-" or "." while it is typed (it reads as 0 then) and refuses what it cannot hold; a key
// holds only a value the field shows, so a text without a digit is refused here too.
bool ShowsNumbers(const CustomEditN& editor)
{
    for (const Zorbel::Windows::Controls::EditPtr& edit : editor.fields) {
        const Zorbel::Windows::Controls::EditField* field = edit ? edit->GetField() : nullptr;
        if (!field)
            continue;
        Qel::String<char16_t> text;
        field->GetText(text);
        const Qel::ConstString<char16_t> shown = text.AsConstString();
        bool digit = false;
        for (const char16_t c : shown.View())
            digit = digit || (c >= u'0' && c <= u'9');
        if (!digit || !field->floatFilter.Accepts(shown))
            return false;
    }
    return true;
}

constexpr uint32_t kAppend = 0xFFFFFFFFu;
// Scroll bars, multi-selection, shallow copies and a kept horizontal offset, as the frame list;
// no keys of its own.
constexpr uint32_t kTreeFlags = 0xC07;
constexpr uint32_t kRowKey = TimelineWindow::LayerList::kRowKey;
constexpr uint32_t kListMoveMark = 1u << 31;
// The editors: one joined box of floating-point fields that commit on Enter (and on Escape).
constexpr uint32_t kEditorLayout = CustomEditN::kJoined;
constexpr uint32_t kEditorFlags = Zorbel::Windows::Controls::Edit::kFloat | Zorbel::Windows::Controls::Edit::kRevertible;
// The typed characters that end a field's pending edit.
constexpr char16_t kEnterChar = 13, kEscapeChar = 27;
// The first cell whose editor takes a column colour.
constexpr uint32_t kFirstColouredCell = 3;
// Transform channels.
enum : uint32_t { kAnchorPoint = 0, kPosition = 1, kOrientation = 2, kRotation = 3, kScale = 4, kOpacity = 5 };

ILayer* KeyLayer(const IWindow* row) { return TimelineWindow::LayerList::RowLayer(row); }

// How many fields a channel's editor has in a view.
uint32_t FieldCount(uint32_t channel, bool view3D)
{
    if (channel == kOpacity)
        return 1;
    if (view3D)
        return 3;
    return channel == kRotation ? 1 : 2;
}

ProjectProperty ProjectSettingsOf(const ILayer* layer)
{
    const Qel::IntrusivePtr<Project> project = layer ? layer->GetProject() : Qel::IntrusivePtr<Project>();
    return project ? project->GetProperty() : ProjectProperty();
}

// The frame's transform, written in place: the frames that the layer's queries give are fresh
// copies (never the stored keys), and every transform kind keeps its channels in the record.
TransformParam* TransformOf(const FramePtr& frame)
{
    return frame ? const_cast<TransformParam*>(frame->GetTransformParam()) : nullptr;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// 1. Rows: binding, cells, refresh
// ---------------------------------------------------------------------------------------------

const TypeTag TimelineWindow::PropertyListRow::kTypeTag = {&TreeFolder::kTypeTag};

TimelineWindow::PropertyListRow::PropertyListRow() : TreeFolder(kPlain)
{
    if (Div* header = GetHeader()) {
        // One grid row high, so that the row stands beside its layer's rows in the other lists.
        header->SetSizeSpec(1, {Unit::kTextLinesWithGap, 1.0f});
        for (uint32_t side = 0; side < 4; ++side)
            header->SetPadding(side, 0.0f);
        header->SetSpacing(0, 0.0f);
        header->SetSpacing(1, 0.0f);
    }
}

TimelineWindow::PropertyListRow::~PropertyListRow()
{
    Unbind();
    ReleaseCells();
}

const TypeTag* TimelineWindow::PropertyListRow::GetTypeId() const { return &kTypeTag; }

bool TimelineWindow::PropertyListRow::IsKindOf(const TypeTag* tag) const
{
    return tag == &kTypeTag || TreeFolder::IsKindOf(tag);
}

void TimelineWindow::PropertyListRow::SetLayer(const LayerPtr& layer)
{
    Unbind();
    if (!layer)
        return;
    layer_ = layer;
    composite_ = layer->GetOwner();
    if (composite_)
        composite_->OnCurrentFrameChanged.Connect(this, &PropertyListRow::OnCurrentFrameChanged);
    layer_->changed.Connect(this, &PropertyListRow::OnLayerChanged);
    layer_->framesChanged.Connect(this, &PropertyListRow::OnLayerChanged);
    bindKey = BindKey(kRowKey);
    bindKey.SetValue(AnyValue::_IntPtr<ILayer>(layer.Get()));
    kind = LayerList::KindOf(layer->GetTypeId());
    layer_->SetPropertyListLink(this);
    Build(0);
}

void TimelineWindow::PropertyListRow::Unbind()
{
    if (!layer_)
        return;
    if (composite_)
        composite_->OnCurrentFrameChanged.DisconnectObject(this);
    layer_->changed.DisconnectObject(this);
    layer_->framesChanged.DisconnectObject(this);
    if (layer_->GetPropertyListLink() == this)
        layer_->SetPropertyListLink(nullptr);
    // The choosers follow the layer on their own; they let go of it with the row.
    if (footageCombo_)
        footageCombo_->Unbind();
    if (compositeCombo_)
        compositeCombo_->Unbind();
    layer_.Reset();
    composite_.Reset();
    ClearBindKey();
    kind = 0;
}

void TimelineWindow::PropertyListRow::ReleaseCells()
{
    if (visibleCheck_)
        visibleCheck_->changeEvent.DisconnectObject(this);
    if (check3D_)
        check3D_->changeEvent.DisconnectObject(this);
    for (Ptr<CustomEditN>& editor : editors_) {
        if (editor) {
            editor->OnTextChanged.DisconnectObject(this);
            for (uint32_t i = 0; i < editor->fields.Count(); ++i)
                if (editor->fields[i])
                    editor->fields[i]->events.textInput.DisconnectObject(this);
        }
        editor.Reset();
    }
    if (footageCombo_)
        footageCombo_->Unbind();
    if (compositeCombo_)
        compositeCombo_->Unbind();
    visibleCheck_.Reset();
    check3D_.Reset();
    footageCombo_.Reset();
    compositeCombo_.Reset();
    if (Div* header = GetHeader())
        header->RemoveAllChildren(0);
}

uint32_t TimelineWindow::PropertyListRow::GetCellCount() const
{
    return GetHeader() ? GetHeader()->ChildCount() : 0;
}

Div* TimelineWindow::PropertyListRow::GetCell(uint32_t k) const
{
    return GetHeader() ? WindowCast<Div>(GetHeader()->ChildAt(k)) : nullptr;
}

TimelineWindow::PropertyListRow::Ptr<CustomEditN> TimelineWindow::PropertyListRow::CreateTransformEditor(uint32_t channel)
{
    Ptr<CustomEditN> editor = Qel::MakeCounted<CustomEditN>(FieldCount(channel, view3D_), kEditorLayout, kEditorFlags);
    if (!editor)
        return editor;
    editor->bindKey = BindKey(channel);
    editor->SetSizeSpec(0, {Unit::kFill, 0.0f});
    editor->SetDecimals(kDecimals);
    for (uint32_t i = 0; i < editor->fields.Count(); ++i) {
        Zorbel::Windows::Controls::Edit* field = editor->fields[i].Get();
        if (!field)
            continue;
        field->SetSizeSpec(0, {Unit::kFill, 0.0f});
        field->SetLookFlags(field->GetLookFlags() & ~(Div::kBackground | Div::kFrame));
        if (Zorbel::Windows::Controls::EditField* f = field->GetField())
            f->changedColour = kChangedColour;
        field->events.textInput.Connect(this, &PropertyListRow::OnFieldTyping);
    }
    editor->OnTextChanged.Connect(this, &PropertyListRow::OnEditorChanged);
    return editor;
}

void TimelineWindow::PropertyListRow::Build(uint32_t parity)
{
    const ProjectProperty record = ProjectSettingsOf(layer_.Get());
    ReleaseCells();
    view3D_ = record.windowsParam.propertyList_isTransform3D;
    Div* header = GetHeader();
    if (!header)
        return;
    for (uint32_t column = 0; column < P::kPropertyListColumnCount; ++column) {
        if (!IsPropertyColumnShown(column, record.projectProfile, view3D_))
            continue;
        const Ptr<Div> cell = Qel::MakeCounted<Div>(0u);
        if (!cell)
            break;
        cell->SetSizeSpec(0, GetPropertyColumnWidth(column, view3D_));
        cell->SetSizeSpec(1, {Unit::kTextLinesWithGap, 1.0f});
        WindowPtr content;
        if (column == P::kColumnVisible || column == P::kColumn3D) {
            Ptr<Check> check = Qel::MakeCounted<Check>();
            if (check) {
                check->SetSizeSpec(0, {Unit::kTextLines, 1.0f});
                check->SetSizeSpec(1, {Unit::kTextLines, 1.0f});
                if (column == P::kColumnVisible) {
                    check->changeEvent.Connect(this, &PropertyListRow::OnVisibleToggled);
                    visibleCheck_ = check;
                } else {
                    check->changeEvent.Connect(this, &PropertyListRow::On3DToggled);
                    check3D_ = check;
                }
                content = WindowPtr(check.Get());
            }
        } else if (column == P::kColumnSymbol) {
            if (CompositeLayer* bound = CompositeLayer::Cast(layer_.Get())) {
                compositeCombo_ = Qel::MakeCounted<Controls::CompositeCombo>(this);
                if (compositeCombo_) {
                    compositeCombo_->SetLayer(Qel::IntrusivePtr<CompositeLayer>(bound));
                    content = WindowPtr(compositeCombo_.Get());
                }
            } else {
                footageCombo_ = Qel::MakeCounted<Controls::FootageCombo>(this);
                if (footageCombo_) {
                    if (layer_)
                        footageCombo_->SetLayer(layer_);
                    content = WindowPtr(footageCombo_.Get());
                }
            }
        } else {
            const uint32_t channel = column - P::kColumnAnchorPoint;
            editors_[channel] = CreateTransformEditor(channel);
            content = WindowPtr(editors_[channel].Get());
        }
        if (content)
            cell->InsertChild(kAppend, content);
        header->InsertChild(kAppend, WindowPtr(cell.Get()));
    }
    ColourCells(parity);
    Refresh();
}

void TimelineWindow::PropertyListRow::ColourCells(uint32_t parity)
{
    // By the cell's place, not its column: with a column left out the colours move along.
    for (uint32_t k = kFirstColouredCell; k < GetCellCount(); ++k) {
        Div* cell = GetCell(k);
        CustomEditN* editor = cell ? WindowCast<CustomEditN>(cell->ChildAt(0)) : nullptr;
        if (!editor)
            continue;
        const uint32_t colour = GetPropertyColumnColor(k, parity == 0);
        if (editor->GetBackgroundColour() != colour)
            editor->SetBackgroundColour(colour);
    }
}

void TimelineWindow::PropertyListRow::Refresh()
{
    for (const Ptr<CustomEditN>& editor : editors_)
        if (editor && editor->HasStyle(Style::kVisible))
            editor->SetVisible(false);
    if (!layer_)
        return;
    if (check3D_)
        check3D_->SetChecked(layer_->GetTransformDetail().isTransform3D);
    if (_2DLayer* layer2D = _2DLayer::Cast(layer_.Get()); layer2D && visibleCheck_)
        visibleCheck_->SetChecked(layer2D->GetProperty().isVisible);
    if (!composite_)
        return;
    const int32_t n = composite_->GetCurrentFrame();
    const FramePtr current = layer_->GetFrameAt(n);
    const FramePtr interpolated = layer_->GetFrameAt2(n);
    const TransformParam* f = current ? current->GetTransformParam() : nullptr;
    const TransformParam* d = interpolated ? interpolated->GetTransformParam() : nullptr;
    // Kinds without a transform at this frame show no editors.
    if (f && d)
        ShowTransform(*f, *d);
}

void TimelineWindow::PropertyListRow::ShowTransform(const TransformParam& current, const TransformParam& interpolated)
{
    for (uint32_t channel = 0; channel < kChannelCount; ++channel) {
        CustomEditN* editor = editors_[channel].Get();
        if (!editor)
            continue;
        editor->SetVisible(true);
        if (channel == kOpacity) {
            editor->SetDefaultValue(0, interpolated.opacity);
            editor->SetValues3(current.opacity, 0.0, 0.0);
            continue;
        }
        const Qel::Vector3<double>& v = current.Vector(channel);
        const Qel::Vector3<double>& w = interpolated.Vector(channel);
        if (editor->fields.Count() == 1) {
            // The 2D view's rotation turns about z.
            editor->SetDefaultValue(0, w.z);
            editor->SetValues3(v.z, 0.0, 0.0);
        } else {
            editor->SetDefaultValues3(w.x, w.y, w.z);
            editor->SetValues3(v.x, v.y, v.z);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// 2. Rows: editing
// ---------------------------------------------------------------------------------------------

bool TimelineWindow::PropertyListRow::OnFieldTyping(IWindow*, Zorbel::Windows::Text text)
{
    endKeyTyped_ = false;
    for (uint32_t i = 0; i < text.Length(); ++i)
        endKeyTyped_ = endKeyTyped_ || text.Text()[i] == kEnterChar || text.Text()[i] == kEscapeChar;
    return false;
}

bool TimelineWindow::PropertyListRow::OnEditorChanged(CustomEditN& editor, CustomEditN::TextArg)
{
    // A commit-mode field reports an edit only when Enter ends it or Escape takes it back; it
    // also repeats its unchanged text after any other typed key (Ctrl+A, a refused character),
    // which is no edit and must not key the frame.
    if (!endKeyTyped_)
        return false;
    endKeyTyped_ = false;
    if (!layer_ || !composite_)
        return false;
    const WindowPtr hold(this);
    if (!ShowsNumbers(editor)) {
        // Refused: nothing is keyed, and the editors show the layer's values again.
        Refresh();
        return false;
    }
    const LayerPtr layer = layer_;
    const bool layer3D = layer->GetTransformDetail().isTransform3D;
    const int32_t n = composite_->GetCurrentFrame();
    const FramePtr frame = layer->GetFrameAt(n);
    TransformParam* r = TransformOf(frame);
    const uint32_t channel = editor.bindKey.key;
    if (!r || channel >= kChannelCount)
        return false;
    // The key keeps the run it belongs to.
    if (const FramePtr key = layer->FindFrame(n))
        frame->SetFlags(key->GetFlags());
    // Keyed here exactly when some field now differs from the value the other keys give.
    r->isEnable[channel] = editor.IsAnyFieldChanged();
    switch (channel) {
    case kAnchorPoint:
    case kPosition:
    case kScale: {
        Qel::Vector3<double>& v = r->Vector(channel);
        if (view3D_ && layer3D) {
            double values[3];
            editor.GetValues3(values);
            v = {values[0], values[1], values[2]};
        } else {
            // A flat layer keeps its depth: z is not the 2D view's to change.
            double values[2];
            editor.GetValues2(values);
            v.x = values[0];
            v.y = values[1];
        }
        break;
    }
    case kOrientation:
    case kRotation: {
        Qel::Vector3<double>& v = r->Vector(channel);
        if (!view3D_) {
            v.z = editor.GetValue(0);
        } else if (!layer3D) {
            v.z = editor.GetValue(2);
        } else {
            double values[3];
            editor.GetValues3(values);
            v = {values[0], values[1], values[2]};
        }
        break;
    }
    case kOpacity:
        r->opacity = editor.GetValue(0);
        break;
    default:
        break;
    }
    layer->PutFrame(frame, this);
    return false;
}

bool TimelineWindow::PropertyListRow::OnVisibleToggled(Check&, bool on)
{
    _2DLayer* layer = _2DLayer::Cast(layer_.Get());
    if (!layer)
        return false;
    const WindowPtr hold(this);
    const LayerPtr holdLayer(layer_);
    P::_2DLayerProperty record = layer->GetProperty();
    record.isVisible = on;
    layer->SetProperty(record, this);
    return false;
}

bool TimelineWindow::PropertyListRow::On3DToggled(Check&, bool on)
{
    if (!layer_)
        return false;
    const WindowPtr hold(this);
    const LayerPtr layer = layer_;
    TransformDetail detail = layer->GetTransformDetail();
    detail.isTransform3D = on;
    layer->ChangeTransformDetail(detail, this);
    Refresh();
    return false;
}

void TimelineWindow::PropertyListRow::OnCurrentFrameChanged(IComposite&, int, const void*)
{
    const WindowPtr hold(this);
    Refresh();
}

void TimelineWindow::PropertyListRow::OnLayerChanged(ILayer&, const void* sender)
{
    // The row's own edits leave what the user typed in place.
    if (sender == this)
        return;
    const WindowPtr hold(this);
    Refresh();
}

// ---------------------------------------------------------------------------------------------
// 3. The list: binding and following the composite
// ---------------------------------------------------------------------------------------------

const TypeTag TimelineWindow::PropertyList::kTypeTag = {&Tree::kTypeTag};

TimelineWindow::PropertyList::PropertyList(TimelineWindow* owner, const Qel::IntrusivePtr<Project>& project)
    : Tree(kTreeFlags), owner_(owner)
{
    SetSizeSpec(0, {Unit::kFill, 0.0f});
    SetLookFlags(0);
    SetProject(project);
}

TimelineWindow::PropertyList::~PropertyList() { SetProject(Qel::IntrusivePtr<Project>()); }

const TypeTag* TimelineWindow::PropertyList::GetTypeId() const { return &kTypeTag; }

bool TimelineWindow::PropertyList::IsKindOf(const TypeTag* tag) const
{
    return tag == &kTypeTag || Tree::IsKindOf(tag);
}

void TimelineWindow::PropertyList::SetProject(const Qel::IntrusivePtr<Project>& project)
{
    Unbind();
    if (project_) {
        project_->PropertyChanged.DisconnectObject(this);
        project_->OnCurrentCompositeChanged.DisconnectObject(this);
    }
    project_ = project;
    if (!project_)
        return;
    // The rows are built from the settings as they are now.
    const ProjectProperty record = project_->GetProperty();
    view3D_ = record.windowsParam.propertyList_isTransform3D;
    profile_ = record.projectProfile;
    project_->PropertyChanged.Connect(this, &PropertyList::OnProjectPropertyChanged);
    project_->OnCurrentCompositeChanged.Connect(this, &PropertyList::OnCompositeChanged);
    SetComposite(project_->GetActiveComposite());
}

void TimelineWindow::PropertyList::Unbind()
{
    if (Div* content = GetContent()) {
        for (uint32_t i = content->ChildCount(); i-- > 0;)
            if (PropertyListRow* row = WindowCast<PropertyListRow>(content->ChildAt(i))) {
                const WindowPtr hold(row);
                row->Unbind();
                row->RemoveFromParent();
            }
    }
    if (composite_) {
        composite_->OnLayerAdded.DisconnectObject(this);
        composite_->OnLayerRemoved.DisconnectObject(this);
        composite_->OnLayerMoved.DisconnectObject(this);
        composite_.Reset();
    }
}

void TimelineWindow::PropertyList::SetComposite(const CompositePtr& composite)
{
    Unbind();
    composite_ = composite;
    if (!composite_)
        return;
    composite_->OnLayerAdded.Connect(this, &PropertyList::OnLayerAdded);
    composite_->OnLayerRemoved.Connect(this, &PropertyList::OnLayerRemoved);
    composite_->OnLayerMoved.Connect(this, &PropertyList::OnLayerMoved);
    BuildRows();
}

void TimelineWindow::PropertyList::BuildRows()
{
    TimelineWindow::LayerList::CreateRowsParentsFirst(
        *composite_, [this](const ILayer* parent) { return FindRow(parent) != nullptr; },
        [this](const LayerPtr& layer) { return CreateRow(layer) != nullptr; });
}

TimelineWindow::PropertyListRow* TimelineWindow::PropertyList::FindRow(const ILayer* layer)
{
    if (!layer)
        return nullptr;
    PropertyListRow* row = WindowCast<PropertyListRow>(layer->GetPropertyListLink());
    if (row && row->GetLayer() == layer)
        return row;
    return WindowCast<PropertyListRow>(FindElementByKey(TimelineWindow::LayerList::RowKey(layer)));
}

TimelineWindow::PropertyListRow* TimelineWindow::PropertyList::CreateRow(const LayerPtr& layer)
{
    const Qel::IntrusivePtr<PropertyListRow, Qel::Threading::UnsafePolicy> row = Qel::MakeCounted<PropertyListRow>();
    if (!row)
        return nullptr;
    row->SetLayer(layer);
    if (!PlaceRow(row.Get(), layer.Get())) {
        row->Unbind();
        return nullptr;
    }
    return row.Get();
}

bool TimelineWindow::PropertyList::PlaceRow(PropertyListRow* row, ILayer* layer)
{
    IWindow* container = GetContent();
    if (ILayer* parent = layer->GetParent()) {
        PropertyListRow* parentRow = FindRow(parent);
        container = parentRow ? parentRow->GetContent() : nullptr;
    }
    if (!container || !composite_)
        return false;
    return container->InsertChild(TimelineWindow::LayerList::RowPlace(*composite_, *container, row, layer), WindowPtr(row));
}

void TimelineWindow::PropertyList::OnCompositeChanged(Project&, const CompositePtr&, const void*)
{
    SetComposite(project_ ? project_->GetActiveComposite() : CompositePtr());
}

void TimelineWindow::PropertyList::OnLayerAdded(IComposite&, const LayerPtr& layer, const void* sender)
{
    if (sender == this || !layer)
        return;
    CreateRow(layer);
}

void TimelineWindow::PropertyList::OnLayerRemoved(IComposite&, const LayerPtr& layer, const void* sender)
{
    if (sender == this || !layer)
        return;
    if (PropertyListRow* row = FindRow(layer.Get())) {
        const WindowPtr hold(row);
        row->Unbind();
        row->RemoveFromParent();
    }
}

void TimelineWindow::PropertyList::OnLayerMoved(IComposite&, const LayerPtr& layer, const void* sender)
{
    if (sender == this || !layer)
        return;
    PropertyListRow* row = FindRow(layer.Get());
    if (!row)
        return;
    const WindowPtr hold(row);
    row->bindKey.key = kRowKey | kListMoveMark;
    row->RemoveFromParent();
    const bool placed = PlaceRow(row, layer.Get());
    row->bindKey.key = kRowKey;
    if (!placed)
        row->Unbind();
}

// ---------------------------------------------------------------------------------------------
// 4. The list: settings, layout, expansion and scrolling
// ---------------------------------------------------------------------------------------------

void TimelineWindow::PropertyList::OnProjectPropertyChanged(Project& project, const void*)
{
    const ProjectProperty record = project.GetProperty();
    if (record.windowsParam.propertyList_isTransform3D == view3D_ && record.projectProfile == profile_)
        return;
    view3D_ = record.windowsParam.propertyList_isTransform3D;
    profile_ = record.projectProfile;
    RebuildRows();
}

namespace {

// The rows under a collapsed row are rebuilt too, though they do not count for the stripes:
// kept with the cells of the old view or profile, they would stand out of line with the header
// once their row is expanded.
void RebuildRowTree(IWindow* container, uint32_t& counter, bool shown)
{
    for (uint32_t i = 0; container && i < container->ChildCount(); ++i) {
        TimelineWindow::PropertyListRow* row = WindowCast<TimelineWindow::PropertyListRow>(container->ChildAt(i));
        if (!row)
            continue;
        row->Build(counter & 1);
        if (shown)
            ++counter;
        RebuildRowTree(row->GetContent(), counter, shown && row->IsExpanded());
    }
}

void ArrangeRowTree(IWindow* container, uint32_t& counter)
{
    for (uint32_t i = 0; container && i < container->ChildCount(); ++i) {
        TimelineWindow::PropertyListRow* row = WindowCast<TimelineWindow::PropertyListRow>(container->ChildAt(i));
        if (!row)
            continue;
        if (!row->HasStyle(Style::kVisible))
            row->SetVisible(true);
        row->ColourCells(counter & 1);
        ++counter;
        // A collapsed row's content is hidden with it.
        if (row->IsExpanded())
            ArrangeRowTree(row->GetContent(), counter);
    }
}

} // namespace

void TimelineWindow::PropertyList::RebuildRows()
{
    const WindowPtr hold(this);
    uint32_t counter = 0;
    RebuildRowTree(GetContent(), counter, true);
}

void TimelineWindow::PropertyList::ArrangeRows()
{
    uint32_t counter = 0;
    ArrangeRowTree(GetContent(), counter);
}

void TimelineWindow::PropertyList::OnLayout()
{
    ArrangeRows();
    Tree::OnLayout();
}

bool TimelineWindow::PropertyList::OnLayerRowExpanded(Tree&, TreeFolder* element)
{
    PropertyListRow* row = element ? FindRow(KeyLayer(element)) : nullptr;
    if (!row)
        return false;
    if (element->IsExpanded())
        row->Expand();
    else
        row->Collapse();
    return false;
}

void TimelineWindow::PropertyList::OnScrolledHorizontally(float offset)
{
    if (PropertyListLabel* label = owner_ ? owner_->GetPropertyListLabel() : nullptr)
        label->SetHorizontalOffset(offset);
}

void TimelineWindow::PropertyList::OnScrolledVertically(float offset)
{
    if (owner_)
        owner_->PassVerticalOffset(this, offset);
}

} // namespace Ostrel::Windows
