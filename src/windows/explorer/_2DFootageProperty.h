#pragma once
// The page of one 2D footage: its picture file, the camera its layers are un-projected through,
// and its mesh reducer. Each camera row follows the project's camera until the user types a value
// that differs from what following would give (the row's default), which locks the row; typing
// the default again unlocks it. The rows show absolute pixels (the screen or the picture corner as
// origin) while the record holds offsets from the centres. Screen sides outside 1 to 16384 and a
// FOV outside (0, 180) are refused: the field shows the stored value again and nothing is
// recorded. Each edit is one undo step with the page as sender; notices from elsewhere (undo,
// other windows) refresh the page. The reducer settings are not stored in the project file.
// Without a readable picture the Unprojection group is disabled. Main thread only.
#include "windows/explorer/FootageProperty.h"

#include "framework/app/FileDialog.h"
#include "framework/widgets/Button.h"
#include "projects/footage2d/DrawImage.h"
#include "projects/footage2d/Reducer.h"
#include "windows/shell/controls/CustomEditN.h"
#include "windows/shell/controls/LabelledControls.h"

namespace Ostrel::Windows {

class ExplorerWindow::FootageProperty::_2DFootageProperty : public Zorbel::Windows::Controls::Div {
public:
    using AreaPtr = Zorbel::Windows::Controls::AreaPtr;
    using CustomEditN = Controls::CustomEditN;
    using UnProjectionParam = Ostrel::Projects::_2DFootageProperty::UnProjectionParam;

    // The Unprojection rows' label column.
    static constexpr uint32_t kLabelWidth = 15;
    static constexpr uint32_t kDecimals = 1;
    static constexpr uint32_t kTextureScaleDecimals = 8;
    static constexpr double kMinTextureScale = 0.5;
    static constexpr double kMaxTextureScale = 4.0;
    static constexpr double kDefaultTextureScale = 1.5;
    static constexpr int32_t kMinReducerResolution = 1;
    static constexpr int32_t kMaxReducerResolution = 512;

    // A null footage leaves the page empty.
    explicit _2DFootageProperty(const Qel::IntrusivePtr<Ostrel::Projects::_2DFootage>& shown);
    ~_2DFootageProperty() override;

    // --- Refreshes: show the model without firing any control's event ---
    void RefreshProjectGroups();
    // The camera rows from the footage's record, their defaults from the project's camera.
    void RefreshCamera();
    void RefreshImageFile();
    void RefreshReducer();
    void ApplyUnprojectionRule();

    // --- Model notices ---
    void OnProjectChanged(Ostrel::Projects::Project& source, const void* sender);
    void OnFootageChanged(Ostrel::Projects::_2DFootage& source, const void* sender);
    // Any sender: the picture's size moves the rows.
    void OnDrawImageChanged(Ostrel::Projects::_2DFootage::DrawImage& source, const void* sender);
    void OnReducerChanged(Ostrel::Projects::_2DFootage::Reducer& source, const void* sender);

    // --- The controls' listeners; false, so the controls keep their own handling ---
    bool OnImagePick(Zorbel::Windows::Controls::Button& button);
    bool OnScreenSizeChanged(CustomEditN& row);
    bool OnFovChanged(CustomEditN& row);
    bool OnBanishingPointChanged(CustomEditN& row);
    bool OnAnchorPointChanged(CustomEditN& row);
    bool OnPositionChanged(CustomEditN& row);
    bool OnReducerEnableChanged(Controls::CustomCheck& row, bool on);
    bool OnReducerPriorityChanged(Controls::CustomCheck& row, bool on);
    bool OnTextureScaleChanged(CustomEditN& row);
    bool OnReducerResolutionChanged(CustomEditN& row);
    bool OnReducerResolutionPowChanged(Controls::CustomCheck& row, bool on);
    bool OnReducerOffsetChanged(CustomEditN& row);
    bool OnGroupToggled(Zorbel::Windows::Controls::Area& group, bool shown);
    // The open chooser's answer for the picture; nothing once the page has left the window tree.
    void OnImageFileChosen(Zorbel::FileDialogParam& request, const Zorbel::FileDialogParam::PathText& path);

    // Whether the footage's picture can be read.
    bool HasImage() const;

    Qel::IntrusivePtr<Ostrel::Projects::_2DFootage> footage;
    Qel::IntrusivePtr<Ostrel::Projects::Project> project;

    AreaPtr imageGroup;
    Zorbel::Windows::Controls::EditPtr imageFile;
    Zorbel::Windows::Controls::ButtonPtr imagePick;
    AreaPtr unprojectionGroup;
    Controls::CustomEditNPtr screenSize;
    Controls::CustomEditNPtr fov;
    Controls::CustomEditNPtr banishingPoint;
    Controls::CustomEditNPtr anchorPoint;
    Controls::CustomEditNPtr position;
    AreaPtr reducerGroup;
    Controls::CustomCheckPtr reducerEnable;
    Controls::CustomCheckPtr reducerPriority;
    Controls::CustomEditNPtr textureScale;
    Controls::CustomEditNPtr reducerResolution;
    Controls::CustomCheckPtr reducerResolutionPow;
    Controls::CustomEditNPtr reducerOffset;

private:
    void Build();
    void Unsubscribe();
    // The picture's size in pixels; 0, 0 without one.
    Qel::Vector2<double> ImageSize() const;
    // Merges the project's camera into record, rewrites every row (the page hears no notice of
    // its own change), then hands the record to the footage as one step.
    void MergeShowAndApply(UnProjectionParam& record);
    // One reducer field changed through edit, as one step.
    template <typename Edit>
    void ChangeReducer(Edit&& edit);
};

} // namespace Ostrel::Windows
