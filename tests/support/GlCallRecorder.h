#pragma once
// Records the GL state calls of the render-state stack as readable lines ("glEnable(GL_BLEND)"),
// optionally passing them on to OpenGL. Installed for the recorder's lifetime; one at a time.
// On request it also records the buffer-object calls that create and fill buffers, and the
// deletions of buffer and texture names.
#include "framework/app/GlEntryPoints.h"
#include "framework/app/GlStateStack.h"
#include "framework/app/TextureDeletion.h"
#include "platform/Gl.h"

#include <string>
#include <vector>

namespace TestSupport {

class GlCallRecorder {
public:
    explicit GlCallRecorder(bool forwardToGl = false) : saved_(Zorbel::GetGlStateCalls()), forward_(forwardToGl)
    {
        current_ = this;
        Zorbel::GlStateCalls& c = Zorbel::GetGlStateCalls();
        c.enable = [](uint32_t cap) { current_->Add("glEnable(" + Name(cap) + ")", [&] { current_->saved_.enable(cap); }); };
        c.disable = [](uint32_t cap) { current_->Add("glDisable(" + Name(cap) + ")", [&] { current_->saved_.disable(cap); }); };
        c.blendFunc = [](uint32_t s, uint32_t d) {
            current_->Add("glBlendFunc(" + Name(s) + ", " + Name(d) + ")", [&] { current_->saved_.blendFunc(s, d); });
        };
        c.alphaFunc = [](uint32_t f, float r) {
            current_->Add("glAlphaFunc(" + Name(f) + ", " + Number(r) + ")", [&] { current_->saved_.alphaFunc(f, r); });
        };
        c.depthFunc = [](uint32_t f) { current_->Add("glDepthFunc(" + Name(f) + ")", [&] { current_->saved_.depthFunc(f); }); };
        c.bindTexture = [](uint32_t t, uint32_t n) {
            current_->Add("glBindTexture(" + Name(t) + ", " + std::to_string(n) + ")", [&] { current_->saved_.bindTexture(t, n); });
        };
        c.cullFace = [](uint32_t m) { current_->Add("glCullFace(" + Name(m) + ")", [&] { current_->saved_.cullFace(m); }); };
    }
    ~GlCallRecorder()
    {
        Zorbel::GetGlStateCalls() = saved_;
        // Only while the table still holds this recorder's entries: a context torn down since has
        // cleared it, and its old entry points must not come back.
        Zorbel::BufferObjectTable& t = Zorbel::GetBufferObjectTable();
        if (bufferCalls_ && t.glBufferDataARB == &BufferData) {
            t.glGenBuffersARB = buffers_.glGenBuffersARB;
            t.glBufferDataARB = buffers_.glBufferDataARB;
            t.glBufferSubDataARB = buffers_.glBufferSubDataARB;
        }
        if (deletions_) {
            if (t.glDeleteBuffersARB == &DeleteBuffers)
                t.glDeleteBuffersARB = deleteBuffers_;
            Zorbel::SetTextureDeletionObserver(nullptr);
        }
        current_ = nullptr;
    }

    // Also records glGenBuffersARB, glBufferDataARB and glBufferSubDataARB (always passed on to
    // OpenGL). Call after the entry points were loaded (in a frame test, from on-initialise).
    void RecordBufferCalls()
    {
        Zorbel::BufferObjectTable& t = Zorbel::GetBufferObjectTable();
        buffers_ = t;
        bufferCalls_ = true;
        t.glGenBuffersARB = &GenBuffers;
        t.glBufferDataARB = &BufferData;
        t.glBufferSubDataARB = &BufferSubData;
    }
    // Also records the deletions of buffer names through the buffer-object table
    // ("glDeleteBuffersARB(n)", passed on) and every texture name the program deletes
    // ("glDeleteTextures(n)", whether or not a context is there to take it). Call after the
    // entry points were loaded; a context torn down since has cleared the buffer entry.
    void RecordDeletions()
    {
        Zorbel::BufferObjectTable& t = Zorbel::GetBufferObjectTable();
        deletions_ = true;
        deleteBuffers_ = t.glDeleteBuffersARB;
        if (deleteBuffers_)
            t.glDeleteBuffersARB = &DeleteBuffers;
        Zorbel::SetTextureDeletionObserver(&ObserveTextureDeletion);
    }
    GlCallRecorder(const GlCallRecorder&) = delete;
    GlCallRecorder& operator=(const GlCallRecorder&) = delete;

