#pragma once
// The default project settings' element ("ProjectProperty") written out by hand, as the project
// file holds it: alone, or indented inside the document.
#include <cstddef>
#include <string>

namespace TestSupport {

// Every line (ending "\r\n") starts with indent spaces more than its own nesting asks.
inline std::string DefaultProjectPropertyXml(size_t indent = 0)
{
    static const char* const kLines[] = {
        "<ProjectProperty>\r\n",
        "    <ProjectionParam screenSize=\"{1920,1080}\" measureScreenSize=\"Horizontally\" fov=\"45.0\""
            " distance=\"2318.0\" banishingPoint=\"{0.0,0.0}\" isEnableFov=\"false\" isEnableDistance=\"false\""
            " isEnableBanishingPoint=\"false\" />\r\n",
        "    <WindowsParam export_showExportPage=\"SimpleMovie\" project_isShowProjectionArea=\"true\""
            " composite_isShowProjectionArea=\"true\" 2DFootage_isShowUnProjectionArea=\"true\""
            " 2DFootage_isShowUnProjectionPlaneArea=\"true\" 2DFootage_isShowUnProjectionPlaneAdjustAnchorArea=\"true\""
            " 2DFootage_isShowDepthMapArea=\"true\" 2DFootage_isShowReducerArea=\"true\""
            " propertyList_isTransform3D=\"false\">\r\n",
        "        <propertyList_isVisibleColumn Visible=\"false\" 3D=\"false\" Symbol=\"false\" AnchorPoint=\"false\""
            " Position=\"false\" Orientation=\"false\" Rotation=\"false\" Scale=\"false\" Opacity=\"false\" />\r\n",
        "    </WindowsParam>\r\n",
        "    <PreviewParam />\r\n",
        "    <ExportParam>\r\n",
        "        <ModelParam modelTemplate=\"Blender\" modelFileFormat=\"obj\" modelOrigin=\"Camera\""
            " modelTextureFileFormat=\"Png\" modelTextureAlign=\"NPOT\" textureSize=\"2048\" cutoffAlpha=\"0.05\""
            " primitiveScale=\"0.001\" primitiveDivide=\"1.0\" isTrianglePolygon=\"false\" isEnableOutputMapD=\"false\""
            " isEnableUTF8=\"true\" isEnableDoubleSlash=\"false\" isEnableAbsolutePath=\"true\" isEnableReducer=\"false\""
            " isEnableTextureSize=\"false\" isEnableAlphaChannel=\"true\" isEnableCutoffAlpha=\"false\""
            " isEnableFixRGB4A0=\"true\" isEnablePrimitiveAttach=\"false\" isEnableMaterialAttach=\"false\" />\r\n",
        "    </ExportParam>\r\n",
        "</ProjectProperty>\r\n",
    };
    std::string text;
    for (const char* line : kLines)
        text.append(indent, ' ').append(line);
    return text;
}

} // namespace TestSupport
