#pragma once
// A window class that logs every virtual call it gets ("a.OnButtonPressed(0)") and every event
// list that fires on it ("a:buttonPressed(0)") into one ordered log shared by a test's windows.
// Each list has one recording listener, connected at construction; what it answers is set per
// list (false by default, so the virtual fallback runs). The per-frame passes (update,
// post-update, layout, layout done, geometry, draw) are logged only when the log asks for them.
// A window may draw itself as one flat quad of its modulated colour through the shared
// unit-square buffer.
#include "framework/app/Draw.h"
#include "framework/app/GlStateStack.h"
#include "framework/widgets/RootWindow.h"
#include "platform/Gl.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace TestSupport {

struct EventLog {
    std::vector<std::string> entries;
    bool framePasses = false;

    void Clear() { entries.clear(); }
    // Entries that start with prefix, in order.
    std::vector<std::string> With(const std::string& prefix) const
    {
        std::vector<std::string> out;
        for (const std::string& e : entries)
            if (e.compare(0, prefix.size(), prefix) == 0)
                out.push_back(e);
        return out;
    }
    size_t Count(const std::string& entry) const
    {
        size_t n = 0;
        for (const std::string& e : entries)
            n += e == entry;
        return n;
    }
};

class RecordingWindow : public Zorbel::Windows::IWindow {
public:
    using IWindow = Zorbel::Windows::IWindow;
    using Text = Zorbel::Windows::Text;
    using WindowPtr = Zorbel::Windows::WindowPtr;

    RecordingWindow(std::string name, EventLog* log) : name(std::move(name)), log(log) { ConnectAll(); }

    static Qel::IntrusivePtr<RecordingWindow> Make(const std::string& name, EventLog* log)
    {
        return Qel::MakeCounted<RecordingWindow>(name, log);
    }
    // A window at (x, y) of size (w, h) in interface units, placed absolutely in its parent.
    static Qel::IntrusivePtr<RecordingWindow> MakeAt(const std::string& name, EventLog* log, float x, float y, float w,
                                                     float h)
    {
        auto window = Make(name, log);
        window->Place(x, y, w, h);
        return window;
    }
    void Place(float x, float y, float w, float h)
    {
        SetPositionSpec(0, {Zorbel::Windows::Unit::kAt, x});
        SetPositionSpec(1, {Zorbel::Windows::Unit::kAt, y});
        SetSizeSpec(0, {Zorbel::Windows::Unit::kAbsolute, w});
        SetSizeSpec(1, {Zorbel::Windows::Unit::kAbsolute, h});
    }

    std::string name;
    EventLog* log;
    // What the recording listener of a list answers, by list name; false when not given.
    std::map<std::string, bool> answers;
    // Called after every logged entry (a test's reaction: remove a window, close, ...).
    std::function<void(RecordingWindow&, const std::string&)> react;
    // OnUpdate without calling the base operation.
    bool skipBaseUpdate = false;
    // Runs at the start of every OnUpdate.
    std::function<void(RecordingWindow&)> onUpdate;
    // Draws one flat quad of the modulated colour when set.
    bool drawQuad = false;
    bool clips = false;
    uint32_t drawnColour = 0; // the modulated colour of the last Draw