    std::vector<std::string> calls;

    // The calls so far, and a fresh start.
    std::vector<std::string> Take()
    {
        std::vector<std::string> taken;
        taken.swap(calls);
        return taken;
    }

    static std::string Name(uint32_t value)
    {
        switch (value) {
        case GL_BLEND: return "GL_BLEND";
        case GL_TEXTURE_2D: return "GL_TEXTURE_2D";
        case GL_ALPHA_TEST: return "GL_ALPHA_TEST";
        case GL_DEPTH_TEST: return "GL_DEPTH_TEST";
        case GL_CULL_FACE: return "GL_CULL_FACE";
        case GL_BACK: return "GL_BACK";
        case GL_ZERO: return "GL_ZERO";
        case GL_ONE: return "GL_ONE";
        case GL_SRC_ALPHA: return "GL_SRC_ALPHA";
        case GL_ONE_MINUS_SRC_ALPHA: return "GL_ONE_MINUS_SRC_ALPHA";
        case GL_NEVER: return "GL_NEVER";
        case GL_LESS: return "GL_LESS";
        case GL_EQUAL: return "GL_EQUAL";
        case GL_LEQUAL: return "GL_LEQUAL";
        case GL_GREATER: return "GL_GREATER";
        case GL_NOTEQUAL: return "GL_NOTEQUAL";
        case GL_GEQUAL: return "GL_GEQUAL";
        case GL_ALWAYS: return "GL_ALWAYS";
        default: return std::to_string(value);
        }
    }

private:
    static std::string Number(float value)
    {
        std::string text = std::to_string(value);
        while (text.size() > 1 && text.back() == '0' && text[text.size() - 2] != '.')
            text.pop_back();
        return text;
    }
    template <typename Forward>
    void Add(std::string call, Forward forward)
    {
        calls.push_back(std::move(call));
        if (forward_)
            forward();
    }

    static void GLAPIENTRY DeleteBuffers(GLsizei n, const GLuint* names)
    {
        for (GLsizei i = 0; i < n; ++i)
            current_->calls.push_back("glDeleteBuffersARB(" + std::to_string(names[i]) + ")");
        current_->deleteBuffers_(n, names);
    }
    static void ObserveTextureDeletion(int32_t n, const uint32_t* names)
    {
        for (int32_t i = 0; i < n; ++i)
            current_->calls.push_back("glDeleteTextures(" + std::to_string(names[i]) + ")");
    }
    static void GLAPIENTRY GenBuffers(GLsizei n, GLuint* names)
    {
        current_->calls.push_back("glGenBuffersARB(" + std::to_string(n) + ")");
        current_->buffers_.glGenBuffersARB(n, names);
    }
    static void GLAPIENTRY BufferData(GLenum target, GLsizeiptrARB size, const void* data, GLenum usage)
    {
        current_->calls.push_back("glBufferDataARB(" + std::to_string(size) + ")");
        current_->buffers_.glBufferDataARB(target, size, data, usage);
    }
    static void GLAPIENTRY BufferSubData(GLenum target, GLintptrARB offset, GLsizeiptrARB size, const void* data)
    {
        current_->calls.push_back("glBufferSubDataARB(" + std::to_string(offset) + ", " + std::to_string(size) + ")");
        current_->buffers_.glBufferSubDataARB(target, offset, size, data);
    }

    static inline GlCallRecorder* current_ = nullptr;
    Zorbel::BufferObjectTable buffers_;
    bool bufferCalls_ = false;
    bool deletions_ = false;
    PFNGLDELETEBUFFERSARBPROC deleteBuffers_ = nullptr;
    Zorbel::GlStateCalls saved_;
    bool forward_;
};

} // namespace TestSupport
