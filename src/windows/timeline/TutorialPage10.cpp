// Tutorial page 10: Exporting.
#include "windows/timeline/TutorialPages.h"

namespace Ostrel::Windows {

using Zorbel::Windows::TypeTag;

const TypeTag TutorialWindow::Page10::kTypeTag = {&Zorbel::Windows::Controls::Div::kTypeTag};

TutorialWindow::Page10::Page10() : Div(0u)
{
    Detail::TutorialPageBuilder b(*this);
    b.Title(75).Rule().Heading(76).Gap().Paragraph(77).Gap();
    b.Picture(b.Localized(23, 25), 6.4f, 7.2f, false).Picture(b.Localized(24, 26), 6.4f, 7.2f, true);
}

TutorialWindow::Page10::~Page10() = default;

const TypeTag* TutorialWindow::Page10::GetTypeId() const { return &kTypeTag; }

bool TutorialWindow::Page10::IsKindOf(const TypeTag* tag) const { return tag == &kTypeTag || Div::IsKindOf(tag); }

} // namespace Ostrel::Windows
