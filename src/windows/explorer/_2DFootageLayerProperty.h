#pragma once
// The page of one depth layer of a 2D footage: its depth type, its mask picture, its
// un-projection plane (anchor pixel and depth, rotation, facing front, the nine anchor buttons and
// the return to the picture's centre) and its depth lattice (resolution with its power-of-two
// lock, interpolation, offset). Each edit is one undo step of the model's own operation, with the
// page as sender, so the model's notice of it is not shown again; a value that the model refuses
// or adjusts is written back as the model answers it. Notices from elsewhere (undo, other
// windows) refresh the page. Without a picture the Mask, Unprojection plane and Depth map groups
// are disabled; a Prim layer's Depth map group is disabled too. The expanded state of the
// collapsible groups follows the project's settings, and toggling one is a project change of its
// own. Main thread only.
#include "windows/explorer/FootageProperty.h"

#include "framework/app/FileDialog.h"
#include "framework/widgets/Button.h"
#include "projects/depth/DepthMap.h"
#include "projects/footage2d/DrawImage.h"
#include "projects/footage2d/MaskImage.h"
#include "windows/shell/controls/LabelledControls.h"

namespace Ostrel::Windows {

class ExplorerWindow::FootageProperty::_2DFootageLayerProperty : public Zorbel::Windows::Controls::Div {
public:
    using TextArg = const Zorbel::Windows::Text&;
    using Layer = Ostrel::Projects::_2DFootage::Layer;
    using ButtonPtr = Zorbel::Windows::Controls::ButtonPtr;
    using AreaPtr = Zorbel::Windows::Controls::AreaPtr;

    // The labels are shown unpadded.
    static constexpr uint32_t kLabelWidth = 0;
    static constexpr uint32_t kAnchorButtonCount = 9;
    static constexpr uint32_t kDecimals = 1;

    // A null layer leaves the page empty.
    explicit _2DFootageLayerProperty(const Qel::IntrusivePtr<Layer>& shown);
    ~_2DFootageLayerProperty() override;

    // --- Refreshes: show the model without firing any control's event ---
    void RefreshProjectGroups();
    void RefreshLayer();
    void RefreshPlane();
    void RefreshDepthMap();
    void RefreshMask();
    // The groups' enabled states.
    void ApplyMaskRule();
    void ApplyDepthMapRule();

    // --- Model notices; each ignores the page's own changes ---
    void OnProjectChanged(Ostrel::Projects::Project& source, const void* sender);
    void OnLayerChanged(Layer& source, const void* sender);
    void OnPlaneChanged(Ostrel::Projects::UnProjectionPlane& source, const void* sender);
    void OnDepthMapChanged(Ostrel::Projects::_2DFootage::DepthMap& source, const void* sender);
    void OnMaskChanged(Ostrel::Projects::_2DFootage::MaskImage& source, const void* sender);
    void OnDrawImageChanged(Ostrel::Projects::_2DFootage::DrawImage& source, const void* sender);

    // --- The controls' listeners; false, so the controls keep their own handling ---
    bool OnDepthTypeSelected(Controls::CustomCombo& row, uint32_t index);
    bool OnMaskPick(Zorbel::Windows::Controls::Button& button);
    bool OnMaskClear(Zorbel::Windows::Controls::Button& button);
    bool OnTranslationChanged(Controls::CustomEdit3& row);
    bool OnRotationChanged(Controls::CustomEdit2& row);
    bool OnFacingFrontChanged(Controls::CustomCheck& row, bool on);
    bool OnAnchorPushed(Zorbel::Windows::Controls::Button& button);
    bool OnReturnToDefault(Zorbel::Windows::Controls::Button& button);
    bool OnResolutionChanged(Controls::CustomEdit& row);
    bool OnResolutionPowChanged(Controls::CustomCheck& row, bool on);
    bool OnInterpolationSelected(Controls::CustomCombo& row, uint32_t index);
    bool OnOffsetChanged(Controls::CustomEdit2& row);
    bool OnGroupToggled(Zorbel::Windows::Controls::Area& group, bool shown);
    // The open chooser's answer for the mask; nothing once the page has left the window tree.
    void OnMaskFileChosen(Zorbel::FileDialogParam& request, const Zorbel::FileDialogParam::PathText& path);

    // Whether the footage's picture can be read.
    bool HasImage() const;

    Qel::IntrusivePtr<Ostrel::Projects::Project> project;
    Qel::IntrusivePtr<Ostrel::Projects::_2DFootage> footage;
    Qel::IntrusivePtr<Layer> layer;

    Controls::CustomComboPtr depthType;
    AreaPtr maskGroup;
    Zorbel::Windows::Controls::EditPtr maskFile;
    ButtonPtr maskPick;
    ButtonPtr maskClear;
    AreaPtr planeGroup;
    Controls::CustomEdit3Ptr translation;
    Controls::CustomEdit2Ptr rotation;
    Controls::CustomCheckPtr facingFront;
    AreaPtr depthMapGroup;
    Controls::CustomEditPtr resolution;
    Controls::CustomCheckPtr resolutionPow;
    Controls::CustomComboPtr interpolation;
    Controls::CustomEdit2Ptr offset;
    AreaPtr anchorGroup;
    ButtonPtr returnToDefault;
    ButtonPtr anchorButtons[kAnchorButtonCount];

private:
    void Build();
    void Subscribe();
    void Unsubscribe();
    // The Trn fields from the plane: the anchor pixel once one was given, else where the plane's
    // point appears, and the plane's depth.
    void ShowTranslation();
    // Facing front fixes the anchor pixel and the angles: their fields are disabled.
    void ApplyFacingFront(bool on);
    void ChangeAnchor(double x, double y);
};

} // namespace Ostrel::Windows
