#include "windows/explorer/_2DFootageLayerProperty.h"

#include "framework/widgets/EditField.h"
#include "framework/widgets/Text.h"
#include "windows/explorer/PropertyPageParts.h"
#include "windows/shell/FixedTexts.h"
#include "windows/shell/Localization.h"

namespace Ostrel::Windows {

using Ostrel::Projects::Project;
using Ostrel::Projects::ProjectProperty;
using Ostrel::Projects::UnProjectionPlane;
using Ostrel::Projects::_2DFootage;
using Ostrel::Windows::Controls::CustomCheck;
using Ostrel::Windows::Controls::CustomCombo;
using Ostrel::Windows::Controls::CustomEdit;
using Ostrel::Windows::Controls::CustomEdit2;
using Ostrel::Windows::Controls::CustomEdit3;
using Zorbel::Windows::WindowPtr;
using Zorbel::Windows::Controls::Area;
using Zorbel::Windows::Controls::Button;
using Zorbel::Windows::Controls::ButtonPtr;
using Zorbel::Windows::Controls::Div;
using Zorbel::Windows::Controls::Edit;
using namespace PropertyPages;
namespace Style = Zorbel::Windows::Style;
namespace Unit = Zorbel::Windows::Unit;

using Page = ExplorerWindow::FootageProperty::_2DFootageLayerProperty;

namespace {

constexpr uint32_t kAppend = 0xFFFFFFFFu;

constexpr int32_t kTextBasic = 12;
constexpr int32_t kTextDepthMap = 19;
constexpr int32_t kTextUnprojectionPlane = 20;
constexpr int32_t kTextMask = 90;
constexpr int32_t kTextTranslation = 95;
constexpr int32_t kTextRotation = 96;
constexpr int32_t kTextFacingFront = 97;
constexpr int32_t kTextResolution = 98;
constexpr int32_t kTextResolutionPow = 99;
constexpr int32_t kTextInterpolation = 100;
constexpr int32_t kTextOffset = 101;
constexpr int32_t kTextDepthType = 117;
constexpr int32_t kTextAdjustAnchor = 118;
constexpr int32_t kTextReturnToDefault = 119;

constexpr uint32_t kFloatCommit = Edit::kFloat | Edit::kRevertible;
constexpr uint32_t kIntegerCommit = Edit::kInteger | Edit::kRevertible;
constexpr uint32_t kDepthTypeCount = 2;
constexpr uint32_t kInterpolationCount = 2;

void Append(Zorbel::Windows::IWindow* parent, const WindowPtr& child)
{
    if (parent && child)
        parent->GetClientWindow()->InsertChild(kAppend, child);
}

// A row of a group: its children side by side, ending its line.
Zorbel::Windows::Controls::DivPtr MakeRow()
{
    Zorbel::Windows::Controls::DivPtr row = Qel::MakeCounted<Div>(0u);
    if (!row)
        return row;
    row->SetStyleBits(Style::kRowBreak, true);
    row->SetSizeSpec(0, {Unit::kFill, 0.0f});
    row->SetSizeSpec(1, {Unit::kFit, 0.0f});
    for (uint32_t side = 0; side < 4; ++side)
        row->SetPadding(side, 0.0f);
    return row;
}

void DisableField(const Zorbel::Windows::Controls::EditPtr& edit, bool disabled)
{
    if (edit)
        edit->SetDisabled(disabled);
}

} // namespace

Page::_2DFootageLayerProperty(const Qel::IntrusivePtr<Layer>& shown) : Div(2u), layer(shown)
{
    SetSizeSpec(0, {Unit::kShare, 1.0f});
    SetSizeSpec(1, {Unit::kShare, 1.0f});
    if (!layer)
        return;
    footage = layer->GetOwner();
    project = layer->GetOwnerOfOwner();
    Build();
    Subscribe();
    RefreshProjectGroups();
    RefreshPlane();
    RefreshDepthMap();
    RefreshMask();
    RefreshLayer();
    ApplyMaskRule();
}

Page::~_2DFootageLayerProperty()
{
    Unsubscribe();
    // The controls may outlive the page in the toolkit's hands: they must not call back into it.
    if (depthType) {
        depthType->OnSelected.DisconnectObject(this);
        depthType.Reset();
    }
    for (ButtonPtr* button : {&maskPick, &maskClear, &returnToDefault}) {
        if (*button)
            (*button)->pushEvent.DisconnectObject(this);
        button->Reset();
    }
    for (ButtonPtr& button : anchorButtons) {
        if (button)
            button->pushEvent.DisconnectObject(this);
        button.Reset();
    }
    for (AreaPtr* group : {&planeGroup, &anchorGroup, &depthMapGroup}) {
        if (*group)
            (*group)->expandEvent.DisconnectObject(this);
    }
    if (translation)
        translation->OnChanged.DisconnectObject(this);
    if (rotation)
        rotation->OnChanged.DisconnectObject(this);
    if (facingFront)
        facingFront->OnChanged.DisconnectObject(this);
    if (resolution)
        resolution->OnChanged.DisconnectObject(this);
    if (resolutionPow)
        resolutionPow->OnChanged.DisconnectObject(this);
    if (interpolation)
        interpolation->OnSelected.DisconnectObject(this);
    if (offset)
        offset->OnChanged.DisconnectObject(this);
    offset.Reset();
    interpolation.Reset();
    resolutionPow.Reset();
    resolution.Reset();
    depthMapGroup.Reset();
    anchorGroup.Reset();
    facingFront.Reset();
    rotation.Reset();
    translation.Reset();
    planeGroup.Reset();
    maskFile.Reset();
    maskGroup.Reset();
    layer.Reset();
    footage.Reset();
    project.Reset();
}

// ---------------------------------------------------------------------------------------------
// Construction
// ---------------------------------------------------------------------------------------------

void Page::Build()
{
    // Basic: the depth type.
    if (AreaPtr basic = MakeGroup(kTextBasic, false)) {
        depthType = Qel::MakeCounted<CustomCombo>();
        if (depthType) {
            SetLabel(depthType->label.Get(), kTextDepthType, kLabelWidth);
            for (uint32_t i = 0; i < kDepthTypeCount && depthType->combo; ++i)
                depthType->combo->AddItem(
                    Localization::GetDepthTypeText(static_cast<Ostrel::Projects::DepthType>(i)).AsConstString(), {});
            depthType->OnSelected.Connect(this, &Page::OnDepthTypeSelected);
            Append(basic.Get(), depthType);
        }
        Append(this, basic);
    }

    // Mask: the file, pick and clear.
    maskGroup = MakeGroup(kTextMask, false);
    if (maskGroup) {
        if (auto row = MakeRow()) {
            maskFile = Qel::MakeCounted<Edit>(Edit::kReadOnly);
            if (maskFile) {
                maskFile->SetSizeSpec(0, {Unit::kFill, 0.0f});
                maskFile->SetSizeSpec(1, {Unit::kLines, 1.0f});
                Append(row.Get(), maskFile);
            }
            maskPick = MakeSmallButton(Localization::kPickButtonCaption, kPickColour);
            maskClear = MakeSmallButton(Localization::kClearButtonCaption, kClearColour);
            if (maskPick) {
                maskPick->pushEvent.Connect(this, &Page::OnMaskPick);
                Append(row.Get(), maskPick);
            }
            if (maskClear) {
                maskClear->pushEvent.Connect(this, &Page::OnMaskClear);
                Append(row.Get(), maskClear);
            }
            Append(maskGroup.Get(), row);
        }
        Append(this, maskGroup);
    }

    // Unprojection plane: anchor pixel and depth, angles, facing front.
    planeGroup = MakeGroup(kTextUnprojectionPlane, true);
    if (planeGroup) {
        planeGroup->expandEvent.Connect(this, &Page::OnGroupToggled);
        translation = Qel::MakeCounted<CustomEdit3>();
        if (translation) {
            SetLabel(translation->label.Get(), kTextTranslation, kLabelWidth);
            for (const auto& edit : translation->edits)
                SetDecimals(edit, kDecimals);
            translation->OnChanged.Connect(this, &Page::OnTranslationChanged);
            Append(planeGroup.Get(), translation);
        }
        rotation = Qel::MakeCounted<CustomEdit2>(kFloatCommit);
        if (rotation) {
            SetLabel(rotation->label.Get(), kTextRotation, kLabelWidth);
            for (const auto& edit : rotation->edits)
                SetDecimals(edit, kDecimals);
            rotation->OnChanged.Connect(this, &Page::OnRotationChanged);
            Append(planeGroup.Get(), rotation);
        }
        facingFront = Qel::MakeCounted<CustomCheck>();
        if (facingFront) {
            SetLabel(facingFront->label.Get(), kTextFacingFront, 0);
            facingFront->OnChanged.Connect(this, &Page::OnFacingFrontChanged);
            Append(planeGroup.Get(), facingFront);
        }
        Append(this, planeGroup);
    }

    // Adjust anchor point: the 3 x 3 grid, then the return to the picture's centre.
    anchorGroup = MakeGroup(kTextAdjustAnchor, true);
    if (anchorGroup) {
        anchorGroup->expandEvent.Connect(this, &Page::OnGroupToggled);
        for (uint32_t k = 0; k < kAnchorButtonCount; ++k) {
            anchorButtons[k] = MakeSmallButton(Localization::kAnchorButtonCaptions[k], kPickColour);
            if (!anchorButtons[k])
                continue;
            if (k % 3 == 2)
                anchorButtons[k]->SetStyleBits(Style::kRowBreak, true);
            anchorButtons[k]->pushEvent.Connect(this, &Page::OnAnchorPushed);
            Append(anchorGroup.Get(), anchorButtons[k]);
        }
        if (auto row = MakeRow()) {
            returnToDefault = MakeSmallButton(Localization::kPickButtonCaption, kClearColour);
            if (returnToDefault) {
                returnToDefault->pushEvent.Connect(this, &Page::OnReturnToDefault);
                Append(row.Get(), returnToDefault);
            }
            Append(row.Get(), Qel::MakeCounted<Zorbel::Windows::Controls::Text>(
                                  Localization::GetUiText(kTextReturnToDefault).AsConstString()));
            Append(anchorGroup.Get(), row);
        }
        Append(this, anchorGroup);
    }

    // Depth map: the lattice's settings.
    depthMapGroup = MakeGroup(kTextDepthMap, true);
    if (depthMapGroup) {
        depthMapGroup->expandEvent.Connect(this, &Page::OnGroupToggled);
        resolution = Qel::MakeCounted<CustomEdit>();
        if (resolution) {
            SetLabel(resolution->label.Get(), kTextResolution, kLabelWidth);
            if (auto* field = resolution->edit ? resolution->edit->GetField() : nullptr) {
                field->integerFilter.minValue = Ostrel::Projects::_2DFootage::DepthMap::kMinResolution;
                field->integerFilter.maxValue = Ostrel::Projects::_2DFootage::DepthMap::kMaxResolution;
            }
            resolution->OnChanged.Connect(this, &Page::OnResolutionChanged);
            Append(depthMapGroup.Get(), resolution);
        }
        resolutionPow = Qel::MakeCounted<CustomCheck>();
        if (resolutionPow) {
            SetLabel(resolutionPow->label.Get(), kTextResolutionPow, 0);
            resolutionPow->OnChanged.Connect(this, &Page::OnResolutionPowChanged);
            Append(depthMapGroup.Get(), resolutionPow);
        }
        interpolation = Qel::MakeCounted<CustomCombo>();
        if (interpolation) {
            SetLabel(interpolation->label.Get(), kTextInterpolation, kLabelWidth);
            for (uint32_t i = 0; i < kInterpolationCount && interpolation->combo; ++i)
                interpolation->combo->AddItem(
                    Localization::GetDepthMapInterpText(static_cast<Ostrel::Projects::DepthMapInterp>(i)).AsConstString(),
                    {});
            interpolation->OnSelected.Connect(this, &Page::OnInterpolationSelected);
            Append(depthMapGroup.Get(), interpolation);
        }
        offset = Qel::MakeCounted<CustomEdit2>(kIntegerCommit);
        if (offset) {
            SetLabel(offset->label.Get(), kTextOffset, kLabelWidth);
            offset->OnChanged.Connect(this, &Page::OnOffsetChanged);
            Append(depthMapGroup.Get(), offset);
        }
        Append(this, depthMapGroup);
    }
}

void Page::Subscribe()
{
    if (project)
        project->PropertyChanged.Connect(this, &Page::OnProjectChanged);
    layer->PropertyChanged.Connect(this, &Page::OnLayerChanged);
    if (const auto plane = layer->GetUnProjectionPlane())
        plane->PropertyChanged.Connect(this, &Page::OnPlaneChanged);
    if (const auto depthMap = layer->GetDepthMap())
        depthMap->PropertyChanged.Connect(this, &Page::OnDepthMapChanged);
    if (const auto mask = layer->GetMaskImage())
        mask->FileNameChanged.Connect(this, &Page::OnMaskChanged);
    if (footage)
        if (const auto image = footage->GetDrawImage())
            image->FileNameChanged.Connect(this, &Page::OnDrawImageChanged);
}

void Page::Unsubscribe()
{
    if (project)
        project->PropertyChanged.DisconnectObject(this);
    if (footage)
        if (const auto image = footage->GetDrawImage())
            image->FileNameChanged.DisconnectObject(this);
    if (!layer)
        return;
    layer->PropertyChanged.DisconnectObject(this);
    if (const auto plane = layer->GetUnProjectionPlane())
        plane->PropertyChanged.DisconnectObject(this);
    if (const auto depthMap = layer->GetDepthMap())
        depthMap->PropertyChanged.DisconnectObject(this);
    if (const auto mask = layer->GetMaskImage())
        mask->FileNameChanged.DisconnectObject(this);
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

void Page::ApplyMaskRule()
{
    if (maskGroup)
        maskGroup->SetDisabled(!HasImage());
}

void Page::ApplyDepthMapRule()
{
    if (!depthMapGroup || !layer)
        return;
    const bool isMap = layer->GetProperty().depthType == Ostrel::Projects::kDepthTypeMap;
    depthMapGroup->SetDisabled(!(isMap && HasImage()));
}

void Page::RefreshProjectGroups()
{
    if (!project)
        return;
    const ProjectProperty::WindowsParam w = project->GetProperty().windowsParam;
    if (planeGroup)
        planeGroup->SetExpanded(w._2DFootage_isShowUnProjectionPlaneArea, true);
    if (anchorGroup)
        anchorGroup->SetExpanded(w._2DFootage_isShowUnProjectionPlaneAdjustAnchorArea, true);
    if (depthMapGroup)
        depthMapGroup->SetExpanded(w._2DFootage_isShowDepthMapArea, true);
}

void Page::RefreshLayer()
{
    if (!layer)
        return;
    const uint32_t type = layer->GetProperty().depthType;
    if (depthType) {
        depthType->selectedIndex = type;
        if (depthType->combo)
            depthType->combo->Select(type);
    }
    ApplyDepthMapRule();
}

void Page::ShowTranslation()
{
    const auto plane = layer ? layer->GetUnProjectionPlane() : nullptr;
    if (!plane || !translation)
        return;
    const Qel::Vector2<double> shown = layer->ProjectPlanePositionToImage(*plane);
    const UnProjectionPlane::Property p = plane->GetProperty();
    const Qel::Vector2<double> anchor = p.isValidAnchorPoint ? p.anchorPoint : shown;
    ShowDouble(translation->edits[0], anchor.x);
    ShowDouble(translation->edits[1], anchor.y);
    ShowDouble(translation->edits[2], p.translation.z);
}

void Page::ApplyFacingFront(bool on)
{
    if (translation) {
        DisableField(translation->edits[0], on);
        DisableField(translation->edits[1], on);
    }
    if (rotation) {
        DisableField(rotation->edits[0], on);
        DisableField(rotation->edits[1], on);
    }
}

void Page::RefreshPlane()
{
    if (planeGroup)
        planeGroup->SetDisabled(!HasImage());
    const auto plane = layer ? layer->GetUnProjectionPlane() : nullptr;
    if (!plane)
        return;
    ShowTranslation();
    const UnProjectionPlane::Property p = plane->GetProperty();
    const bool facing = p.direction.x == 0.0 && p.direction.y == 0.0 && p.direction.z == -1.0;
    if (rotation) {
        ShowDouble(rotation->edits[0], p.rotation.x);
        ShowDouble(rotation->edits[1], p.rotation.y);
    }
    if (facingFront && facingFront->check)
        facingFront->check->SetChecked(facing);
    ApplyFacingFront(facing);
}

void Page::RefreshDepthMap()
{
    ApplyDepthMapRule();
    const auto depthMap = layer ? layer->GetDepthMap() : nullptr;
    if (!depthMap)
        return;
    const _2DFootage::DepthMap::Property p = depthMap->GetProperty();
    if (resolution && resolution->edit) {
        resolution->edit->SetPow2Mode(p.isResolutionPow);
        ShowInt(resolution->edit, p.resolution);
    }
    if (resolutionPow && resolutionPow->check)
        resolutionPow->check->SetChecked(p.isResolutionPow);
    if (interpolation) {
        interpolation->selectedIndex = p.depthMapInterp;
        if (interpolation->combo)
            interpolation->combo->Select(p.depthMapInterp);
    }
    if (offset) {
        ShowInt(offset->edits[0], p.offset.x);
        ShowInt(offset->edits[1], p.offset.y);
    }
}

void Page::RefreshMask()
{
    const auto mask = layer ? layer->GetMaskImage() : nullptr;
    if (!mask)
        return;
    ShowText(maskFile, mask->GetFileName().AsConstString());
}

// ---------------------------------------------------------------------------------------------
// Model notices
// ---------------------------------------------------------------------------------------------

void Page::OnProjectChanged(Project&, const void* sender)
{
    if (sender != this)
        RefreshProjectGroups();
}

void Page::OnLayerChanged(Layer&, const void* sender)
{
    if (sender != this)
        RefreshLayer();
}

void Page::OnPlaneChanged(UnProjectionPlane&, const void* sender)
{
    if (sender != this)
        RefreshPlane();
}

void Page::OnDepthMapChanged(_2DFootage::DepthMap&, const void* sender)
{
    if (sender != this)
        RefreshDepthMap();
}

void Page::OnMaskChanged(_2DFootage::MaskImage&, const void* sender)
{
    if (sender != this)
        RefreshMask();
}

void Page::OnDrawImageChanged(_2DFootage::DrawImage&, const void* sender)
{
    if (sender == this)
        return;
    RefreshPlane();
    RefreshDepthMap();
    RefreshMask();
    ApplyMaskRule();
}

// ---------------------------------------------------------------------------------------------
// Edits
// ---------------------------------------------------------------------------------------------

bool Page::OnDepthTypeSelected(CustomCombo&, uint32_t index)
{
    if (!layer)
        return false;
    Ostrel::Projects::_2DFootageProperty::LayerProperty record = layer->GetProperty();
    record.depthType = index;
    layer->SetProperty(record, this);
    ApplyDepthMapRule();
    return false;
}

bool Page::OnTranslationChanged(CustomEdit3& row)
{
    const auto plane = layer ? layer->GetUnProjectionPlane() : nullptr;
    if (!plane)
        return false;
    plane->ChangeAnchorPoint(DoubleValueOf(row.edits[0]), DoubleValueOf(row.edits[1]), DoubleValueOf(row.edits[2]),
                             this);
    return false;
}

bool Page::OnRotationChanged(CustomEdit2& row)
{
    const auto plane = layer ? layer->GetUnProjectionPlane() : nullptr;
    if (!plane)
        return false;
    plane->ChangeRotation(DoubleValueOf(row.edits[0]), DoubleValueOf(row.edits[1]), this);
    // The model's notice does not come back to the page: the anchor fields and Facing front, which
    // the angles decide (both typed back to 0 face the camera again), are shown from the plane here.
    RefreshPlane();
    return false;
}

bool Page::OnFacingFrontChanged(CustomCheck&, bool on)
{
    const auto plane = layer ? layer->GetUnProjectionPlane() : nullptr;
    if (!plane)
        return false;
    if (on) {
        plane->ChangeRotationToDefault(this);
        if (rotation) {
            ShowDouble(rotation->edits[0], 0.0);
            ShowDouble(rotation->edits[1], 0.0);
        }
        ShowTranslation();
    }
    ApplyFacingFront(on);
    return false;
}

void Page::ChangeAnchor(double x, double y)
{
    const auto plane = layer ? layer->GetUnProjectionPlane() : nullptr;
    if (!plane)
        return;
    const double depth = plane->GetProperty().translation.z;
    plane->ChangeAnchorPoint(x, y, depth, this);
    if (translation) {
        ShowDouble(translation->edits[0], x);
        ShowDouble(translation->edits[1], y);
        ShowDouble(translation->edits[2], depth);
    }
}

bool Page::OnAnchorPushed(Button& button)
{
    if (!HasImage())
        return false;
    uint32_t k = 0;
    while (k < kAnchorButtonCount && anchorButtons[k].Get() != &button)
        ++k;
    if (k == kAnchorButtonCount)
        return false;
    const Qel::Rect rect = footage->GetDrawImage()->GetImageRect();
    const uint32_t column = k % 3;
    const uint32_t row = k / 3;
    // Whole-pixel edges as integer sums; the middle half-way between them.
    const double x = column == 0 ? double(rect.x)
                     : column == 1 ? rect.w * 0.5 + rect.x
                                   : double(int64_t(rect.x) + int64_t(rect.w));
    const double y = row == 0 ? double(rect.y) : row == 1 ? rect.h * 0.5 + rect.y : double(int64_t(rect.y) + int64_t(rect.h));
    ChangeAnchor(x, y);
    return false;
}

bool Page::OnReturnToDefault(Button&)
{
    if (!HasImage())
        return false;
    const _2DFootage::DrawImage::Size size = footage->GetDrawImage()->GetImageSize();
    ChangeAnchor(size.width * 0.5, size.height * 0.5);
    return false;
}

bool Page::OnResolutionChanged(CustomEdit& row)
{
    const auto depthMap = layer ? layer->GetDepthMap() : nullptr;
    if (!depthMap)
        return false;
    const int32_t typed = IntValueOf(row.edit);
    const int32_t stored = depthMap->ChangeResolution(typed, this);
    if (stored != typed)
        ShowInt(row.edit, stored);
    return false;
}

bool Page::OnResolutionPowChanged(CustomCheck& row, bool on)
{
    const auto depthMap = layer ? layer->GetDepthMap() : nullptr;
    if (!depthMap)
        return false;
    const int32_t stored = depthMap->ChangeResolutionPow(on, this);
    // A refused change (the lattice not yet current) keeps the stored flag: show that one.
    const bool isPow = depthMap->GetProperty().isResolutionPow;
    if (row.check)
        row.check->SetChecked(isPow);
    if (resolution && resolution->edit) {
        resolution->edit->SetPow2Mode(isPow);
        ShowInt(resolution->edit, stored);
    }
    return false;
}

bool Page::OnInterpolationSelected(CustomCombo&, uint32_t index)
{
    const auto depthMap = layer ? layer->GetDepthMap() : nullptr;
    if (!depthMap)
        return false;
    _2DFootage::DepthMap::Property record = depthMap->GetProperty();
    record.depthMapInterp = index;
    depthMap->SetProperty(record, this);
    return false;
}

bool Page::OnOffsetChanged(CustomEdit2& row)
{
    const auto depthMap = layer ? layer->GetDepthMap() : nullptr;
    if (!depthMap)
        return false;
    const Qel::Vector2<int32_t> stored =
        depthMap->ChangeOffset({IntValueOf(row.edits[0]), IntValueOf(row.edits[1])}, this);
    ShowInt(row.edits[0], stored.x);
    ShowInt(row.edits[1], stored.y);
    return false;
}

bool Page::OnMaskPick(Button&)
{
    Zorbel::FileDialogParam request = MakeImageRequest();
    request.resultCallbacks.Add(
        Qel::PMemFnCallback<Page, void, Zorbel::FileDialogParam&, const Zorbel::FileDialogParam::PathText&>(
            this, &Page::OnMaskFileChosen));
    Zorbel::RequestOpenDialog(request);
    return false;
}

void Page::OnMaskFileChosen(Zorbel::FileDialogParam&, const Zorbel::FileDialogParam::PathText& path)
{
    // The request kept the page alive, not its place: a page that has left the window tree (its
    // layer erased, the panel closed, the windows rebuilt for a loaded project) answers nothing.
    if (!GetRoot())
        return;
    ShowText(maskFile, path);
    if (const auto mask = layer ? layer->GetMaskImage() : nullptr)
        mask->SetFileName(path, this);
}

bool Page::OnMaskClear(Button&)
{
    ShowText(maskFile, Qel::ConstString<char16_t>());
    if (const auto mask = layer ? layer->GetMaskImage() : nullptr)
        mask->SetFileName(Qel::ConstString<char16_t>(), this);
    return false;
}

bool Page::OnGroupToggled(Area& group, bool shown)
{
    if (!project)
        return false;
    ProjectProperty record = project->GetProperty();
    ProjectProperty::WindowsParam& w = record.windowsParam;
    if (&group == planeGroup.Get())
        w._2DFootage_isShowUnProjectionPlaneArea = shown;
    else if (&group == anchorGroup.Get())
        w._2DFootage_isShowUnProjectionPlaneAdjustAnchorArea = shown;
    else if (&group == depthMapGroup.Get())
        w._2DFootage_isShowDepthMapArea = shown;
    else
        return false;
    project->SetProperty(record, this);
    return false;
}

} // namespace Ostrel::Windows
