#include "export/SimpleMovieExporter.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "base/BaseServices.h"
#include "base/Callback.h"
#include "base/String.h"
#include "base/WorkAbandon.h"
#include "export/AviWriter.h"
#include "export/MovieFrameConversion.h"
#include "export/OffscreenTarget.h"
#include "framework/app/CameraMath.h"
#include "framework/app/GlEntryPoints.h"
#include "framework/app/GlStateStack.h"
#include "platform/Gl.h"
#include "projects/model/Composite.h"

namespace Ostrel::Projects {

namespace {

using MovieResult = ::Ostrel::Export::MovieResult;

constexpr float kRadiansToDegrees = 57.29577951308232f;
constexpr double kDegreesToRadians = 3.14159265358979323846 / 180.0;
// Below this length the direction to the screen's centre is taken as none (FLT_EPSILON).
constexpr float kShortestGaze = 1.1920929e-7f;

// The movie camera: the export composite's own camera, as its record holds it (the project's
// settings reach it through the merge that every project settings change applies).
Project::SimpleMovieExporter::MovieCamera TakeMovieCamera(const CompositeProperty& composite)
{
    Project::SimpleMovieExporter::MovieCamera camera;
    const CompositeProperty::ProjectionParam& p = composite.projectionParam;
    camera.width = p.screenSize.x;
    camera.height = p.screenSize.y;
    camera.measureScreenSize = p.measureScreenSize;
    camera.fov = p.fov;
    camera.distance = p.distance;
    camera.znear = p.znear;
    camera.zfar = p.zfar;
    return camera;
}

// The GL state a movie frame's render changes outside the render-state stack, put back when
// the render is done, so the window's next frame draws as if no movie frame had been made.
class FrameStateScope {
public:
    FrameStateScope()
    {
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawFramebuffer_);
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFramebuffer_);
        glGetIntegerv(GL_DRAW_BUFFER, &drawBuffer_);
        glGetIntegerv(GL_READ_BUFFER, &readBuffer_);
        glGetIntegerv(GL_VIEWPORT, viewport_);
        glGetIntegerv(GL_MATRIX_MODE, &matrixMode_);
        glGetFloatv(GL_PROJECTION_MATRIX, projection_);
        glGetFloatv(GL_MODELVIEW_MATRIX, modelView_);
        glGetFloatv(GL_COLOR_CLEAR_VALUE, clearColour_);
        glGetDoublev(GL_DEPTH_CLEAR_VALUE, &clearDepth_);
        glGetIntegerv(GL_STENCIL_CLEAR_VALUE, &clearStencil_);
        glGetBooleanv(GL_COLOR_WRITEMASK, colourMask_);
        glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask_);
        glGetIntegerv(GL_STENCIL_WRITEMASK, &stencilMask_);
        stencilTest_ = glIsEnabled(GL_STENCIL_TEST);
        scissorTest_ = glIsEnabled(GL_SCISSOR_TEST);
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture_);
        glGetIntegerv(GL_CULL_FACE_MODE, &cullFace_);
    }
    ~FrameStateScope()
    {
        const Zorbel::FramebufferTable& gl = Zorbel::GetFramebufferTable();
        gl.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(drawFramebuffer_));
        gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(readFramebuffer_));
        glDrawBuffer(GLenum(drawBuffer_));
        glReadBuffer(GLenum(readBuffer_));
        glViewport(viewport_[0], viewport_[1], viewport_[2], viewport_[3]);
        glMatrixMode(GL_PROJECTION);
        glLoadMatrixf(projection_);
        glMatrixMode(GL_MODELVIEW);
        glLoadMatrixf(modelView_);
        glMatrixMode(GLenum(matrixMode_));
        glClearColor(clearColour_[0], clearColour_[1], clearColour_[2], clearColour_[3]);
        glClearDepth(clearDepth_);
        glClearStencil(clearStencil_);
        glColorMask(colourMask_[0], colourMask_[1], colourMask_[2], colourMask_[3]);
        glDepthMask(depthMask_);
        glStencilMask(GLuint(stencilMask_));
        (stencilTest_ ? glEnable : glDisable)(GL_STENCIL_TEST);
        (scissorTest_ ? glEnable : glDisable)(GL_SCISSOR_TEST);
        // Texture binding and face culling are what the state stack's Apply sets; they go back
        // through the same calls.
        Zorbel::GlStateCalls& calls = Zorbel::GetGlStateCalls();
        calls.bindTexture(GL_TEXTURE_2D, uint32_t(texture_));
        calls.cullFace(uint32_t(cullFace_));
    }
    FrameStateScope(const FrameStateScope&) = delete;
    FrameStateScope& operator=(const FrameStateScope&) = delete;

