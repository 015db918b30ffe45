// Tutorial page 4: Adding footage.
#include "windows/timeline/TutorialPages.h"

namespace Ostrel::Windows {

using Zorbel::Windows::TypeTag;

const TypeTag TutorialWindow::Page4::kTypeTag = {&Zorbel::Windows::Controls::Div::kTypeTag};

TutorialWindow::Page4::Page4() : Div(0u)
{
    Detail::TutorialPageBuilder b(*this);
    b.Title(21).Rule().Paragraph(22).Gap().Heading(23).Gap().Paragraph(24).Gap();
    b.Picture(b.Localized(11, 15), 8.8f, 7.2f, true);
    b.Gap().Heading(25).Gap().Paragraph(26).Gap();
    b.Picture(b.Localized(12, 16), 7.2f, 7.2f, false)
        .Picture(b.Localized(13, 17), 7.2f, 7.2f, false)
        .Picture(b.Localized(14, 18), 11.2f, 7.2f, true);
}

TutorialWindow::Page4::~Page4() = default;

const TypeTag* TutorialWindow::Page4::GetTypeId() const { return &kTypeTag; }

bool TutorialWindow::Page4::IsKindOf(const TypeTag* tag) const { return tag == &kTypeTag || Div::IsKindOf(tag); }

} // namespace Ostrel::Windows
