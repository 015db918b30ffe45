// Tutorial page 9: More on the toolbox.
#include "windows/timeline/TutorialPages.h"

namespace Ostrel::Windows {

using Zorbel::Windows::TypeTag;

const TypeTag TutorialWindow::Page9::kTypeTag = {&Zorbel::Windows::Controls::Div::kTypeTag};

TutorialWindow::Page9::Page9() : Div(0u)
{
    Detail::TutorialPageBuilder b(*this);
    b.Title(60).Rule();
    b.Picture(b.Localized(33, 34), 5.6f, 7.2f, true);
    b.Heading(61).Gap().Paragraph(62).Gap().Heading(63).Gap().Paragraph(64).Gap();
    b.Heading(65).Gap().Paragraph(66).Gap().Heading(67).Gap().Paragraph(68).Gap();
}

TutorialWindow::Page9::~Page9() = default;

const TypeTag* TutorialWindow::Page9::GetTypeId() const { return &kTypeTag; }

bool TutorialWindow::Page9::IsKindOf(const TypeTag* tag) const { return tag == &kTypeTag || Div::IsKindOf(tag); }

} // namespace Ostrel::Windows