private:
    GLint drawFramebuffer_ = 0, readFramebuffer_ = 0, drawBuffer_ = 0, readBuffer_ = 0;
    GLint viewport_[4] = {};
    GLint matrixMode_ = GL_MODELVIEW;
    GLfloat projection_[16] = {}, modelView_[16] = {};
    GLfloat clearColour_[4] = {};
    GLdouble clearDepth_ = 1.0;
    GLint clearStencil_ = 0;
    GLboolean colourMask_[4] = {GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE};
    GLboolean depthMask_ = GL_TRUE;
    GLint stencilMask_ = -1;
    GLboolean stencilTest_ = GL_FALSE, scissorTest_ = GL_FALSE;
    GLint texture_ = 0, cullFace_ = GL_BACK;
};

} // namespace

Project::SimpleMovieExporter::SimpleMovieExporter(Project* owner) : owner_(owner) {}

Project::SimpleMovieExporter::~SimpleMovieExporter() = default;

void Project::SimpleMovieExporter::ResetCopies()
{
    param_ = SimpleMovieParam();
    compositeProperty_ = CompositeProperty();
    camera_ = MovieCamera();
    frame_ = FrameCamera();
}

MovieResult Project::SimpleMovieExporter::Export(Qel::ConstString<char16_t> path)
{
    const MovieResult result = WriteAvi(path);
    readBack_.Destroy();
    output_.Destroy();
    composite_.Reset();
    ResetCopies();
    return result;
}

// The camera path ---------------------------------------------------------------------------

float Project::SimpleMovieExporter::Ease(float a, float b, float e, float t)
{
    const float linear = a + (b - a) * t;
    if (e == 0.0f)
        return linear;
    if (e > 0.0f) {
        const float out = a + (a - b) * t * (t - 2.0f);
        return e >= 1.0f ? out : linear * (1.0f - e) + out * e;
    }
    const float k = -e;
    const float in = a + (b - a) * t * t;
    return k >= 1.0f ? in : linear * (1.0f - k) + in * k;
}

Project::SimpleMovieExporter::FrameCamera Project::SimpleMovieExporter::CameraAt(const SimpleMovieParam& param,
                                                                                 double distance, uint32_t i,
                                                                                 uint32_t n)
{
    const float e = std::clamp(float(param.easing), -1.0f, 1.0f);
    const float p[3] = {float(param.position.x), float(param.position.y), -float(param.position.z)};
    const float t[3] = {float(param.translation.x), float(param.translation.y), -float(param.translation.z)};
    const float g = float(param.gaze);
    const float u = n < 2 ? 0.0f : float(i) / float(n);

    FrameCamera camera;
    for (int k = 0; k < 3; ++k) {
        float& q = camera.position[k];
        if (param.isPingpong) {
            if (u < 0.25f)
                q = Ease(p[k], p[k] + t[k], e, 4.0f * u);
            else if (u < 0.5f)
                q = Ease(p[k] + t[k], p[k], -e, 4.0f * (u - 0.25f));
            else if (u < 0.75f)
                q = Ease(p[k], p[k] - t[k], e, 4.0f * (u - 0.5f));
            else
                q = Ease(p[k] - t[k], p[k], -e, 4.0f * (u - 0.75f));
        } else {
            if (u < 0.5f)
                q = Ease(p[k] - t[k], p[k], e, 2.0f * u);
            else
                q = Ease(p[k], p[k] + t[k], -e, 2.0f * (u - 0.5f));
        }
    }
    if (g > 0.0f) {
        // Towards the centre of the screen, distance in front of the origin.
        const float d[3] = {camera.position[0], camera.position[1], camera.position[2] + float(distance)};
        const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        float v[3] = {0.0f, 0.0f, 0.0f};
        if (length > kShortestGaze) {
            v[0] = -d[0] / length;
            v[1] = -d[1] / length;
            v[2] = d[2] / length;
        }
        const Qel::PitchYaw turn = Qel::ComputeYawPitch(v);
        camera.pitch = turn.pitch * g;
        camera.yaw = turn.yaw * g;
    }
    return camera;
}

