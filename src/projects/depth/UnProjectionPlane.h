#pragma once
// A depth layer's un-projection plane: the plane in front of the footage camera onto which the
// layer's picture is un-projected and against which its depths are measured. The user places it
// by two rotation angles and by an anchor pixel whose camera ray fixes where the plane passes.
// It keeps its point both in the camera's forward frame (`position`) and in its own rotated
// frame (`translation`), the anchor pixel, and the point under the anchor seen through the
// camera's shifted centre (`realPosition`).
//
//   angles and frames     DirectionFromRotation, RotationFromDirection, Rx / Ry helpers
//   layer operations      what the owning layer computes for its plane from the footage camera
//   UnProjectionPlane     plain setters, their undoable forms, drawing and the file element
//   GlRotateEuler         the same angle convention applied to the GL matrix
//
// Rotations by (rx, ry) in degrees are Ry(ry) · Rx(rx) acting on column vectors.
#include <cstdint>

#include "base/Counted.h"
#include "base/Geometry.h"
#include "projects/depth/DepthUnprojection.h"
#include "projects/file/_2DFootageProperty.h"
#include "projects/model/Instance.h"
#include "projects/model/Project.h"
#include "projects/model/PropertyMixin.h"

namespace Qel {
class XmlReader;
class XmlWriter;
} // namespace Qel

namespace Ostrel::Projects {

class UnProjectionPlane;

namespace Detail {

inline constexpr double kRadiansPerDegree = 0.017453292519943295;
inline constexpr double kDegreesPerRadian = 57.29577951308232;

// (-cos rx · sin ry, sin rx, -cos rx · cos ry): the third column of Ry(-ry) · Rx(-rx) with its z
// negated, so (0, 0) faces the camera.
Qel::Vector3<double> DirectionFromRotation(const Qel::Vector2<double>& degrees);
// The inverse for rx within ±90°: (atan2(n.y, √(n.x² + n.z²)), -atan2(n.x, -n.z)) in degrees.
Qel::Vector2<double> RotationFromDirection(const Qel::Vector3<double>& direction);
// Ry(ry) · Rx(rx) · v: from the plane's rotated frame into the forward frame.
Qel::Vector3<double> RotateFromPlaneFrame(const Qel::Vector3<double>& v, const Qel::Vector2<double>& degrees);
// Rx(-rx) · Ry(-ry) · v: from the forward frame into the plane's rotated frame.
Qel::Vector3<double> RotateToPlaneFrame(const Qel::Vector3<double>& v, const Qel::Vector2<double>& degrees);

// What a plane needs of the layer that owns it: counting (the owner link is a plain pointer that
// the layer clears before it goes), the project at the top of the chain, invalidation of the
// layer after a change, and the three plane operations, which need the footage camera.
class IUnProjectionPlaneOwner {
public:
    virtual void AddRef() const noexcept = 0;
    [[nodiscard]] virtual bool TryAddRef() const noexcept = 0;
    virtual void Release() const noexcept = 0;
    // Null when the layer has no footage or the footage no project.
    virtual Qel::IntrusivePtr<Project> GetProject() const = 0;
    virtual void Invalidate() = 0;

