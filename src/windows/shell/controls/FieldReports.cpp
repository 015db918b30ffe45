#include "windows/shell/controls/FieldReports.h"

namespace Ostrel::Windows::Controls {

using Zorbel::Windows::IWindow;
using Zorbel::Windows::Controls::Edit;

void FieldReports::Watch(Edit& field)
{
    field.events.textInput.Connect(this, &FieldReports::OnBatchBegins);
    field.events.postUpdate.Connect(this, &FieldReports::OnBatchEnds);
}

void FieldReports::Disconnect(Edit& field)
{
    field.events.textInput.DisconnectObject(this);
    field.events.postUpdate.DisconnectObject(this);
    if (batchField_ == &field)
        batchField_ = nullptr;
}

bool FieldReports::OnBatchBegins(IWindow* field, Zorbel::Windows::Text)
{
    batchField_ = field;
    noted_ = false;
    notedText_.Resize(0);
    return false;
}

void FieldReports::OnBatchEnds(IWindow* field)
{
    if (batchField_ == field)
        batchField_ = nullptr;
}

bool FieldReports::PassChange(const Edit& field, const Zorbel::Windows::Text& text)
{
    const bool repeat = batchField_ == &field && (field.GetFlags() & Edit::kRevertible) && noted_ &&
                        notedText_.AsConstString() == text;
    if (repeat)
        return false;
    Note(field, text);
    return true;
}

void FieldReports::NoteCommit(const Edit& field, const Zorbel::Windows::Text& text) { Note(field, text); }

void FieldReports::Note(const Edit& field, const Zorbel::Windows::Text& text)
{
    if (batchField_ != &field)
        return;
    noted_ = notedText_.Assign(text);
}

} // namespace Ostrel::Windows::Controls