bool Project::SimpleMovieExporter::FrameCount(double time, uint64_t& frames)
{
    frames = 0;
    if (!(time > 0.0))
        return false;
    const double count = time * kFramesPerSecond + 0.5;
    // The movie's frame counters are 32 bits wide; NaN and infinity fail here too.
    if (!(count < 4294967296.0))
        return false;
    frames = uint64_t(count);
    return true;
}

// Pixels -------------------------------------------------------------------------------------

bool Project::SimpleMovieExporter::SwapRedBlue(Qel::Imaging::BitmapInfo& bitmap)
{
    using namespace Qel::Imaging;
    uint32_t size = 0, after = 0;
    bool clearFourth = false;
    switch (bitmap.format) {
    case kFormatR8G8B8: size = 3; after = kFormatB8G8R8; break;
    case kFormatB8G8R8: size = 3; after = kFormatR8G8B8; break;
    case kFormatA8R8G8B8: size = 4; after = kFormatA8B8G8R8; break;
    case kFormatA8B8G8R8: size = 4; after = kFormatA8R8G8B8; break;
    case kFormatX8R8G8B8: size = 4; after = kFormatX8B8G8R8; clearFourth = true; break;
    case kFormatX8B8G8R8: size = 4; after = kFormatX8R8G8B8; clearFourth = true; break;
    default: return false;
    }
    auto* rows = static_cast<uint8_t*>(bitmap.pixels);
    for (uint32_t y = 0; rows && y < bitmap.height; ++y) {
        uint8_t* p = rows + size_t(y) * bitmap.pitch;
        for (uint32_t x = 0; x < bitmap.width; ++x, p += size) {
            std::swap(p[0], p[2]);
            if (clearFourth)
                p[3] = 0;
        }
    }
    bitmap.format = after;
    return true;
}

// Rendering on the main thread ---------------------------------------------------------------

bool Project::SimpleMovieExporter::CreateTarget(OffscreenTarget& target, uint32_t width, uint32_t height)
{
    for (uint32_t flags : {kTargetFlags4Samples, kTargetFlags2Samples, kTargetFlagsNoSamples})
        if (target.Create(width, height, flags))
            return true;
    return false;
}

void Project::SimpleMovieExporter::RenderFrame()
{
    rendered_ = true;
    renderedPixels_ = false;
    // A post that found no main thread runs here on the caller, which owns no GL context.
    Qel::ProcedureQueue* mainQueue = Qel::GetMainQueue();
    if (!mainQueue || !mainQueue->IsOwnerThread())
        return;
    // Asked for while the program ends (its teardown serves the main queue): the movie is
    // dropped anyway, and a frame of a large picture would hold the end for a second or more.
    if (Qel::IsWorkAbandoned())
        return;
    const uint32_t width = readBack_.info.width, height = readBack_.info.height;
    if (!target_) {
        target_.reset(new (std::nothrow) OffscreenTarget);
        if (!target_)
            return;
    }
    if (!target_->IsUsable(width, height) && !CreateTarget(*target_, width, height))
        return;

    FrameStateScope saved;
    target_->BindForDrawing();
    glViewport(0, 0, GLsizei(width), GLsizei(height));
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    glStencilMask(0xFFFFFFFFu);
    glClearColor(float(compositeProperty_.backgroundColor[0]), float(compositeProperty_.backgroundColor[1]),
                 float(compositeProperty_.backgroundColor[2]), 0.0f);
    glClearDepth(1.0);
    glClearStencil(0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);

    // The frustum: the field of view spans the height when measured so, else the width.
    const float tangent = float(camera_.znear * std::tan(camera_.fov * 0.5 * kDegreesToRadians));
    const float aspect = float(width) / float(height);
    float right = tangent, top = tangent;
    if (camera_.measureScreenSize != 0)
        right = tangent * aspect;
    else
        top = tangent / aspect;
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glFrustum(-right, right, -top, top, camera_.znear, camera_.zfar);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    Zorbel::GlStateStack& stack = Zorbel::GetGlStateStack();
    if (!stack.IsEmpty())
        stack.Apply();
    glDisable(GL_STENCIL_TEST);
    glTranslatef(-frame_.position[0], -frame_.position[1], -frame_.position[2]);
    glRotatef(frame_.yaw * kRadiansToDegrees, 0.0f, 1.0f, 0.0f);
    glRotatef(frame_.pitch * kRadiansToDegrees, 1.0f, 0.0f, 0.0f);
    glRotatef(frame_.roll * kRadiansToDegrees, 0.0f, 0.0f, 1.0f);
    owner_->RenderExportView();

    renderedPixels_ = target_->ReadBack(readBack_, {0, 0, width, height});
}

