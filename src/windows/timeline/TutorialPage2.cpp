// Tutorial page 2: Preparing the pictures.
#include "windows/timeline/TutorialPages.h"

namespace Ostrel::Windows {

using Zorbel::Windows::TypeTag;

const TypeTag TutorialWindow::Page2::kTypeTag = {&Zorbel::Windows::Controls::Div::kTypeTag};

TutorialWindow::Page2::Page2() : Div(0u)
{
    Detail::TutorialPageBuilder b(*this);
    b.Title(4).Rule().Heading(5).Gap().Paragraph(6).Gap();
    b.CaptionedPicture(0, 7, 12.0f, 8.2f, true);
    b.Gap().Heading(8).Gap().Paragraph(9).Gap();
    b.Picture(4, 7.2f, 7.2f, false).Picture(5, 11.2f, 7.2f, false).Picture(6, 11.2f, 7.2f, true);
    b.Gap().Paragraph(10);
}

TutorialWindow::Page2::~Page2() = default;

const TypeTag* TutorialWindow::Page2::GetTypeId() const { return &kTypeTag; }

bool TutorialWindow::Page2::IsKindOf(const TypeTag* tag) const { return tag == &kTypeTag || Div::IsKindOf(tag); }

} // namespace Ostrel::Windows
