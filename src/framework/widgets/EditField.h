#pragma once
// The editing surface inside every Edit: it holds the text (as the glyph records of its
// TextLayout), the caret and the selection, turns keys and typed characters into edits, keeps an
// undo list of at most 128 states, copies to and pastes from the clipboard, keeps the caret in
// view and draws the selection, the text and the blinking caret. Everything it does is switched
// by its Edit's flag word; a numeric Edit routes its text through an embedded filter.
// Main thread only.
#include "base/Counted.h"
#include "base/String.h"
#include "framework/app/TextLayout.h"
#include "framework/widgets/NumericFilter.h"
#include "framework/widgets/Window.h"

namespace Zorbel::Windows::Controls {

class Edit;
class Div;

class EditField : public IWindow {
public:
    static const TypeTag kTypeTag;

    // Field flags.
    static constexpr uint32_t kCaretShown = 1;     // the caret moved or the text changed lately
    static constexpr uint32_t kMouseSelecting = 2; // a drag selection is running
    static constexpr uint32_t kRevertibleEdit = 4; // an edit of a revertible Edit is in progress
    static constexpr uint32_t kUndoPending = 8;    // edits that no undo state holds yet

    static constexpr uint32_t kNoIndex = 0xFFFFFFFFu;
    static constexpr uint32_t kUndoLimit = 128;
    static constexpr float kTextScale = 0.024f;
    // How long the caret stays lit after a change, and the blink period (half on, half off).
    static constexpr uint32_t kCaretShownMs = 500;
    static constexpr uint32_t kBlinkPeriodMs = 1024;
    static constexpr uint32_t kSelectionColour = 0xF0FFFFFFu;
    // The caret's margin inside the box and its half width.
    static constexpr float kCaretMargin = 0.0024f;
    static constexpr float kCaretHalfWidth = 0.0012f;

    struct UndoState : Qel::CountedBase<UndoState, Qel::Allocator, Qel::Threading::UnsafePolicy> {
        Qel::String<char16_t> text;
        uint32_t caret = 0;
        uint32_t anchor = kNoIndex;
        uint32_t end = kNoIndex;
    };
    using UndoStatePtr = Qel::IntrusivePtr<UndoState, Qel::Threading::UnsafePolicy>;

    explicit EditField(Edit* owner);
    ~EditField() override;

    // --- Text operations of the Edit and the application ---
    void SetText(Windows::Text text, bool quiet = false);
    void AppendText(Windows::Text text);
    void Clear();
    void EraseRange(uint32_t index, uint32_t count);
    void EraseFirstLine();
    void GetText(Qel::String<char16_t>& out) const;
    void PushUndoState(bool force);
    void ClearUndo();
    void NotifyChanged(bool quiet);
    // Commits the text (Enter, or a popup losing the focus): the committed event, unless a
    // revertible edit is in progress.
    void Commit();

    // --- Numbers ---
    void SetIntValue(int32_t v);
    void SetDoubleValue(double v);
    bool IsChangedFromDefault() const;
    // For an integer field: power-of-two mode; true when the value changed.
    bool SetPowerOfTwo(bool on);

    // --- Input from the Edit ---
    // A key press or repeat; true for the keys the field handles (33 to 40 and 46).
    bool OnKey(uint32_t key);
    // The frame's typed characters, control characters included.
    void OnText(Windows::Text text);
    // The content Div's button-pressed listener; false, so the press goes on and focuses the Edit.
    bool OnContentPressed(IWindow* window, uint32_t button);