    // --- Virtual operations -------------------------------------------------------------------------
    bool ClipsSelf() override { return clips; }
    void OnUpdate() override
    {
        Frame("OnUpdate()");
        if (onUpdate)
            onUpdate(*this);
        if (!skipBaseUpdate)
            IWindow::OnUpdate();
    }
    void OnPostUpdate() override { Frame("OnPostUpdate()"), IWindow::OnPostUpdate(); }
    void OnLayout() override { Frame("OnLayout()"), IWindow::OnLayout(); }
    void OnLayoutDone() override { Frame("OnLayoutDone()"), IWindow::OnLayoutDone(); }
    void OnGeometry() override { Frame("OnGeometry()"), IWindow::OnGeometry(); }
    void Draw() override
    {
        Frame("Draw()");
        ModulateColor(drawnColour);
        if (drawQuad)
            FillQuad(this, drawnColour);
        IWindow::Draw();
    }
    void OnAttached() override { Call("OnAttached()"); }
    void OnSubtreeAttached() override { Call("OnSubtreeAttached()"); }
    void OnDetached() override { Call("OnDetached()"); }
    void OnChildAdded(IWindow* w) override { Call("OnChildAdded(" + NameOf(w) + ")"); }
    void OnChildRemoved(IWindow* w) override { Call("OnChildRemoved(" + NameOf(w) + ")"); }
    void OnButtonHeld(uint32_t b) override { Call("OnButtonHeld(" + std::to_string(b) + ")"); }
    void OnButtonPressed(uint32_t b) override
    {
        Call("OnButtonPressed(" + std::to_string(b) + ")");
        if (GetRoot())
            IWindow::OnButtonPressed(b);
    }
    void OnActivate(uint32_t b) override { Call("OnActivate(" + std::to_string(b) + ")"); }
    void OnButtonReleased(uint32_t b) override { Call("OnButtonReleased(" + std::to_string(b) + ")"); }
    void OnDoubleClick(uint32_t b) override
    {
        Call("OnDoubleClick(" + std::to_string(b) + ")");
        if (GetRoot())
            IWindow::OnDoubleClick(b);
    }
    void OnButtonRepeat(uint32_t b) override
    {
        Call("OnButtonRepeat(" + std::to_string(b) + ")");
        IWindow::OnButtonRepeat(b);
    }
    void OnReservedA() override { Call("OnReservedA()"); }
    void OnReservedB() override { Call("OnReservedB()"); }
    void OnKeyHeld(uint32_t k) override { Call("OnKeyHeld(" + std::to_string(k) + ")"); }
    void OnKeyPressed(uint32_t k) override
    {
        Call("OnKeyPressed(" + std::to_string(k) + ")");
        IWindow::OnKeyPressed(k);
    }
    void OnKeyInput(uint32_t k) override { Call("OnKeyInput(" + std::to_string(k) + ")"); }
    void OnKeyReleased(uint32_t k) override { Call("OnKeyReleased(" + std::to_string(k) + ")"); }
    void OnKeyRepeat(uint32_t k) override
    {
        Call("OnKeyRepeat(" + std::to_string(k) + ")");
        IWindow::OnKeyRepeat(k);
    }
    void OnTextInput(Text t) override { Call("OnTextInput(" + Utf8(t) + ")"); }
    void OnShortcut() override { Call("OnShortcut()"); }
    void OnActiveChildChanged(IWindow* w) override { Call("OnActiveChildChanged(" + NameOf(w) + ")"); }
    void OnFocusNavigated(IWindow* w) override { Call("OnFocusNavigated(" + NameOf(w) + ")"); }
    void OnDropAlt(const WindowPtr& w) override { Call("OnDropAlt(" + NameOf(w.Get()) + ")"); }
    bool OnDrop(IWindow* w, uint32_t b) override
    {
        Call("OnDrop(" + NameOf(w) + "," + std::to_string(b) + ")");
        return true;
    }
    bool OnFilesDropped(Text t) override
    {
        Call("OnFilesDropped(" + Utf8(t) + ")");
        return true;
    }

    static std::string NameOf(IWindow* w)
    {
        if (!w)
            return "-";
        auto* r = dynamic_cast<RecordingWindow*>(w);
        return r ? r->name : (w->IsKindOf(&Zorbel::Windows::RootWindow::kTypeTag) ? "root" : "?");
    }
    static std::string Utf8(Text t)
    {
        std::string out;
        for (uint32_t i = 0; i < t.Length(); ++i)
            out += t.Text()[i] < 0x80 ? static_cast<char>(t.Text()[i]) : '?';
        return out;
    }

    // A flat quad over the window's rectangle through the shared unit square.
    static void FillQuad(IWindow* w, uint32_t colour)
    {
        if ((colour >> 24) == 0)
            return;
        Zorbel::GetGlStateStack().SetTexture2D(false);
        glColor4ub(static_cast<GLubyte>(colour >> 16), static_cast<GLubyte>(colour >> 8), static_cast<GLubyte>(colour),
                   static_cast<GLubyte>(colour >> 24));
        glPushMatrix();
        glTranslatef(w->GetPosition(0), w->GetPosition(1), 0.0f);
        glScalef(w->GetSize(0), w->GetSize(1), 1.0f);
        Zorbel::Draw::DrawBuffer(Zorbel::Draw::UnitSquareBuffer, GL_QUADS, 4);
        glPopMatrix();
    }

private:
    void Add(const std::string& entry)
    {
        if (log)
            log->entries.push_back(entry);
        if (react)
            react(*this, entry);
    }
    void Call(const std::string& what) { Add(name + "." + what); }
    void Frame(const std::string& what)
    {
        if (log && log->framePasses)
            Add(name + "." + what);
    }
    bool List(const std::string& list, const std::string& args)
    {
        Add(name + ":" + list + "(" + args + ")");
        auto it = answers.find(list);
        return it != answers.end() && it->second;
    }
    void FrameList(const std::string& list)
    {
        if (log && log->framePasses)
            Add(name + ":" + list + "()");
    }

