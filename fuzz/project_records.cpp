// Feeds arbitrary bytes to the settings-record readers of the project file: the project's
// settings, the 2D footage's camera, layer, plane and lattice records, the transform records
// of layers and key frames, a layer's plane element with its property, the composite's record
// with its camera, and the records of the composite, 3D, movie and sound layers and frames. Every reader starts
// on the first element of the input, whatever its name. Nothing may read outside the input,
// and no record may come out holding a number that is not finite.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "base/ConstString.h"
#include "base/XmlReader.h"
#include "base/XmlWriter.h"
#include "projects/file/CompositeLayerProperty.h"
#include "projects/file/CompositeProperty.h"
#include "projects/file/MediaLayerProperty.h"
#include "projects/file/ProjectProperty.h"
#include "projects/depth/UnProjectionPlane.h"
#include "projects/file/TransformParam.h"
#include "projects/file/_2DLayerProperty.h"
#include "projects/file/_2DFootageProperty.h"

namespace {

using namespace Ostrel::Projects;

void Check(bool finite)
{
    if (!finite)
        std::abort();
}

template <class Record, class Read>
void ReadFirstElement(Qel::ConstString<char> text, Read&& read)
{
    Qel::XmlReader reader(text);
    while (reader.Next()) {
        if (reader.IsStart()) {
            Record record;
            read(record, reader);
            Qel::XmlWriter writer;
            record.WriteXml(writer);
            return;
        }
    }
}

bool Finite(double a, double b = 0, double c = 0)
{
    return std::isfinite(a) && std::isfinite(b) && std::isfinite(c);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 0x7FFFFFFF)
        return 0;
    const auto text = Qel::ConstString<char>::Units(reinterpret_cast<const char*>(data), uint32_t(size));

    ReadFirstElement<ProjectProperty>(text, [](ProjectProperty& p, Qel::XmlReader& reader) {
        p.ReadXml(reader);
        const auto& c = p.projectionParam;
        Check(Finite(c.fov, c.distance) && Finite(c.banishingPoint.x, c.banishingPoint.y));
        const auto& m = p.exportParam.modelParam;
        Check(Finite(m.primitiveScale, m.primitiveDivide, m.cutoffAlpha));
        for (const STEREOPARAM* s : {&p.previewParam.stereoParam, &p.exportParam.stereoParam})
            Check(Finite(s->width, s->height, s->distance) && Finite(s->parallax));
        // The distance rule on whatever field of view the file gave.
        p.projectionParam.ResetUnlocked();
        p.projectionParam.Reset();
    });
    ReadFirstElement<_2DFootageProperty::UnProjectionParam>(
        text, [](_2DFootageProperty::UnProjectionParam& p, Qel::XmlReader& reader) {
            p.ReadChildXml(reader);
            Check(Finite(p.fov, p.banishingPoint.x, p.banishingPoint.y));
            Check(Finite(p.anchorPoint.x, p.anchorPoint.y) && Finite(p.position.x, p.position.y));
            p.MergeProjection(ProjectProperty());
        });
    ReadFirstElement<_2DFootageProperty::UnProjectionParam>(
        text, [](_2DFootageProperty::UnProjectionParam& p, Qel::XmlReader& reader) { p.ReadXml(reader); });
    ReadFirstElement<_2DFootageProperty::LayerProperty>(
        text, [](_2DFootageProperty::LayerProperty& p, Qel::XmlReader& reader) {
            p.ReadXml(reader);
            Check(p.depthType <= kDepthTypePrim);
        });
    ReadFirstElement<_2DFootageProperty::UnProjectionPlaneProperty>(
        text, [](_2DFootageProperty::UnProjectionPlaneProperty& p, Qel::XmlReader& reader) {
            p.ReadXml(reader);
            for (const auto* v : {&p.position, &p.direction, &p.translation, &p.realPosition})
                Check(Finite(v->x, v->y, v->z));
            Check(Finite(p.anchorPoint.x, p.anchorPoint.y) && Finite(p.rotation.x, p.rotation.y));
        });
    {
        Qel::XmlReader reader(text);
        while (reader.Next()) {
            if (reader.IsStart()) {
                UnProjectionPlane plane(nullptr);
                plane.Load(reader);
                Qel::XmlWriter writer;
                plane.Save(writer);
                const UnProjectionPlane::Property p = plane.GetProperty();
                for (const auto* v : {&p.position, &p.direction, &p.translation, &p.realPosition})
                    Check(Finite(v->x, v->y, v->z));
                break;
            }
        }
    }
    ReadFirstElement<_2DFootageProperty::DepthMapProperty>(
        text, [](_2DFootageProperty::DepthMapProperty& p, Qel::XmlReader& reader) {
            p.ReadXml(reader);
            Check(p.depthMapInterp <= kDepthMapInterpCubicSpline);
        });
    ReadFirstElement<TransformParam>(text, [](TransformParam& p, Qel::XmlReader& reader) {
        p.ReadXml(reader);
        for (uint32_t c = 0; c < kTransformChannelCount; ++c) {
            Check(p.transformInterp[c] <= kTransformInterpLinear);
            if (c != kChannelOpacity)
                Check(Finite(p.Vector(c).x, p.Vector(c).y, p.Vector(c).z));
        }
        Check(Finite(p.opacity));
    });
    ReadFirstElement<_2DFrameProperty>(text, [](_2DFrameProperty& p, Qel::XmlReader& reader) { p.ReadXml(reader); });
    ReadFirstElement<_2DLayerProperty>(text, [](_2DLayerProperty& p, Qel::XmlReader& reader) { p.ReadXml(reader); });
    ReadFirstElement<CompositeProperty>(text, [](CompositeProperty& p, Qel::XmlReader& reader) {
        p.ReadXml(reader);
        Check(p.projectionParam.measureScreenSize <= kMeasureVertically);
        // The camera rules on whatever the file gave.
        CompositeProperty::MergeProjection(p.projectionParam, ProjectProperty());
        CompositeProperty::ApplyProjection(p.projectionParam, ProjectProperty());
        CompositeProperty::UpdateCameraDepth(p.projectionParam);
    });
    ReadFirstElement<CompositeLayerProperty>(text, [](CompositeLayerProperty& p, Qel::XmlReader& reader) {
        p.ReadXml(reader);
        Check(p.frameAddress <= kFrameAddressPause);
    });
    ReadFirstElement<CompositeFrameProperty>(
        text, [](CompositeFrameProperty& p, Qel::XmlReader& reader) { p.ReadXml(reader); });
    ReadFirstElement<MovieLayerProperty>(text, [](MovieLayerProperty& p, Qel::XmlReader& reader) { p.ReadXml(reader); });
    ReadFirstElement<SoundLayerProperty>(text, [](SoundLayerProperty& p, Qel::XmlReader& reader) { p.ReadXml(reader); });
    ReadFirstElement<SoundFrameProperty>(text, [](SoundFrameProperty& p, Qel::XmlReader& reader) { p.ReadXml(reader); });
    ReadFirstElement<MovieFrameProperty>(text, [](MovieFrameProperty& p, Qel::XmlReader& reader) { p.ReadXml(reader); });
    ReadFirstElement<_3DFrameProperty>(text, [](_3DFrameProperty& p, Qel::XmlReader& reader) { p.ReadXml(reader); });
    {
        Qel::XmlReader reader(text);
        while (reader.Next()) {
            if (reader.IsStart()) {
                _3DLayerProperty p;
                p.ReadXml(reader);
                break;
            }
        }
    }
    return 0;
}