    // --- State ---
    uint32_t GetFieldFlags() const { return fieldFlags_; }
    uint32_t GetCaret() const { return caret_; }
    uint32_t GetAnchor() const { return anchor_; }
    uint32_t GetSelectionEnd() const { return end_; }
    bool HasSelection() const { return anchor_ != kNoIndex && end_ != kNoIndex && anchor_ != end_; }
    // The caret as the application places it (clamped to the text), with no selection.
    void SetCaret(uint32_t caret);
    TextLayout* GetLayout() const { return layout_.Get(); }
    uint32_t GetLength() const { return layout_ ? layout_->records.Count() : 0; }
    uint32_t UndoCount() const { return undo_.Count(); }
    uint32_t UndoPosition() const { return undoPosition_; }
    const Qel::String<char16_t>& GetUndoText(uint32_t i) const { return undo_[i]->text; }
    const Qel::String<char16_t>& GetReportedText() const { return reportedText_; }
    // Whether the caret would be drawn in this frame.
    bool IsCaretVisible();
    // The text colour the next draw uses (before the window's modulation).
    uint32_t CurrentTextColour() const;
    Edit* GetEdit() const { return owner_; }

    IntegerFilter integerFilter;
    FloatFilter floatFilter;
    // The longest text, in UTF-16 units, that typing and pasting make in a plain (not numeric)
    // field; a paste is cut before the first character that does not fit whole. Texts that the
    // program sets are not limited.
    uint32_t maxLength = kNoIndex;
    uint32_t normalColour = 0xFFFFFFFFu;
    uint32_t changedColour = 0xFFFFFFFFu;
    uint32_t editingColour = 0xFFFF4040u;

    // --- Window slots ---
    const TypeTag* GetTypeId() const override;
    bool IsKindOf(const TypeTag* tag) const override;
    bool ClipsSelf() override;
    float LinesToHeight(uint32_t axis, float n) override;
    float GetFitSize(uint32_t axis) override;
    void OnPostUpdate() override;
    void OnLayout() override;
    void OnGeometry() override;
    void Draw() override;

    // Places the layout at the field's current position, then scrolls the caret into view.
    void RefreshOrigin();
    void ScrollCaretIntoView();

private:
    uint32_t EditFlags() const;
    bool Has(uint32_t editFlag) const { return (EditFlags() & editFlag) != 0; }
    bool IsNumeric() const;
    bool IsReadOnly() const;
    Div* ContentDiv() const;
    uint32_t EndCaret() const;
    uint32_t LineStart(uint32_t index) const;
    uint32_t LineEnd(uint32_t index) const;
    // Character steps: a surrogate pair is one character, so no caret, selection end or edit
    // lands between its two units.
    bool SplitsPair(uint32_t index) const;
    uint32_t CharStart(uint32_t index) const { return SplitsPair(index) ? index - 1 : index; }
    uint32_t CharEnd(uint32_t index) const { return SplitsPair(index) ? index + 1 : index; }
    uint32_t PreviousChar(uint32_t index) const;
    uint32_t NextChar(uint32_t index) const;

    void BeginMove();
    void EndMove(bool extend);
    void MarkEdit(uint32_t key);
    void FlushEdit();
    void BeginRevertibleEdit();
    bool DeleteSelection();
    bool InsertAtCaret(Windows::Text text);
    // Inserts pasted text without unpaired surrogates, cut to the length limit.
    void InsertPasted(Windows::Text text);
    // The numeric filter's verdict on the field's whole text.
    bool NumberAccepted() const;
    void Normalize();
    void Copy();
    void Undo();
    void Redo();
    void Revert();
    void Restore(const UndoState& state);
    void ClearSelection() { anchor_ = end_ = kNoIndex; }
    void ShowCaret();
    // After a programmatic change: selection cleared, the undo list restarted.
    void RestartUndo();

    Edit* owner_;
    uint32_t fieldFlags_ = 0;
    TextLayoutRef layout_;
    Qel::String<char16_t> reportedText_;
    Qel::String<char16_t> revertText_;
    uint32_t revertCaret_ = 0;
    uint32_t caret_ = 0;
    uint32_t anchor_ = kNoIndex;
    uint32_t end_ = kNoIndex;
    uint32_t caretStamp_ = 0;
    Qel::Array<UndoStatePtr> undo_;
    uint32_t undoPosition_ = 0;
    uint16_t groupKey_ = 0;
    float clip_[4] = {0, 0, 0, 0};
};

using EditFieldPtr = Qel::IntrusivePtr<EditField, Qel::Threading::UnsafePolicy>;

} // namespace Zorbel::Windows::Controls
