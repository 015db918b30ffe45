// Tutorial page 8: More on depth maps.
#include "windows/timeline/TutorialPages.h"

namespace Ostrel::Windows {

using Zorbel::Windows::TypeTag;

const TypeTag TutorialWindow::Page8::kTypeTag = {&Zorbel::Windows::Controls::Div::kTypeTag};

TutorialWindow::Page8::Page8() : Div(0u)
{
    Detail::TutorialPageBuilder b(*this);
    b.Title(56).Rule().Heading(57).Gap().Paragraph(58).Gap();
    b.Picture(31, 7.2f, 7.2f, false).Picture(32, 7.2f, 7.2f, true);
    b.Gap().Paragraph(59).Gap();
}

TutorialWindow::Page8::~Page8() = default;

const TypeTag* TutorialWindow::Page8::GetTypeId() const { return &kTypeTag; }

bool TutorialWindow::Page8::IsKindOf(const TypeTag* tag) const { return tag == &kTypeTag || Div::IsKindOf(tag); }

} // namespace Ostrel::Windows
