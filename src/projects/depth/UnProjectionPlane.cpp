#include "projects/depth/UnProjectionPlane.h"

#include <cmath>

#include "base/XmlReader.h"
#include "base/XmlWriter.h"
#include "platform/Gl.h"
#include "projects/depth/UnProjector.h"
#include "projects/file/RecordReading.h"

namespace Ostrel::Projects {

namespace Detail {

namespace {

using Qel::Vector2;
using Qel::Vector3;

// The tripod's axes run to 100 units (from -10), whatever the plane's distance.
constexpr float kTripodScale = 100.0f;
// glRotatef takes degrees in single precision.
constexpr float kDegreesPerRadianF = 57.29578f;

Vector3<double> RotateX(const Vector3<double>& v, double radians)
{
    const double c = std::cos(radians), s = std::sin(radians);
    return {v.x, c * v.y - s * v.z, s * v.y + c * v.z};
}

Vector3<double> RotateY(const Vector3<double>& v, double radians)
{
    const double c = std::cos(radians), s = std::sin(radians);
    return {c * v.x + s * v.z, v.y, -s * v.x + c * v.z};
}

double DefaultProjectionDistance()
{
    return ProjectProperty::ProjectionParam().distance;
}

class PushedMatrix {
public:
    PushedMatrix() { glPushMatrix(); }
    ~PushedMatrix() { glPopMatrix(); }
    PushedMatrix(const PushedMatrix&) = delete;
    PushedMatrix& operator=(const PushedMatrix&) = delete;
};

} // namespace

Vector3<double> DirectionFromRotation(const Vector2<double>& degrees)
{
    const double rx = degrees.x * kRadiansPerDegree;
    const double ry = degrees.y * kRadiansPerDegree;
    return {-std::cos(rx) * std::sin(ry), std::sin(rx), -std::cos(rx) * std::cos(ry)};
}

Vector2<double> RotationFromDirection(const Vector3<double>& n)
{
    const double rx = std::atan2(n.y, std::sqrt(n.x * n.x + n.z * n.z));
    const double ry = -std::atan2(n.x, -n.z);
    return {rx * kDegreesPerRadian, ry * kDegreesPerRadian};
}

Vector3<double> RotateFromPlaneFrame(const Vector3<double>& v, const Vector2<double>& degrees)
{
    return RotateY(RotateX(v, degrees.x * kRadiansPerDegree), degrees.y * kRadiansPerDegree);
}

Vector3<double> RotateToPlaneFrame(const Vector3<double>& v, const Vector2<double>& degrees)
{
    return RotateX(RotateY(v, -degrees.y * kRadiansPerDegree), -degrees.x * kRadiansPerDegree);
}

Vector2<double> ProjectPlanePositionToImage(const _2DFootageProperty::UnProjectionParam& camera,
                                            UnProjectionPlane& plane)
{
    return camera.ProjectToImage(plane.GetProperty().position);
}

Vector3<double> ComputePlanePointUnderAnchor(const _2DFootageProperty::UnProjectionParam& camera,
                                             UnProjectionPlane& plane, bool anchored)
{
    const UnProjectionPlane::Property p = plane.GetProperty();
    const UnProjector projector(camera, p.direction, p.position);
    const double ax = p.anchorPoint.x, ay = p.anchorPoint.y;
    if (projector.isFlat) {
        const Vector2<double>& c = anchored ? projector.anchoredCenter : projector.center;
        return {(ax - c.x) * projector.planeDepthScale, -(ay - c.y) * projector.planeDepthScale, projector.planeDepth};
    }
    const Vector3<double> hit = anchored ? projector.UnprojectToPlaneAnchored(ax, ay) : projector.UnprojectToPlane(ax, ay);
    // Back from the viewing frame into the forward frame.
    return {hit.x, hit.y, -hit.z};
}

void GlRotateEuler(float x, float y, float z)
{
    glRotatef(y * kDegreesPerRadianF, 0, 1, 0);
    glRotatef(x * kDegreesPerRadianF, 1, 0, 0);
    glRotatef(z * kDegreesPerRadianF, 0, 0, 1);
}

} // namespace Detail

using Qel::Vector2;
using Qel::Vector3;

UnProjectionPlane::UnProjectionPlane(Owner* owner) : PropertyMixin(owner)
{
    // The owner is still being built, so it is asked directly rather than through the counted
    // look-up, which refuses an owner whose count is zero.
    double distance = Detail::DefaultProjectionDistance();
    if (owner) {
        if (const Qel::IntrusivePtr<Project> project = owner->GetProject())
            distance = project->GetProperty().projectionParam.distance;
    }

    Qel::Threading::ScopedLock lock(GetMutex());
    Property p;
    p.position = p.translation = {0.0, 0.0, distance};
    p.direction = {0.0, 0.0, -1.0};
    p.rotation = {0.0, 0.0};
    p.isValidAnchorPoint = false;
    StoreProperty(p);
    if (owner) {
        p.anchorPoint = owner->ProjectPlanePositionToImage(*this);
        StoreProperty(p);
        p.realPosition = owner->ComputePlaneRealPosition(*this);
        StoreProperty(p);
    }
}

UnProjectionPlane::UnProjectionPlane(const UnProjectionPlane& source, Owner* owner) : PropertyMixin(owner)
{
    StoreProperty(source.GetProperty());
}

// ---- Plain setters ----

void UnProjectionPlane::SetPositionAndDirection(const Vector3<double>& position, const Vector3<double>& direction)
{
    Qel::Threading::ScopedLock lock(GetMutex());
    Property p = GetProperty();
    p.position = position;
    p.direction = direction;
    p.rotation = Detail::RotationFromDirection(direction);
    p.translation = Detail::RotateToPlaneFrame(position, p.rotation);
    StoreProperty(p);
    if (const Qel::IntrusivePtr<Owner> owner = GetOwner()) {
        p.anchorPoint = owner->ProjectPlanePositionToImage(*this);
        StoreProperty(p);
        p.realPosition = owner->ComputePlaneRealPosition(*this);
        StoreProperty(p);
    }
}

void UnProjectionPlane::ResetRotation()
{
    Qel::Threading::ScopedLock lock(GetMutex());
    Property p = GetProperty();
    p.direction = {0.0, 0.0, -1.0};
    p.rotation = {0.0, 0.0};
    p.translation = p.position;
    StoreProperty(p);
}

void UnProjectionPlane::SetRotation(double rx, double ry)
{
    Qel::Threading::ScopedLock lock(GetMutex());
    Property p = GetProperty();
    p.rotation = {rx, ry};
    p.direction = Detail::DirectionFromRotation(p.rotation);
    p.translation = Detail::RotateToPlaneFrame(p.position, p.rotation);
    StoreProperty(p);
}

void UnProjectionPlane::SetAnchorPoint(double x, double y, double z)
{
    const Qel::IntrusivePtr<Owner> owner = GetOwner();
    SetAnchorPointWith(owner.Get(), x, y, z);
}

void UnProjectionPlane::SetAnchorPointWith(Owner* owner, double x, double y, double z)
{
    Qel::Threading::ScopedLock lock(GetMutex());
    Property p = GetProperty();
    if (p.translation.z != z) {
        // The plane moves along its own normal to depth z.
        p.translation.z = z;
        p.position = Detail::RotateFromPlaneFrame(p.translation, p.rotation);
    }
    p.isValidAnchorPoint = true;
    p.anchorPoint = {x, y};
    StoreProperty(p);
    if (owner) {
        p.position = owner->ComputePlanePositionFromAnchor(*this);
        p.translation = Detail::RotateToPlaneFrame(p.position, p.rotation);
        StoreProperty(p);
        p.realPosition = owner->ComputePlaneRealPosition(*this);
        StoreProperty(p);
    }
}

void UnProjectionPlane::Realign()
{
    const Qel::IntrusivePtr<Owner> owner = GetOwner();
    if (!owner)
        return;
    Qel::Threading::ScopedLock lock(GetMutex());
    Property p = GetProperty();
    p.position = owner->ComputePlanePositionFromAnchor(*this);
    StoreProperty(p);
    p.realPosition = owner->ComputePlaneRealPosition(*this);
    p.translation = Detail::RotateToPlaneFrame(p.position, p.rotation);
    StoreProperty(p);
}

// ---- Undoable forms ----

template <typename Setter>
UnProjectionPlane::Property UnProjectionPlane::Preview(Setter&& setter)
{
    Qel::Threading::ScopedLock lock(GetMutex());
    const Property snapshot = GetProperty();
    setter();
    const Property result = GetProperty();
    StoreProperty(snapshot);
    return result;
}

void UnProjectionPlane::ChangeRotationToDefault(const void* sender)
{
    ChangeProperty(Preview([this] { ResetRotation(); }), sender, false);
}

void UnProjectionPlane::ChangeRotation(double rx, double ry, const void* sender)
{
    ChangeProperty(Preview([&] { SetRotation(rx, ry); }), sender, false);
}

void UnProjectionPlane::ChangeAnchorPoint(double x, double y, double z, const void* sender)
{
    ChangeProperty(Preview([&] { SetAnchorPoint(x, y, z); }), sender, false);
}

void UnProjectionPlane::ChangeToRealigned(const void* sender)
{
    ChangeProperty(Preview([this] { Realign(); }), sender, true);
}

void UnProjectionPlane::ChangeProperty(const Property& property, const void* sender, bool noInvalidation)
{
    PropertyMixin::ChangeProperty(property, sender, !noInvalidation);
}

void UnProjectionPlane::UnprojectDepthMap(const _2DFootageProperty::UnProjectionParam& camera,
                                          Detail::PositionValueMap& positions, const Detail::DepthValueMap& depths,
                                          const Detail::VertexRegion& rect)
{
    Detail::UnprojectDepthMap(*this, camera, positions, depths, rect);
}

// ---- Drawing and the file ----

void UnProjectionPlane::Draw()
{
    const Property p = GetProperty();
    const Vector3<double>& r = p.realPosition;
    // The normal as the viewing frame sees it; the tripod turns by the angles that give it.
    const Vector3<double> e{p.direction.x, p.direction.y, -p.direction.z};
    const double a = std::atan2(e.x, e.z);
    const Vector3<double> w = Detail::RotateY(e, -a);
    const double b = std::atan2(-w.y, w.z);

    Detail::PushedMatrix matrix;
    glTranslated(r.x, r.y, -r.z);
    glRotatef(static_cast<float>(a) * Detail::kDegreesPerRadianF, 0, 1, 0);
    glRotatef(static_cast<float>(b) * Detail::kDegreesPerRadianF, 1, 0, 0);
    if (const Qel::IntrusivePtr<Project> project = GetProject())
        project->GetAxisTripod().DrawScaled(Detail::kTripodScale);
}

bool UnProjectionPlane::Save(Qel::XmlWriter& writer) const
{
    Qel::Threading::ScopedLock lock(GetMutex());
    bool ok = writer.BeginElement("UnProjectionPlane");
    ok &= GetProperty().WriteXml(writer);
    return writer.EndElement() && ok;
}

void UnProjectionPlane::Load(Qel::XmlReader& reader)
{
    Detail::ReadRecordElement(
        reader, [](Qel::ConstString<char>, Qel::ConstString<char>) {},
        [this](Qel::XmlReader& child) {
            if (!child.Name().Equals(Property::ElementName()))
                return false;
            Property loaded; // the load defaults: direction (0, 0, -1), everything else zero
            loaded.ReadXml(child);
            StoreProperty(loaded);
            return true;
        });
}

} // namespace Ostrel::Projects
