#include "projects/file/CompositeProperty.h"

#include "base/ValueParsing.h"
#include "base/XmlReader.h"
#include "base/XmlWriter.h"
#include "projects/file/ProjectProperty.h"
#include "projects/file/RecordReading.h"

namespace Ostrel::Projects {

namespace {

using Detail::ReadRecordElement;
using Detail::WriteEnumAttribute;
using Qel::ConstString;
using Camera = CompositeProperty::ProjectionParam;

// Exact comparison in which NaN differs from everything, itself included.
bool Differs(double a, double b) { return !(a == b); }

// The depth rule's distance for the camera's own screen, measure and field of view.
double OwnDistance(const Camera& camera)
{
    const uint32_t size = camera.measureScreenSize != kMeasureHorizontally ? camera.screenSize.y : camera.screenSize.x;
    return ProjectProperty::ProjectionParam::DerivedDistance(size, camera.fov);
}

struct LockAttribute {
    const char* name;
    bool Camera::*field;
};

// The stored locks in the order written; the banishing-point lock is not among them.
constexpr LockAttribute kLocks[] = {
    {"isEnableScreenSize", &Camera::isEnableScreenSize},
    {"isEnableMeasureScreenSize", &Camera::isEnableMeasureScreenSize},
    {"isEnableFov", &Camera::isEnableFov},
    {"isEnableDistance", &Camera::isEnableDistance},
    {"isEnableZNear", &Camera::isEnableZNear},
    {"isEnableZFar", &Camera::isEnableZFar},
};

} // namespace

int32_t CompositeProperty::UpdateCameraDepth(ProjectionParam& camera)
{
    camera.distance = OwnDistance(camera);
    camera.znear = camera.distance * 0.1;
    camera.zfar = camera.distance * 100.0;
    return int32_t(camera.distance); // DerivedDistance keeps to the 32-bit range
}

bool CompositeProperty::MergeProjection(ProjectionParam& camera, const ProjectProperty& project)
{
    const ProjectProperty::ProjectionParam& p = project.projectionParam;
    bool changed = false;
    if (!camera.isEnableScreenSize && (camera.screenSize.x != p.screenSize.x || camera.screenSize.y != p.screenSize.y)) {
        camera.screenSize = p.screenSize;
        changed = true;
    }
    if (!camera.isEnableMeasureScreenSize && camera.measureScreenSize != p.measureScreenSize) {
        camera.measureScreenSize = p.measureScreenSize;
        changed = true;
    }
    if (!camera.isEnableFov && Differs(camera.fov, p.fov)) {
        camera.fov = p.fov;
        changed = true;
    }
    if (!camera.isEnableDistance) {
        const double distance = camera.isEnableScreenSize ? OwnDistance(camera) : p.distance;
        if (Differs(camera.distance, distance)) {
            camera.distance = distance;
            changed = true;
        }
    }
    if (!camera.isEnableBanishingPoint && (Differs(camera.banishingPoint.x, p.banishingPoint.x) ||
                                           Differs(camera.banishingPoint.y, p.banishingPoint.y))) {
        camera.banishingPoint = p.banishingPoint;
        changed = true;
    }
    if (!camera.isEnableZNear && Differs(camera.znear, camera.distance * 0.1)) {
        camera.znear = camera.distance * 0.1;
        changed = true;
    }
    if (!camera.isEnableZFar && Differs(camera.zfar, camera.distance * 100.0)) {
        camera.zfar = camera.distance * 100.0;
        changed = true;
    }
    return changed;
}

void CompositeProperty::ApplyProjection(ProjectionParam& camera, const ProjectProperty& project)
{
    const ProjectProperty::ProjectionParam& p = project.projectionParam;
    const double distance = camera.isEnableScreenSize ? OwnDistance(camera) : p.distance;
    camera.screenSize = p.screenSize;
    camera.measureScreenSize = p.measureScreenSize;
    camera.fov = p.fov;
    camera.banishingPoint = p.banishingPoint;
    camera.distance = distance;
    camera.znear = distance * 0.1;
    camera.zfar = distance * 100.0;
}

bool CompositeProperty::ProjectionParam::WriteXml(Qel::XmlWriter& writer) const
{
    bool ok = writer.BeginElement(ElementName());
    ok &= Detail::WriteCameraAttributes(writer, *this);
    ok &= writer.WriteDoubleAttribute("znear", znear);
    ok &= writer.WriteDoubleAttribute("zfar", zfar);
    for (const LockAttribute& lock : kLocks)
        ok &= writer.WriteBoolAttribute(lock.name, this->*lock.field);
    return writer.EndElement() && ok;
}

CompositeProperty::ProjectionParam& CompositeProperty::ProjectionParam::ReadXml(Qel::XmlReader& reader)
{
    ReadRecordElement(reader, [this](ConstString<char> name, ConstString<char> value) {
        if (Detail::ReadCameraAttribute(name, value, *this))
            return;
        if (name.Equals("znear"))
            znear = Qel::ParseDouble(value);
        else if (name.Equals("zfar"))
            zfar = Qel::ParseDouble(value);
        else
            for (const LockAttribute& lock : kLocks)
                if (name.Equals(lock.name))
                    this->*lock.field = Qel::ParseBool(value);
    });
    return *this;
}

bool CompositeProperty::WriteXml(Qel::XmlWriter& writer) const
{
    bool ok = writer.BeginElement(ElementName());
    ok &= writer.WriteDoubleAttribute("fps", fps);
    ok &= writer.WriteVector3Attribute("backgroundColor", backgroundColor[0], backgroundColor[1], backgroundColor[2]);
    ok &= projectionParam.WriteXml(writer);
    return writer.EndElement() && ok;
}

CompositeProperty& CompositeProperty::ReadXml(Qel::XmlReader& reader)
{
    ReadRecordElement(
        reader,
        [this](ConstString<char> name, ConstString<char> value) {
            if (name.Equals("fps"))
                fps = Qel::ParseDouble(value);
            else if (name.Equals("backgroundColor"))
                Qel::ParseVector3(value, backgroundColor[0], backgroundColor[1], backgroundColor[2]);
        },
        [this](Qel::XmlReader& child) {
            if (!child.Name().Equals(ProjectionParam::ElementName()))
                return false;
            projectionParam.ReadXml(child);
            return true;
        });
    return *this;
}

} // namespace Ostrel::Projects