    bool L0(IWindow*) { return List("attached", ""); }
    bool L1(IWindow*) { return List("subtreeAttached", ""); }
    bool L2(IWindow*) { return List("detached", ""); }
    bool L3(IWindow*, IWindow* w) { return List("childAdded", NameOf(w)); }
    bool L4(IWindow*, IWindow* w) { return List("childRemoved", NameOf(w)); }
    bool L5(IWindow*, uint32_t b) { return List("buttonHeld", std::to_string(b)); }
    bool L6(IWindow*, uint32_t b) { return List("buttonPressed", std::to_string(b)); }
    bool L7(IWindow*, uint32_t b) { return List("activate", std::to_string(b)); }
    bool L8(IWindow*, uint32_t b) { return List("buttonReleased", std::to_string(b)); }
    bool L9(IWindow*, uint32_t b) { return List("doubleClick", std::to_string(b)); }
    bool L10(IWindow*, uint32_t b) { return List("buttonRepeat", std::to_string(b)); }
    bool L11(IWindow*) { return List("reservedA", ""); }
    bool L12(IWindow*) { return List("reservedB", ""); }
    bool L13(IWindow*, uint32_t k) { return List("keyHeld", std::to_string(k)); }
    bool L14(IWindow*, uint32_t k) { return List("keyPressed", std::to_string(k)); }
    bool L15(IWindow*, uint32_t k) { return List("keyInput", std::to_string(k)); }
    bool L16(IWindow*, uint32_t k) { return List("keyReleased", std::to_string(k)); }
    bool L17(IWindow*, uint32_t k) { return List("keyRepeat", std::to_string(k)); }
    bool L18(IWindow*, Text t) { return List("textInput", Utf8(t)); }
    bool L19(IWindow*) { return List("shortcut", ""); }
    bool L20(IWindow*, IWindow* w) { return List("activeChildChanged", NameOf(w)); }
    bool L21(IWindow*, IWindow* w) { return List("focusNavigated", NameOf(w)); }
    bool L22(IWindow*, bool*) { return List("canDrag", ""); }
    bool L23(IWindow*, IWindow* w, bool*) { return List("acceptsDrop", NameOf(w)); }
    bool L24(IWindow*, Text t, bool*) { return List("acceptsFiles", Utf8(t)); }
    bool L25(IWindow*, const WindowPtr& w) { return List("dropAlt", NameOf(w.Get())); }
    bool L26(IWindow*, IWindow* w, uint32_t b) { return List("drop", NameOf(w) + "," + std::to_string(b)); }
    bool L27(IWindow*, Text t) { return List("filesDropped", Utf8(t)); }
    void L28(IWindow*) { FrameList("update"); }
    void L29(IWindow*) { FrameList("postUpdate"); }
    void L30(IWindow*) { FrameList("layout"); }
    void L31(IWindow*) { FrameList("layoutDone"); }
    void L32(IWindow*) { FrameList("geometry"); }
    void L33(IWindow*) { FrameList("draw"); }

    void ConnectAll()
    {
        auto& e = events;
        e.attached.Connect(this, &RecordingWindow::L0);
        e.subtreeAttached.Connect(this, &RecordingWindow::L1);
        e.detached.Connect(this, &RecordingWindow::L2);
        e.childAdded.Connect(this, &RecordingWindow::L3);
        e.childRemoved.Connect(this, &RecordingWindow::L4);
        e.buttonHeld.Connect(this, &RecordingWindow::L5);
        e.buttonPressed.Connect(this, &RecordingWindow::L6);
        e.activate.Connect(this, &RecordingWindow::L7);
        e.buttonReleased.Connect(this, &RecordingWindow::L8);
        e.doubleClick.Connect(this, &RecordingWindow::L9);
        e.buttonRepeat.Connect(this, &RecordingWindow::L10);
        e.reservedA.Connect(this, &RecordingWindow::L11);
        e.reservedB.Connect(this, &RecordingWindow::L12);
        e.keyHeld.Connect(this, &RecordingWindow::L13);
        e.keyPressed.Connect(this, &RecordingWindow::L14);
        e.keyInput.Connect(this, &RecordingWindow::L15);
        e.keyReleased.Connect(this, &RecordingWindow::L16);
        e.keyRepeat.Connect(this, &RecordingWindow::L17);
        e.textInput.Connect(this, &RecordingWindow::L18);
        e.shortcut.Connect(this, &RecordingWindow::L19);
        e.activeChildChanged.Connect(this, &RecordingWindow::L20);
        e.focusNavigated.Connect(this, &RecordingWindow::L21);
        e.canDrag.Connect(this, &RecordingWindow::L22);
        e.acceptsDrop.Connect(this, &RecordingWindow::L23);
        e.acceptsFiles.Connect(this, &RecordingWindow::L24);
        e.dropAlt.Connect(this, &RecordingWindow::L25);
        e.drop.Connect(this, &RecordingWindow::L26);
        e.filesDropped.Connect(this, &RecordingWindow::L27);
        e.update.Connect(this, &RecordingWindow::L28);
        e.postUpdate.Connect(this, &RecordingWindow::L29);
        e.layout.Connect(this, &RecordingWindow::L30);
        e.layoutDone.Connect(this, &RecordingWindow::L31);
        e.geometry.Connect(this, &RecordingWindow::L32);
        e.draw.Connect(this, &RecordingWindow::L33);
    }
};

using RecordingPtr = Qel::IntrusivePtr<RecordingWindow>;

} // namespace TestSupport