    // Each gives zeros when the layer has no footage (see the functions below, which a layer
    // calls with its footage's camera).
    virtual Qel::Vector2<double> ProjectPlanePositionToImage(UnProjectionPlane& plane) = 0;
    virtual Qel::Vector3<double> ComputePlanePositionFromAnchor(UnProjectionPlane& plane) = 0;
    virtual Qel::Vector3<double> ComputePlaneRealPosition(UnProjectionPlane& plane) = 0;

protected:
    ~IUnProjectionPlaneOwner() = default;
};

// The layer operations for a given camera. Each reads the plane's record under its data mutex.
// The pixel at which the plane's `position` appears.
Qel::Vector2<double> ProjectPlanePositionToImage(const _2DFootageProperty::UnProjectionParam& camera,
                                                 UnProjectionPlane& plane);
// The point of the plane under the anchor pixel, in the forward frame; through the camera's
// shifted centre when anchored is set (the plane's real position). A ray that misses the plane
// gives x and y unset and z the negated marker.
Qel::Vector3<double> ComputePlanePointUnderAnchor(const _2DFootageProperty::UnProjectionParam& camera,
                                                  UnProjectionPlane& plane, bool anchored);

// glRotatef about y by the second angle, then about x by the first, then about z by the third
// (radians), leaving Ry(y) · Rx(x) · Rz(z) on the current matrix.
void GlRotateEuler(float x, float y, float z);

} // namespace Detail

class UnProjectionPlane final
    : public Detail::PropertyMixin<_2DFootageProperty::UnProjectionPlaneProperty,
                                   Detail::InstanceBindBase<UnProjectionPlane, Detail::IUnProjectionPlaneOwner>>,
      public Detail::IUnProjectionPlaneGeometry {
public:
    using Property = _2DFootageProperty::UnProjectionPlaneProperty;
    using Owner = Detail::IUnProjectionPlaneOwner;

    // Faces the camera at the project's projection distance D (the default settings' 2318 without
    // a project): position = translation = (0, 0, D), the anchor where that point appears.
    explicit UnProjectionPlane(Owner* owner);
    // The source's record, for a layer's copy.
    UnProjectionPlane(const UnProjectionPlane& source, Owner* owner);

    // ---- Plain setters: no step, no notice (the record under the data mutex) ----
    // The normal and a point; the angles, translation, anchor and real position follow.
    void SetPositionAndDirection(const Qel::Vector3<double>& position, const Qel::Vector3<double>& direction);
    // Faces the camera again; translation becomes position.
    void ResetRotation();
    // New angles (degrees); position, anchor and real position stay.
    void SetRotation(double rx, double ry);
    // Moves the plane to depth z along its own normal if that changed, then through the anchor
    // pixel (x, y).
    void SetAnchorPoint(double x, double y, double z);
    // Position and real position from the current anchor again (after a camera change).
    void Realign();

    // ---- Undoable forms: one history step each, then the notice ----
    void ChangeRotationToDefault(const void* sender);
    void ChangeRotation(double rx, double ry, const void* sender);
    void ChangeAnchorPoint(double x, double y, double z, const void* sender);
    // Leaves the layer's invalidation to the caller (the footage realigns all its planes).
    void ChangeToRealigned(const void* sender);
    // Records the change (with a project), stores it, announces it and, unless noInvalidation,
    // invalidates the layer. Without a project nothing is stored, but the rest happens.
    void ChangeProperty(const Property& property, const void* sender, bool noInvalidation);

    // The un-projection of a depth grid through this plane.
    void UnprojectDepthMap(const _2DFootageProperty::UnProjectionParam& camera, Detail::PositionValueMap& positions,
                           const Detail::DepthValueMap& depths, const Detail::VertexRegion& rect);

    // The project's axis tripod at the real position, turned to the plane (main thread, while
    // the layer is drawn); nothing without a project.
    void Draw();

    // "UnProjectionPlane" holding "UnProjectionPlaneProperty".
    bool Save(Qel::XmlWriter& writer) const;
    // With the reader on "UnProjectionPlane": reads its property child from the load defaults,
    // skips other children, and stops after the element's end.
    void Load(Qel::XmlReader& reader);

    // IUnProjectionPlaneGeometry: read with the data mutex held.
    Qel::Threading::Mutex& GetDataMutex() override { return GetMutex(); }
    Qel::Vector3<double> GetDirection() const override { return GetProperty().direction; }
    Qel::Vector3<double> GetPosition() const override { return GetProperty().position; }

protected:
    void FollowUpPropertyChange() override { InvalidateOwner(); }

private:
    // Applies a plain setter to a copy: the stored record is put back and the result returned.
    template <typename Setter>
    Property Preview(Setter&& setter);
    void SetAnchorPointWith(Owner* owner, double x, double y, double z);
};

} // namespace Ostrel::Projects
