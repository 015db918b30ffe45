#include "windows/explorer/_2DFootageProperty.h"

#include "framework/widgets/EditField.h"
#include "framework/widgets/Text.h"
#include "windows/explorer/PropertyPageParts.h"
#include "windows/shell/FixedTexts.h"
#include "windows/shell/Localization.h"

namespace Ostrel::Windows {

using Ostrel::Projects::Project;
using Ostrel::Projects::ProjectProperty;
using Ostrel::Projects::_2DFootage;
using Ostrel::Windows::Controls::CustomCheck;
using Ostrel::Windows::Controls::CustomEditN;
using Ostrel::Windows::Controls::CustomEditNPtr;
using Zorbel::Windows::WindowPtr;
using Zorbel::Windows::Controls::Area;
using Zorbel::Windows::Controls::Button;
using Zorbel::Windows::Controls::Div;
using Zorbel::Windows::Controls::Edit;
using namespace PropertyPages;
namespace Style = Zorbel::Windows::Style;
namespace Unit = Zorbel::Windows::Unit;

using Page = ExplorerWindow::FootageProperty::_2DFootageProperty;
using ReducerProperty = Ostrel::Projects::_2DFootageProperty::ReducerProperty;

namespace {

constexpr uint32_t kAppend = 0xFFFFFFFFu;

constexpr int32_t kTextBasic = 12;
constexpr int32_t kTextDepthMap = 19;
constexpr int32_t kTextScreenSize = 37;
constexpr int32_t kTextFov = 38;
constexpr int32_t kTextBanishingPoint = 41;
constexpr int32_t kTextPosition = 43;
constexpr int32_t kTextImage = 89;
constexpr int32_t kTextUnprojection = 91;
constexpr int32_t kTextAnchorPoint = 92;
constexpr int32_t kTextResolution = 98;
constexpr int32_t kTextResolutionPow = 99;
constexpr int32_t kTextOffset = 101;
constexpr int32_t kTextReducer = 124;
constexpr int32_t kTextEnable = 125;
constexpr int32_t kTextPriority = 126;
constexpr int32_t kTextTextureScale = 129;

constexpr uint32_t kFloatCommit = Edit::kFloat | Edit::kRevertible;
constexpr uint32_t kIntegerCommit = Edit::kInteger | Edit::kRevertible;

void Append(Zorbel::Windows::IWindow* parent, const WindowPtr& child)
{
    if (parent && child)
        parent->GetClientWindow()->InsertChild(kAppend, child);
}

// A labelled row of number fields; changedColour: drawn in the changed colour while a field
// differs from its default.
CustomEditNPtr MakeNumberRow(uint32_t fields, uint32_t editFlags, int32_t text, uint32_t width, bool changedColour)
{
    CustomEditNPtr row = Qel::MakeCounted<CustomEditN>(fields, CustomEditN::kLabel, editFlags);
    if (!row)
        return row;
    SetLabel(row->label.Get(), text, width);
    if (changedColour)
        for (const auto& field : row->fields)
            SetChangedColour(field);
    return row;
}

CustomEditNPtr MakeCameraRow(uint32_t fields, uint32_t editFlags, int32_t text)
{
    CustomEditNPtr row = MakeNumberRow(fields, editFlags, text, Page::kLabelWidth, true);
    if (row && (editFlags & Edit::kFloat))
        row->SetDecimals(Page::kDecimals);
    return row;
}

Controls::CustomCheckPtr MakeCheck(int32_t text)
{
    Controls::CustomCheckPtr row = Qel::MakeCounted<CustomCheck>();
    if (row)
        SetLabel(row->label.Get(), text, 0);
    return row;
}

void SetChecked(const Controls::CustomCheckPtr& row, bool on)
{
    if (row && row->check)
        row->check->SetChecked(on);
}

} // namespace

Page::_2DFootageProperty(const Qel::IntrusivePtr<_2DFootage>& shown) : Div(2u), footage(shown)
{
    SetSizeSpec(0, {Unit::kShare, 1.0f});
    SetSizeSpec(1, {Unit::kShare, 1.0f});
    if (!footage)
        return;
    footage->PropertyChanged.Connect(this, &Page::OnFootageChanged);
    if (const auto image = footage->GetDrawImage())
        image->FileNameChanged.Connect(this, &Page::OnDrawImageChanged);
    Build();
    project = footage->GetOwner();
    if (project)
        project->PropertyChanged.Connect(this, &Page::OnProjectChanged);
    if (const auto reducer = footage->GetReducer())
        reducer->PropertyChanged.Connect(this, &Page::OnReducerChanged);
    RefreshProjectGroups();
    RefreshCamera();
    RefreshImageFile();
    RefreshReducer();
    ApplyUnprojectionRule();
}

Page::~_2DFootageProperty()
{
    Unsubscribe();
    // The controls may outlive the page in the toolkit's hands: they must not call back into it.
    if (imagePick)
        imagePick->pushEvent.DisconnectObject(this);
    for (const AreaPtr& group : {unprojectionGroup, reducerGroup})
        if (group)
            group->expandEvent.DisconnectObject(this);
    for (const CustomEditNPtr& row :
         {screenSize, fov, banishingPoint, anchorPoint, position, textureScale, reducerResolution, reducerOffset})
        if (row)
            row->OnChanged.DisconnectObject(this);
    for (const Controls::CustomCheckPtr& row : {reducerEnable, reducerPriority, reducerResolutionPow})
        if (row)
            row->OnChanged.DisconnectObject(this);
    reducerOffset.Reset();
    reducerResolutionPow.Reset();
    reducerResolution.Reset();
    textureScale.Reset();
    reducerPriority.Reset();
    reducerEnable.Reset();
    reducerGroup.Reset();
    position.Reset();
    anchorPoint.Reset();
    banishingPoint.Reset();
    fov.Reset();
    screenSize.Reset();
    unprojectionGroup.Reset();
    imagePick.Reset();
    imageFile.Reset();
    imageGroup.Reset();
    project.Reset();
    footage.Reset();
}

void Page::Unsubscribe()
{
    if (project)
        project->PropertyChanged.DisconnectObject(this);
    if (!footage)
        return;
    footage->PropertyChanged.DisconnectObject(this);
    if (const auto image = footage->GetDrawImage())
        image->FileNameChanged.DisconnectObject(this);
    if (const auto reducer = footage->GetReducer())
        reducer->PropertyChanged.DisconnectObject(this);
}

void Page::Build()
{
    imageGroup = MakeGroup(kTextImage, false);
    if (imageGroup) {
        imageFile = Qel::MakeCounted<Edit>(Edit::kReadOnly);
        if (imageFile) {
            imageFile->SetSizeSpec(0, {Unit::kFill, 0.0f});
            imageFile->SetSizeSpec(1, {Unit::kLines, 1.0f});
            Append(imageGroup.Get(), imageFile);
        }
        imagePick = MakeSmallButton(Localization::kPickButtonCaption, kPickColour);
        if (imagePick) {
            imagePick->pushEvent.Connect(this, &Page::OnImagePick);
            Append(imageGroup.Get(), imagePick);
        }
        Append(this, imageGroup);
    }

    unprojectionGroup = MakeGroup(kTextUnprojection, true);
    if (unprojectionGroup) {
        unprojectionGroup->expandEvent.Connect(this, &Page::OnGroupToggled);
        screenSize = MakeCameraRow(2, kIntegerCommit, kTextScreenSize);
        fov = MakeCameraRow(1, kFloatCommit, kTextFov);
        banishingPoint = MakeCameraRow(2, kFloatCommit, kTextBanishingPoint);
        anchorPoint = MakeCameraRow(2, kFloatCommit, kTextAnchorPoint);
        position = MakeCameraRow(2, kFloatCommit, kTextPosition);
        const std::pair<CustomEditNPtr*, bool (Page::*)(CustomEditN&)> rows[] = {
            {&screenSize, &Page::OnScreenSizeChanged},       {&fov, &Page::OnFovChanged},
            {&banishingPoint, &Page::OnBanishingPointChanged}, {&anchorPoint, &Page::OnAnchorPointChanged},
            {&position, &Page::OnPositionChanged},
        };
        for (const auto& [row, handler] : rows)
            if (*row) {
                (*row)->OnChanged.Connect(this, handler);
                Append(unprojectionGroup.Get(), *row);
            }
        Append(this, unprojectionGroup);
    }

    reducerGroup = MakeGroup(kTextReducer, true);
    if (reducerGroup) {
        reducerGroup->expandEvent.Connect(this, &Page::OnGroupToggled);
        if (AreaPtr basic = MakeGroup(kTextBasic, false)) {
            reducerEnable = MakeCheck(kTextEnable);
            if (reducerEnable) {
                reducerEnable->OnChanged.Connect(this, &Page::OnReducerEnableChanged);
                Append(basic.Get(), reducerEnable);
            }
            reducerPriority = MakeCheck(kTextPriority);
            if (reducerPriority) {
                reducerPriority->OnChanged.Connect(this, &Page::OnReducerPriorityChanged);
                Append(basic.Get(), reducerPriority);
            }
            textureScale = MakeNumberRow(1, kFloatCommit, kTextTextureScale, 0, true);
            if (textureScale) {
                textureScale->SetDecimals(kTextureScaleDecimals);
                textureScale->SetRange(kMinTextureScale, kMaxTextureScale);
                textureScale->SetDefaultValue(0, kDefaultTextureScale);
                textureScale->OnChanged.Connect(this, &Page::OnTextureScaleChanged);
                Append(basic.Get(), textureScale);
            }
            Append(reducerGroup.Get(), basic);
        }
        if (AreaPtr depthMap = MakeGroup(kTextDepthMap, false)) {
            reducerResolution = MakeNumberRow(1, kIntegerCommit, kTextResolution, 0, false);
            if (reducerResolution) {
                reducerResolution->SetRange(kMinReducerResolution, kMaxReducerResolution);
                reducerResolution->OnChanged.Connect(this, &Page::OnReducerResolutionChanged);
                Append(depthMap.Get(), reducerResolution);
            }
            reducerResolutionPow = MakeCheck(kTextResolutionPow);
            if (reducerResolutionPow) {
                reducerResolutionPow->OnChanged.Connect(this, &Page::OnReducerResolutionPowChanged);
                Append(depthMap.Get(), reducerResolutionPow);
            }
            reducerOffset = MakeNumberRow(2, kIntegerCommit, kTextOffset, 0, false);
            if (reducerOffset) {
                reducerOffset->OnChanged.Connect(this, &Page::OnReducerOffsetChanged);
                Append(depthMap.Get(), reducerOffset);
            }
            Append(reducerGroup.Get(), depthMap);
        }
        Append(this, reducerGroup);
    }
}

// ---------------------------------------------------------------------------------------------
// Refreshes
// ---------------------------------------------------------------------------------------------

bool Page::HasImage() const
{
    if (!footage)
        return false;
    const auto image = footage->GetDrawImage();
    return image && image->GetImage();
}

Qel::Vector2<double> Page::ImageSize() const
{
    const auto image = footage ? footage->GetDrawImage() : nullptr;
    if (!image)
        return {0.0, 0.0};
    const _2DFootage::DrawImage::Size size = image->GetImageSize();
    return {double(size.width), double(size.height)};
}

void Page::ApplyUnprojectionRule()
{
    if (unprojectionGroup)
        unprojectionGroup->SetDisabled(!HasImage());
}

void Page::RefreshProjectGroups()
{
    if (!project)
        return;
    const ProjectProperty::WindowsParam w = project->GetProperty().windowsParam;
    if (unprojectionGroup)
        unprojectionGroup->SetExpanded(w._2DFootage_isShowUnProjectionArea, true);
    if (reducerGroup)
        reducerGroup->SetExpanded(w._2DFootage_isShowReducerArea, true);
}

void Page::RefreshCamera()
{
    if (!footage || !project)
        return;
    const UnProjectionParam u = footage->GetProperty();
    const ProjectProperty::ProjectionParam p = project->GetProperty().projectionParam;
    const Qel::Vector2<double> image = ImageSize();
    const double sw = u.screenSize.x, sh = u.screenSize.y;
    const double pw = p.screenSize.x, ph = p.screenSize.y;
    if (screenSize) {
        const uint32_t sides[2] = {u.screenSize.x, u.screenSize.y};
        screenSize->SetInts(sides);
        screenSize->SetDefaultInts(p.screenSize.x, p.screenSize.y);
    }
    if (fov) {
        fov->SetValues3(u.fov, 0.0, 0.0);
        fov->SetDefaultValue(0, p.fov);
    }
    if (banishingPoint) {
        banishingPoint->SetValues3(u.banishingPoint.x + sw * 0.5, u.banishingPoint.y + sh * 0.5, 0.0);
        banishingPoint->SetDefaultValues3(u.banishingPoint.x + pw * 0.5, u.banishingPoint.y + ph * 0.5, 0.0);
    }
    if (anchorPoint) {
        const double x = u.anchorPoint.x + image.x * 0.5, y = u.anchorPoint.y + image.y * 0.5;
        anchorPoint->SetValues3(x, y, 0.0);
        anchorPoint->SetDefaultValues3(x, y, 0.0);
    }
    if (position) {
        position->SetValues3(u.position.x + sw * 0.5, u.position.y + sh * 0.5, 0.0);
        position->SetDefaultValues3(u.position.x + pw * 0.5, u.position.y + ph * 0.5, 0.0);
    }
}

void Page::RefreshImageFile()
{
    const auto image = footage ? footage->GetDrawImage() : nullptr;
    if (image)
        ShowText(imageFile, image->GetFileName().AsConstString());
}

void Page::RefreshReducer()
{
    const auto reducer = footage ? footage->GetReducer() : nullptr;
    if (!reducer)
        return;
    const ReducerProperty r = reducer->GetProperty();
    SetChecked(reducerEnable, r.isEnable);
    SetChecked(reducerPriority, r.isPriorityOriginalPrimitive);
    if (textureScale)
        textureScale->SetValues3(r.textureScale, 0.0, 0.0);
    if (reducerResolution && !reducerResolution->fields.IsEmpty()) {
        if (reducerResolution->fields[0])
            reducerResolution->fields[0]->SetPow2Mode(r.isResolutionPow);
        reducerResolution->SetValues3(double(r.resolution), 0.0, 0.0);
    }
    SetChecked(reducerResolutionPow, r.isResolutionPow);
    if (reducerOffset)
        reducerOffset->SetValues3(double(r.offset.x), double(r.offset.y), 0.0);
}

// ---------------------------------------------------------------------------------------------
// Model notices
// ---------------------------------------------------------------------------------------------

void Page::OnProjectChanged(Project&, const void* sender)
{
    if (sender != this)
        RefreshProjectGroups();
}

void Page::OnFootageChanged(_2DFootage&, const void* sender)
{
    if (sender != this)
        RefreshCamera();
}

void Page::OnDrawImageChanged(_2DFootage::DrawImage&, const void* sender)
{
    RefreshCamera();
    if (sender == this)
        return;
    RefreshImageFile();
    ApplyUnprojectionRule();
}

void Page::OnReducerChanged(_2DFootage::Reducer&, const void* sender)
{
    if (sender != this)
        RefreshReducer();
}

// ---------------------------------------------------------------------------------------------
// Camera edits
// ---------------------------------------------------------------------------------------------

void Page::MergeShowAndApply(UnProjectionParam& record)
{
    if (!project)
        return;
    const ProjectProperty projectRecord = project->GetProperty();
    record.MergeProjection(projectRecord);
    const ProjectProperty::ProjectionParam& p = projectRecord.projectionParam;
    const Qel::Vector2<double> image = ImageSize();
    const double pw = p.screenSize.x, ph = p.screenSize.y;
    const double sw = record.screenSize.x, sh = record.screenSize.y;
    if (screenSize) {
        const uint32_t sides[2] = {record.screenSize.x, record.screenSize.y};
        screenSize->SetInts(sides);
        screenSize->SetDefaultInts(p.screenSize.x, p.screenSize.y);
    }
    if (fov) {
        fov->SetValues3(record.fov, 0.0, 0.0);
        fov->SetDefaultValue(0, p.fov);
    }
    // The points are shown from the corner of the screen the footage is projected with, as the
    // refresh shows them and as an edit reads them back: shown from the project's screen while the
    // footage keeps a screen of its own, a point would move when the user types into its other field.
    if (banishingPoint) {
        banishingPoint->SetValues3(record.banishingPoint.x + sw * 0.5, record.banishingPoint.y + sh * 0.5, 0.0);
        banishingPoint->SetDefaultValues3(record.banishingPoint.x + pw * 0.5, record.banishingPoint.y + ph * 0.5, 0.0);
    }
    if (anchorPoint) {
        const double x = record.anchorPoint.x + image.x * 0.5, y = record.anchorPoint.y + image.y * 0.5;
        anchorPoint->SetValues3(x, y, 0.0);
        anchorPoint->SetDefaultValues3(x, y, 0.0);
    }
    if (position) {
        position->SetValues3(record.position.x + sw * 0.5, record.position.y + sh * 0.5, 0.0);
        position->SetDefaultValues3(record.position.x + pw * 0.5, record.position.y + ph * 0.5, 0.0);
    }
    footage->SetProperty(record, this, false);
}

bool Page::OnScreenSizeChanged(CustomEditN& row)
{
    if (!footage || !project)
        return false;
    UnProjectionParam record = footage->GetProperty();
    const bool lock = row.IsAnyFieldChanged();
    if (lock) {
        const int32_t w = IntValueOf(row.fields[0]), h = IntValueOf(row.fields[1]);
        if (!IsUsableScreenSide(w) || !IsUsableScreenSide(h)) {
            RefreshCamera();
            return false;
        }
        record.screenSize = {uint32_t(w), uint32_t(h)};
    }
    record.isEnableScreenSize = lock;
    MergeShowAndApply(record);
    return false;
}

bool Page::OnFovChanged(CustomEditN& row)
{
    if (!footage || !project)
        return false;
    UnProjectionParam record = footage->GetProperty();
    const bool lock = row.IsAnyFieldChanged();
    if (lock) {
        const double typed = row.GetValue(0);
        if (!IsUsableFov(typed)) {
            RefreshCamera();
            return false;
        }
        record.fov = typed;
    }
    record.isEnableFov = lock;
    MergeShowAndApply(record);
    return false;
}

bool Page::OnBanishingPointChanged(CustomEditN& row)
{
    if (!footage || !project)
        return false;
    UnProjectionParam record = footage->GetProperty();
    const bool lock = row.IsAnyFieldChanged();
    if (lock)
        record.banishingPoint = {row.GetValue(0) - record.screenSize.x * 0.5, row.GetValue(1) - record.screenSize.y * 0.5};
    record.isEnableBanishingPoint = lock;
    MergeShowAndApply(record);
    return false;
}

bool Page::OnAnchorPointChanged(CustomEditN& row)
{
    if (!footage || !project)
        return false;
    UnProjectionParam record = footage->GetProperty();
    const bool lock = row.IsAnyFieldChanged();
    if (lock) {
        const Qel::Vector2<double> image = ImageSize();
        record.anchorPoint = {row.GetValue(0) - image.x * 0.5, row.GetValue(1) - image.y * 0.5};
    }
    record.isEnableAnchorPoint = lock;
    MergeShowAndApply(record);
    return false;
}

bool Page::OnPositionChanged(CustomEditN& row)
{
    if (!footage || !project)
        return false;
    UnProjectionParam record = footage->GetProperty();
    const bool lock = row.IsAnyFieldChanged();
    if (lock)
        record.position = {row.GetValue(0) - record.screenSize.x * 0.5, row.GetValue(1) - record.screenSize.y * 0.5};
    record.isEnablePosition = lock;
    MergeShowAndApply(record);
    return false;
}

// ---------------------------------------------------------------------------------------------
// Picture, reducer and groups
// ---------------------------------------------------------------------------------------------

bool Page::OnImagePick(Button&)
{
    Zorbel::FileDialogParam request = MakeImageRequest();
    request.resultCallbacks.Add(
        Qel::PMemFnCallback<Page, void, Zorbel::FileDialogParam&, const Zorbel::FileDialogParam::PathText&>(
            this, &Page::OnImageFileChosen));
    Zorbel::RequestOpenDialog(request);
    return false;
}

void Page::OnImageFileChosen(Zorbel::FileDialogParam&, const Zorbel::FileDialogParam::PathText& path)
{
    // The request kept the page alive, not its place: a page that has left the window tree (its
    // footage erased, the panel closed, the windows rebuilt for a loaded project) answers nothing.
    if (!GetRoot())
        return;
    ShowText(imageFile, path);
    if (const auto image = footage ? footage->GetDrawImage() : nullptr)
        image->SetFileName(path, this);
    ApplyUnprojectionRule();
}

template <typename Edit>
void Page::ChangeReducer(Edit&& edit)
{
    const auto reducer = footage ? footage->GetReducer() : nullptr;
    if (!reducer)
        return;
    ReducerProperty record = reducer->GetProperty();
    edit(record);
    reducer->SetProperty(record, this);
}

bool Page::OnReducerEnableChanged(CustomCheck&, bool on)
{
    ChangeReducer([on](ReducerProperty& r) { r.isEnable = on; });
    return false;
}

bool Page::OnReducerPriorityChanged(CustomCheck&, bool on)
{
    ChangeReducer([on](ReducerProperty& r) { r.isPriorityOriginalPrimitive = on; });
    return false;
}

bool Page::OnTextureScaleChanged(CustomEditN& row)
{
    const double scale = row.fields.IsEmpty() ? 0.0 : row.GetValue(0);
    ChangeReducer([scale](ReducerProperty& r) { r.textureScale = scale; });
    return false;
}

bool Page::OnReducerResolutionChanged(CustomEditN& row)
{
    const int32_t value = row.fields.IsEmpty() ? 0 : IntValueOf(row.fields[0]);
    ChangeReducer([value](ReducerProperty& r) { r.resolution = uint32_t(value); });
    return false;
}

bool Page::OnReducerResolutionPowChanged(CustomCheck&, bool on)
{
    if (!footage || !footage->GetReducer())
        return false;
    uint32_t resolution = 0;
    ChangeReducer([on, &resolution](ReducerProperty& r) {
        r.isResolutionPow = on;
        if (on)
            r = r.WithResolutionPow();
        resolution = r.resolution;
    });
    if (reducerResolution && !reducerResolution->fields.IsEmpty() && reducerResolution->fields[0]) {
        reducerResolution->fields[0]->SetPow2Mode(on);
        if (on)
            reducerResolution->SetValues3(double(resolution), 0.0, 0.0);
    }
    return false;
}

bool Page::OnReducerOffsetChanged(CustomEditN& row)
{
    const int32_t x = row.fields.Count() > 0 ? IntValueOf(row.fields[0]) : 0;
    const int32_t y = row.fields.Count() > 1 ? IntValueOf(row.fields[1]) : 0;
    ChangeReducer([x, y](ReducerProperty& r) { r.offset = {x, y}; });
    return false;
}

bool Page::OnGroupToggled(Area& group, bool shown)
{
    if (!project)
        return false;
    ProjectProperty record = project->GetProperty();
    if (&group == unprojectionGroup.Get())
        record.windowsParam._2DFootage_isShowUnProjectionArea = shown;
    else if (&group == reducerGroup.Get())
        record.windowsParam._2DFootage_isShowReducerArea = shown;
    else
        return false;
    project->SetProperty(record, this);
    return false;
}

} // namespace Ostrel::Windows