void Project::SimpleMovieExporter::ReleaseTarget()
{
    Qel::ProcedureQueue* mainQueue = Qel::GetMainQueue();
    if (target_ && mainQueue && mainQueue->IsOwnerThread())
        target_.reset();
}

bool Project::SimpleMovieExporter::RenderOnMainThread()
{
    Qel::ProcedureQueue* mainQueue = Qel::GetMainQueue();
    if (!mainQueue)
        return false;
    rendered_ = false;
    renderedPixels_ = false;
    mainQueue->PostOrRun(Qel::MemFnCallback0<SimpleMovieExporter, void>(this, &SimpleMovieExporter::RenderFrame));
    return rendered_ && renderedPixels_;
}

// The export ---------------------------------------------------------------------------------

MovieResult Project::SimpleMovieExporter::WriteAvi(Qel::ConstString<char16_t> path)
{
    using namespace Qel::Imaging;
    namespace Movie = ::Ostrel::Export;

    const CompositePtr node = owner_ ? owner_->GetExportComposite() : CompositePtr();
    Composite* composite = Composite::Cast(node.Get());
    if (!composite)
        return MovieResult::kFailed;
    composite_ = node;
    const ProjectProperty project = owner_->GetProperty();
    param_ = project.exportParam.simpleMovieParam;
    uint64_t frameCount = 0;
    if (!FrameCount(param_.time, frameCount))
        return MovieResult::kFailed;
    compositeProperty_ = composite->GetProperty();
    camera_ = TakeMovieCamera(compositeProperty_);

    const bool doubled = param_.isX2Sampling;
    const Size outputSize{camera_.width, camera_.height};
    const uint64_t renderWidth = uint64_t(outputSize.width) * (doubled ? 2 : 1);
    const uint64_t renderHeight = uint64_t(outputSize.height) * (doubled ? 2 : 1);
    const Movie::VideoFrameFormat format{outputSize.width, outputSize.height,
                                         uint32_t(Movie::DibStride(outputSize.width))};
    // Refused here, before the compressor is asked: sizes and counts the movie cannot hold.
    if (!Movie::AviWriter::IsWritable(format, frameCount) || renderWidth * 4 > UINT32_MAX)
        return MovieResult::kFailed;
    if (!output_.Create(kFormatR8G8B8, outputSize, format.stride)
        || !readBack_.Create(kFormatA8B8G8R8, {uint32_t(renderWidth), uint32_t(renderHeight)},
                             uint32_t(renderWidth * 4)))
        return MovieResult::kFailed;
    BitmapLock outputLock(output_, kLockReadWrite);
    BitmapLock readBackLock(readBack_, kLockReadWrite);
    if (!outputLock || !readBackLock)
        return MovieResult::kFailed;

    std::string utf8Path;
    {
        Qel::String<char> converted;
        if (!Qel::Utf16ToUtf8(converted, path))
            return MovieResult::kFailed;
        utf8Path.assign(converted.Data(), converted.Length());
    }

    Movie::DesktopCompressorChooser desktop;
    Movie::ICompressorChooser& chooser = chooser_ ? *chooser_ : desktop;
    const Movie::MovieFrameSource frames = [&](uint32_t index) -> const uint8_t* {
        frame_ = CameraAt(param_, camera_.distance, index, uint32_t(frameCount));
        // A frame whose render gave no pixels ends the movie: nothing stale is written.
        if (!RenderOnMainThread())
            return nullptr;
        // Its rows are shared among the first pool's workers, as the program's other per-row work is.
        if (!Movie::ConvertReadBackToDib(readBack_.info, output_.info, doubled, Qel::GetFirstWorkerPool()))
            return nullptr;
        return static_cast<const uint8_t*>(output_.info.pixels);
    };
    const MovieResult result = Movie::WriteMovieFile(utf8Path, format, frameCount, chooser, frames);

    if (Qel::ProcedureQueue* mainQueue = Qel::GetMainQueue())
        mainQueue->PostOrRun(Qel::MemFnCallback0<SimpleMovieExporter, void>(this, &SimpleMovieExporter::ReleaseTarget));
    return result;
}

} // namespace Ostrel::Projects
