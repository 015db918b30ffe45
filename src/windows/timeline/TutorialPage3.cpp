// Tutorial page 3: Creating a new project: the project settings.
#include "windows/timeline/TutorialPages.h"

namespace Ostrel::Windows {

using Zorbel::Windows::TypeTag;

const TypeTag TutorialWindow::Page3::kTypeTag = {&Zorbel::Windows::Controls::Div::kTypeTag};

TutorialWindow::Page3::Page3() : Div(0u)
{
    Detail::TutorialPageBuilder b(*this);
    b.Title(11).Rule().Heading(12).Gap().Paragraph(13).Gap();
    b.Picture(b.Localized(7, 9), 14.4f, 7.2f, false).Picture(b.Localized(8, 10), 14.4f, 7.2f, true);
    b.Gap().Heading(14).Gap().Paragraph(15).Gap().Heading(16).Gap().Paragraph(17).Warning(18);
    b.Gap().Heading(19).Gap().Paragraph(20).Gap();
}

TutorialWindow::Page3::~Page3() = default;

const TypeTag* TutorialWindow::Page3::GetTypeId() const { return &kTypeTag; }

bool TutorialWindow::Page3::IsKindOf(const TypeTag* tag) const { return tag == &kTypeTag || Div::IsKindOf(tag); }

} // namespace Ostrel::Windows
