#include "windows/timeline/PropertyListLabel.h"

#include "framework/widgets/Mark.h"
#include "framework/widgets/RootWindow.h"
#include "framework/widgets/Text.h"
#include "windows/shell/FixedTexts.h"
#include "windows/shell/Localization.h"

namespace Ostrel::Windows {

using Ostrel::Projects::Project;
using Ostrel::Projects::ProjectProperty;
using Zorbel::Windows::BindKey;
using Zorbel::Windows::IWindow;
using Zorbel::Windows::LayoutSpec;
using Zorbel::Windows::TypeTag;
using Zorbel::Windows::WindowPtr;
using Zorbel::Windows::Controls::Div;
using Zorbel::Windows::Controls::List;
using Zorbel::Windows::Controls::ListRow;
using Zorbel::Windows::Controls::PopupList;
using Zorbel::Windows::Controls::PopupListPtr;
namespace P = Ostrel::Projects;
namespace State = Zorbel::Windows::State;
namespace Style = Zorbel::Windows::Style;
namespace Unit = Zorbel::Windows::Unit;

namespace {

constexpr uint32_t kAppend = 0xFFFFFFFFu;
// The "Visible" column's symbol: the eye glyph, large, turned as the skin draws it.
constexpr uint32_t kEyeSymbol = 8, kEyeSize = 1, kEyeTurns = 3;

struct ColumnEntry {
    LayoutSpec width2D, width3D;
    uint8_t red, green, blue;
};

// Widths in text lines (a check column one line and the gap); colours opaque.
const ColumnEntry& Column(uint32_t column)
{
    static const ColumnEntry table[P::kPropertyListColumnCount] = {
        {{Unit::kTextLinesWithGap, 1}, {Unit::kTextLinesWithGap, 1}, 255, 255, 255}, // Visible
        {{Unit::kTextLinesWithGap, 1}, {Unit::kTextLinesWithGap, 1}, 255, 255, 255}, // 3D
        {{Unit::kTextLines, 9}, {Unit::kTextLines, 9}, 255, 255, 255},               // Symbol
        {{Unit::kTextLines, 6}, {Unit::kTextLines, 9}, 96, 96, 96},                  // AnchorPoint
        {{Unit::kTextLines, 6}, {Unit::kTextLines, 9}, 96, 48, 48},                  // Position
        {{Unit::kTextLines, 3}, {Unit::kTextLines, 9}, 48, 96, 48},                  // Orientation
        {{Unit::kTextLines, 3}, {Unit::kTextLines, 9}, 48, 48, 96},                  // Rotation
        {{Unit::kTextLines, 6}, {Unit::kTextLines, 9}, 96, 96, 48},                  // Scale
        {{Unit::kTextLines, 4}, {Unit::kTextLines, 4}, 96, 48, 96},                  // Opacity
    };
    return table[column];
}

} // namespace

LayoutSpec GetPropertyColumnWidth(uint32_t column, bool transform3D)
{
    if (column >= P::kPropertyListColumnCount)
        return {Unit::kFill, 0.0f};
    return transform3D ? Column(column).width3D : Column(column).width2D;
}

uint32_t GetPropertyColumnColor(uint32_t column, bool dim)
{
    if (column >= P::kPropertyListColumnCount)
        return 0;
    const ColumnEntry& c = Column(column);
    const uint32_t shift = dim && column != P::kColumn3D ? 1 : 0;
    return 0xFF000000u | uint32_t(c.red >> shift) << 16 | uint32_t(c.green >> shift) << 8 | uint32_t(c.blue >> shift);
}

bool IsPropertyColumnShown(uint32_t column, uint32_t profile, bool transform3D)
{
    if (column >= P::kPropertyListColumnCount)
        return false;
    if (column == P::kColumnOrientation && !transform3D)
        return false;
    return profile == P::kProjectProfileNormal || column == P::kColumnVisible || column == P::kColumnSymbol ||
           column == P::kColumnOpacity;
}

const TypeTag TimelineWindow::PropertyListLabel::kTypeTag = {&Div::kTypeTag};

TimelineWindow::PropertyListLabel::PropertyListLabel(TimelineWindow* owner, const Qel::IntrusivePtr<Project>& project)
    : Div(0u), owner_(owner)
{
    SetSizeSpec(0, {Unit::kFill, 0.0f});
    SetSizeSpec(1, {Unit::kFit, 0.0f});
    SetLookFlags(kBackground | kFrame);
    SetStyleBits(Style::kDrawsItself | Style::kRowBreak | Style::kFocusable, true);
    // A target of its own, so that the right button reaches the header between its cells.
    SetStateBits(State::kReceivesPointer, true);
    headerRow_ = Qel::MakeCounted<Div>(0u);
    if (headerRow_) {
        headerRow_->SetSpacing(0, 0.0f);
        headerRow_->SetSpacing(1, 0.0f);
        headerRow_->SetSizeSpec(0, {Unit::kFit, 0.0f});
        headerRow_->SetSizeSpec(1, {Unit::kFit, 0.0f});
        // The header itself takes the presses over its cells.
        headerRow_->SetStateBits(State::kReceivesPointer, false);
        InsertChild(kAppend, WindowPtr(headerRow_.Get()));
        PlaceHeaderRow();
    }
    SetProject(project);
    BuildColumns();
}

TimelineWindow::PropertyListLabel::~PropertyListLabel()
{
    if (popup_)
        popup_->Close();
    popup_.Reset();
    if (project_)
        project_->PropertyChanged.DisconnectObject(this);
    project_.Reset();
    headerRow_.Reset();
}

const TypeTag* TimelineWindow::PropertyListLabel::GetTypeId() const { return &kTypeTag; }

bool TimelineWindow::PropertyListLabel::IsKindOf(const TypeTag* tag) const
{
    return tag == &kTypeTag || Div::IsKindOf(tag);
}

void TimelineWindow::PropertyListLabel::SetProject(const Qel::IntrusivePtr<Project>& project)
{
    if (project_)
        project_->PropertyChanged.DisconnectObject(this);
    project_ = project;
    if (project_)
        project_->PropertyChanged.Connect(this, &PropertyListLabel::OnProjectPropertyChanged);
}

void TimelineWindow::PropertyListLabel::BuildColumns()
{
    if (project_) {
        const ProjectProperty record = project_->GetProperty();
        shownTransform3D_ = record.windowsParam.propertyList_isTransform3D;
        shownProfile_ = record.projectProfile;
    }
    if (!headerRow_)
        return;
    ++buildCount_;
    headerRow_->RemoveAllChildren(0);
    for (uint32_t column = 0; column < P::kPropertyListColumnCount; ++column) {
        if (!IsPropertyColumnShown(column, shownProfile_, shownTransform3D_))
            continue;
        const Qel::IntrusivePtr<Div, Qel::Threading::UnsafePolicy> cell = Qel::MakeCounted<Div>(0u);
        if (!cell)
            return;
        WindowPtr content;
        if (column == P::kColumnVisible)
            content = WindowPtr(Qel::MakeCounted<Zorbel::Windows::Controls::Mark>(kEyeSymbol, kEyeSize, kEyeTurns).Get());
        else
            content = WindowPtr(Qel::MakeCounted<Zorbel::Windows::Controls::Text>(
                                    Ostrel::Localization::GetLayerPropertyText(P::PropertyListColumn(column))
                                        .AsConstString())
                                    .Get());
        if (content)
            cell->InsertChild(kAppend, content);
        cell->SetSizeSpec(0, GetPropertyColumnWidth(column, shownTransform3D_));
        cell->SetLookFlags(kBackground | kFrame);
        cell->SetStyleBits(Style::kDrawsItself | Style::kFocusable, true);
        cell->SetStateBits(State::kReceivesPointer, false);
        headerRow_->InsertChild(kAppend, WindowPtr(cell.Get()));
    }
}

void TimelineWindow::PropertyListLabel::OnProjectPropertyChanged(Project& project, const void*)
{
    // Only the view and the profile decide the cells: other settings leave them alone.
    const ProjectProperty record = project.GetProperty();
    if (record.windowsParam.propertyList_isTransform3D == shownTransform3D_ && record.projectProfile == shownProfile_)
        return;
    BuildColumns();
}

void TimelineWindow::PropertyListLabel::SetHorizontalOffset(float offset)
{
    horizontalOffset_ = offset;
    PlaceHeaderRow();
}

void TimelineWindow::PropertyListLabel::PlaceHeaderRow()
{
    if (!headerRow_)
        return;
    const LayoutSpec place{Unit::kFromContentStart, -horizontalOffset_};
    const LayoutSpec now = headerRow_->GetPositionSpec(0);
    if (now.unit != place.unit || now.value != place.value)
        headerRow_->SetPositionSpec(0, place);
}

void TimelineWindow::PropertyListLabel::OnLayout()
{
    PlaceHeaderRow();
    Div::OnLayout();
}

void TimelineWindow::PropertyListLabel::OnButtonPressed(uint32_t button)
{
    Div::OnButtonPressed(button);
    if (button == 1)
        ShowTransformPopup();
}

PopupListPtr TimelineWindow::PropertyListLabel::ShowTransformPopup()
{
    if (popup_)
        popup_->Close();
    popup_ = Qel::MakeCounted<PopupList>(0u);
    if (!popup_)
        return popup_;
    // The same word in both languages: it is not one of the looked-up texts.
    popup_->AddSubmenu(BuildTransformMenu(), Ostrel::Localization::kTransformMenuItem);
    if (Zorbel::Windows::RootWindow* root = GetRoot())
        IWindow::SetPosition(popup_.Get(), root->pointer);
    InsertChild(kAppend, WindowPtr(popup_.Get()));
    return popup_;
}

PopupListPtr TimelineWindow::PropertyListLabel::BuildTransformMenu()
{
    PopupListPtr menu = Qel::MakeCounted<PopupList>(0u);
    if (!menu)
        return menu;
    menu->AddRow(Ostrel::Localization::kTransform2DItem, BindKey(kTransform2D));
    menu->AddRow(Ostrel::Localization::kTransform3DItem, BindKey(kTransform3D));
    menu->k11.Connect(this, &PropertyListLabel::OnTransformItem);
    return menu;
}

bool TimelineWindow::PropertyListLabel::OnTransformItem(List& submenu, ListRow* item)
{
    const WindowPtr hold(this);
    const WindowPtr holdMenu(&submenu);
    const Zorbel::Windows::Controls::ListCell* cell = item ? item->GetCell(0) : nullptr;
    const uint32_t key = cell ? cell->bindKey.key : 0;
    if (project_ && (key == kTransform2D || key == kTransform3D)) {
        // A step of its own even when the view already is the chosen one.
        ProjectProperty record = project_->GetProperty();
        record.windowsParam.propertyList_isTransform3D = key == kTransform3D;
        const Qel::IntrusivePtr<Project> project = project_;
        project->SetProperty(record, this);
    }
    submenu.Close();
    if (popup_)
        popup_->Close();
    return false;
}

} // namespace Ostrel::Windows
