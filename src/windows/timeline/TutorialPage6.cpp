// Tutorial page 6: The basic operations.
#include "windows/timeline/TutorialPages.h"

namespace Ostrel::Windows {

using Zorbel::Windows::TypeTag;

const TypeTag TutorialWindow::Page6::kTypeTag = {&Zorbel::Windows::Controls::Div::kTypeTag};

TutorialWindow::Page6::Page6() : Div(0u)
{
    Detail::TutorialPageBuilder b(*this);
    b.Title(40).Rule().Heading(41).Gap().Paragraph(42).Gap().Heading(43).Gap().Paragraph(44);
    b.Gap().Heading(45).Gap().Paragraph(46).Gap();
    b.Picture(b.Localized(27, 29), 8.8f, 7.2f, false).Picture(b.Localized(28, 30), 9.6f, 7.2f, true);
}

TutorialWindow::Page6::~Page6() = default;

const TypeTag* TutorialWindow::Page6::GetTypeId() const { return &kTypeTag; }

bool TutorialWindow::Page6::IsKindOf(const TypeTag* tag) const { return tag == &kTypeTag || Div::IsKindOf(tag); }

} // namespace Ostrel::Windows
