#pragma once
// The settings records of the project's toolbox, with their elements inside the document's
// "Toolbox" element: the depth tools' record, whose element name stands at two levels (an outer
// "2DFootageToolboxProperty" without attributes holding an inner one that carries them), and the
// renderer's switches, of which only the depth test and the mesh reduction are stored.
#include <cstdint>

#include "base/ConstString.h"
#include "projects/file/Enumerations.h"

namespace Qel {
class XmlReader;
class XmlWriter;
} // namespace Qel

namespace Ostrel::Projects {

struct _2DFootageToolboxProperty {
    uint32_t depthBrushOperation = kDepthBrushPen;
    uint32_t vertexAddRule = kVertexAddList;
    uint32_t size = 32;       // brush size in image vertices
    bool isSizePow = true;    // the toolbox window keeps the size to powers of two
    double power = 128.0;
    double value = 0.0;
    bool isPowerDouble = true; // the toolbox window steps the power by doubling

    static Qel::ConstString<char> GetElementName() { return "2DFootageToolboxProperty"; }
    // One element named by the record with the seven attributes.
    bool WriteXml(Qel::XmlWriter& writer) const;
    // With the reader on the outer element: its first child named by the record is read by
    // ReadXml, every other child is skipped; the reader ends on the outer element's end.
    _2DFootageToolboxProperty& ReadChildXml(Qel::XmlReader& reader);
    // With the reader on the inner element: its attributes, then its children skipped.
    _2DFootageToolboxProperty& ReadXml(Qel::XmlReader& reader);

    friend bool operator==(const _2DFootageToolboxProperty&, const _2DFootageToolboxProperty&) = default;
};

struct RendererToolboxProperty {
    bool isEnableZTest = true;
    bool isEnableAlphaTest = false;  // not stored
    bool isEnableAlphaBlend = true;  // not stored
    bool isEnableReducer = false;

    static Qel::ConstString<char> GetElementName() { return "RendererToolboxProperty"; }
    // One element with "isEnableZTest" and "isEnableReducer".
    bool WriteXml(Qel::XmlWriter& writer) const;
    // The two stored switches; children skipped.
    RendererToolboxProperty& ReadXml(Qel::XmlReader& reader);

    friend bool operator==(const RendererToolboxProperty&, const RendererToolboxProperty&) = default;
};

} // namespace Ostrel::Projects
