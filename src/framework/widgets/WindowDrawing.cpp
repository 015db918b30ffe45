// Drawing a window tree: each visible window that draws itself gets Draw, clipped through the
// stencil levels of Display::StencilClip where it or its children ask for it, and popup-layer
// windows are handed to the root to be drawn after the whole tree. Also the window colour
// (brightness, alpha, selection feedback) and the two cached tests that drawing and hit testing
// share: whether a window has a visible area, and whether its children overflow it.
#include "framework/widgets/Window.h"

#include "framework/app/Display.h"
#include "framework/app/Draw.h"
#include "framework/widgets/RootWindow.h"
#include "framework/widgets/WindowWalk.h"
#include "platform/Gl.h"

#include <algorithm>
#include <cmath>

namespace Zorbel::Windows {

namespace {

// The highlight tint: blue 255, green 224, red 192, alpha 255.
uint32_t g_highlightTint = 0xFFC0E0FFu;

constexpr float kEmptyAxis = 1.1920929e-7f;
// A child reaching beyond its parent by at most this much is not clipped: borders and focus
// frames may stick out a little.
constexpr float kOverflowTolerance = 0.01f;
constexpr uint8_t kFullBrightness = 128;
constexpr uint8_t kDimmedBrightness = 96;

uint8_t TargetBrightness(const IWindow* w) { return w->HasState(State::kActive) ? kFullBrightness : kDimmedBrightness; }

} // namespace

uint32_t GetHighlightTint() { return g_highlightTint; }
void SetHighlightTint(uint32_t tint) { g_highlightTint = tint; }

struct DrawTraversal {
    // One stencil level shaped like the window's rectangle.
    static void ClipRectangle(IWindow* w)
    {
        Display::StencilClip::BeginMask(true);
        if (Draw::CanDraw(Draw::UnitSquareBuffer)) {
            glPushMatrix();
            glColor4ub(255, 255, 255, 255);
            glTranslatef(w->GetPosition(0), w->GetPosition(1), 0.0f);
            glScalef(w->GetSize(0), w->GetSize(1), 1.0f);
            Draw::DrawBuffer(Draw::UnitSquareBuffer, GL_QUADS, 4);
            glPopMatrix();
        }
        Display::StencilClip::EndMask();
        Display::StencilClip::Push();
    }

