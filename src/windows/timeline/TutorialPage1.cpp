// Tutorial page 1: What the program does.
#include "windows/timeline/TutorialPages.h"

namespace Ostrel::Windows {

using Zorbel::Windows::TypeTag;

const TypeTag TutorialWindow::Page1::kTypeTag = {&Zorbel::Windows::Controls::Div::kTypeTag};

TutorialWindow::Page1::Page1() : Div(0u)
{
    Detail::TutorialPageBuilder b(*this);
    b.Title(0).Rule().Heading(1).Gap().Paragraph(2).Gap();
    b.Picture(3, 24.0f, 18.0f, true);
    b.Gap().Paragraph(3);
}

TutorialWindow::Page1::~Page1() = default;

const TypeTag* TutorialWindow::Page1::GetTypeId() const { return &kTypeTag; }

bool TutorialWindow::Page1::IsKindOf(const TypeTag* tag) const { return tag == &kTypeTag || Div::IsKindOf(tag); }

} // namespace Ostrel::Windows
