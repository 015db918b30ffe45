// Tutorial page 5: Adjusting the un-projection plane.
#include "windows/timeline/TutorialPages.h"

namespace Ostrel::Windows {

using Zorbel::Windows::TypeTag;

const TypeTag TutorialWindow::Page5::kTypeTag = {&Zorbel::Windows::Controls::Div::kTypeTag};

TutorialWindow::Page5::Page5() : Div(0u)
{
    Detail::TutorialPageBuilder b(*this);
    b.Title(27).Rule().Paragraph(28).Gap();
    b.Picture(b.Localized(19, 20), 8.8f, 7.2f, true);
    b.Gap().Heading(29).Gap().Paragraph(30).Gap().Heading(31).Gap().Paragraph(32).Gap().Paragraph(33);
    b.Gap().Heading(34).Gap().Paragraph(35).Gap().Heading(36).Gap().Paragraph(37).Gap();
    b.CaptionedPicture(1, 38, 11.2f, 7.2f, false).CaptionedPicture(2, 39, 11.2f, 7.2f, true);
}

TutorialWindow::Page5::~Page5() = default;

const TypeTag* TutorialWindow::Page5::GetTypeId() const { return &kTypeTag; }

bool TutorialWindow::Page5::IsKindOf(const TypeTag* tag) const { return tag == &kTypeTag || Div::IsKindOf(tag); }

} // namespace Ostrel::Windows