    // The window, then its children in order, each popup-layer child listed in `popups` instead
    // (for the root to draw later); a window whose drawing pushed a stencil level pops it after
    // its children.
    static void Visit(IWindow* top, ChildArray* popups)
    {
        // One entry per window whose children are being drawn: whether it pushed a level.
        std::vector<bool> pushedLevels;
        const auto pre = [&](IWindow* w) {
            if (w != top && w->HasState(State::kPopupLayer)) {
                if (popups)
                    popups->PushBack(WindowPtr(w));
                return WalkStep::kSkip;
            }
            if (!w->HasState(State::kVisible))
                return WalkStep::kSkip;
            bool pushed = false;
            if (w->HasVisibleArea()) {
                if (w->HasStyle(Style::kDrawsItself)) {
                    if (w->ClipsSelf()) {
                        ClipRectangle(w);
                        pushed = true;
                    }
                    w->Draw();
                }
                const bool overflow = w->ChildrenOverflow();
                if (!overflow && pushed) {
                    Display::StencilClip::Pop();
                    pushed = false;
                } else if (overflow && !pushed) {
                    ClipRectangle(w);
                    pushed = true;
                }
            }
            pushedLevels.push_back(pushed);
            return WalkStep::kChildren;
        };
        const auto post = [&](IWindow*) {
            if (pushedLevels.back())
                Display::StencilClip::Pop();
            pushedLevels.pop_back();
        };
        WalkWindows(top, pre, post);
    }
};

void DrawWindowTree(IWindow* window, ChildArray* popups) { DrawTraversal::Visit(window, popups); }

bool IWindow::HasVisibleArea()
{
    if (state_ & State::kVisibleAreaDirty) {
        state_ &= ~State::kVisibleAreaDirty;
        bool visible = true;
        if (parent_) {
            float lo[2], hi[2];
            for (uint32_t a = 0; a < 2; ++a) {
                lo[a] = GetPosition(a);
                hi[a] = lo[a] + GetSize(a);
            }
            IWindow* chain = HasState(State::kPopupLayer) ? static_cast<IWindow*>(root_) : parent_;
            // The window without parent (the root) ends the chain: everything up to it is inside.
            while (visible && chain && chain->parent_) {
                for (uint32_t a = 0; a < 2 && visible; ++a) {
                    const float size = chain->GetSize(a);
                    if (std::fabs(size) <= kEmptyAxis) {
                        visible = false;
                        break;
                    }
                    const float p = chain->GetPosition(a);
                    lo[a] = std::max(lo[a], p);
                    hi[a] = std::min(hi[a], p + size);
                    if (hi[a] < lo[a])
                        visible = false;
                }
                chain = chain->HasState(State::kPopupLayer) ? static_cast<IWindow*>(chain->root_) : chain->parent_;
            }
        }
        SetStateBits(State::kHasVisibleArea, visible);
    }
    return HasState(State::kHasVisibleArea);
}

bool IWindow::ChildrenOverflow()
{
    if (state_ & State::kOverflowDirty) {
        state_ &= ~State::kOverflowDirty;
        bool overflow = false;
        for (uint32_t i = 0; i < children_.Count() && !overflow; ++i) {
            IWindow* c = children_[i].Get();
            if (c->HasState(State::kPopupLayer))
                continue;
            for (uint32_t a = 0; a < 2; ++a) {
                const float lo = GetPosition(a), hi = lo + GetSize(a);
                const float clo = c->GetPosition(a), chi = clo + c->GetSize(a);
                if (clo < lo - kOverflowTolerance || chi > hi + kOverflowTolerance)
                    overflow = true;
            }
        }
        SetStateBits(State::kOverflows, overflow);
    }
    return HasState(State::kOverflows);
}

uint8_t IWindow::GetAlpha()
{
    if (state_ & State::kAlphaDirty) {
        // Each dirty window takes its parent's alpha. A dirty chain above is settled from its
        // top down, without a call per level (a tree may be deep).
        const auto settle = [](IWindow* w) {
            w->state_ &= ~State::kAlphaDirty;
            const uint32_t alpha = w->parent_ ? static_cast<uint8_t>(w->parent_->style_ >> Style::kAlphaShift) : 128u;
            w->style_ = (w->style_ & ~(0xFFu << Style::kAlphaShift)) | (alpha << Style::kAlphaShift);
        };
        if (parent_ && (parent_->state_ & State::kAlphaDirty)) {
            std::vector<IWindow*> chain;
            for (IWindow* w = parent_; w && (w->state_ & State::kAlphaDirty); w = w->parent_)
                chain.push_back(w);
            for (size_t i = chain.size(); i-- > 0;)
                settle(chain[i]);
        }
        settle(this);
    }
    return static_cast<uint8_t>(style_ >> Style::kAlphaShift);
}

void IWindow::StepBrightness(uint32_t deltaMs)
{
    const uint8_t target = TargetBrightness(this);
    uint8_t l = GetBrightness();
    if (state_ & State::kBrightnessDirty) {
        state_ &= ~State::kBrightnessDirty;
        l = target;
    } else if (l != target) {
        const uint32_t step = std::max<uint32_t>(1, deltaMs * 128 / 1000);
        if (l < target)
            l = static_cast<uint8_t>(std::min<uint32_t>(target, l + step));
        else
            l = static_cast<uint8_t>(l > target + step ? l - step : target);
    }
    style_ = (style_ & ~Style::kBrightnessMask) | l;
}

void IWindow::ModulateColor(uint32_t& colour)
{
    const uint32_t a = GetAlpha();
    if (state_ & State::kBrightnessDirty) {
        state_ &= ~State::kBrightnessDirty;
        style_ = (style_ & ~Style::kBrightnessMask) | TargetBrightness(this);
    }
    const uint32_t l = GetBrightness();
    uint32_t c = colour_;
    uint32_t bytes[4] = {c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF, c >> 24};
    if (a != 128)
        bytes[3] = bytes[3] * a >> 7;
    if (l != 128)
        for (int i = 0; i < 3; ++i)
            bytes[i] = bytes[i] * l >> 7;
    if (HasState(State::kGhosted))
        bytes[3] >>= 1;
    if (HasState(State::kHighlighted))
        for (int i = 0; i < 4; ++i)
            bytes[i] = bytes[i] * ((g_highlightTint >> (8 * i)) & 0xFF) / 255;
    for (int i = 0; i < 4; ++i)
        bytes[i] = std::min<uint32_t>(bytes[i], 255);
    colour = bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (bytes[3] << 24);
}

} // namespace Zorbel::Windows
