#pragma once
// Which of a commit-mode field's change reports a labelled row passes on. The toolkit's edit
// reports its text once more at the end of every frame's batch of typed text, even when the
// batch only pressed Enter or Escape, whose own report (or commit) came just before. The rows
// promise their pages one report per change: Enter with a pending edit gives text-changed,
// changed, entered; Enter without one changed, entered; Escape one text-changed with the
// restored text. So inside one batch a commit-mode field's report that repeats the text the row
// has just passed on or seen committed is dropped; every other report passes.
//
// A batch opens when the focused field's text-input list fires (just before the field reads the
// typed text) and closes at that field's next post-update step, later in the same frame.
// Main thread only.
#include "base/String.h"
#include "framework/widgets/Edit.h"

namespace Ostrel::Windows::Controls {

class FieldReports {
public:
    FieldReports() = default;
    FieldReports(const FieldReports&) = delete;
    FieldReports& operator=(const FieldReports&) = delete;

    // Connects the batch markers to a field's lists; Disconnect removes them again.
    void Watch(Zorbel::Windows::Controls::Edit& field);
    void Disconnect(Zorbel::Windows::Controls::Edit& field);

    // Whether the field's change report is passed on; a passed report is remembered.
    bool PassChange(const Zorbel::Windows::Controls::Edit& field, const Zorbel::Windows::Text& text);
    // Remembers a commit of the field's text.
    void NoteCommit(const Zorbel::Windows::Controls::Edit& field, const Zorbel::Windows::Text& text);

    // The batch markers: false, so the field reads its text as usual.
    bool OnBatchBegins(Zorbel::Windows::IWindow* field, Zorbel::Windows::Text text);
    void OnBatchEnds(Zorbel::Windows::IWindow* field);

private:
    void Note(const Zorbel::Windows::Controls::Edit& field, const Zorbel::Windows::Text& text);

    // The field whose batch is open, null between batches.
    const Zorbel::Windows::IWindow* batchField_ = nullptr;
    // What the row last passed on or saw committed in the open batch.
    bool noted_ = false;
    Qel::String<char16_t> notedText_;
};

} // namespace Ostrel::Windows::Controls
