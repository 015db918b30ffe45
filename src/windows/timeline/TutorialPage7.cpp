// Tutorial page 7: Editing the depth map.
#include "windows/timeline/TutorialPages.h"

namespace Ostrel::Windows {

using Zorbel::Windows::TypeTag;

const TypeTag TutorialWindow::Page7::kTypeTag = {&Zorbel::Windows::Controls::Div::kTypeTag};

TutorialWindow::Page7::Page7() : Div(0u)
{
    Detail::TutorialPageBuilder b(*this);
    b.Title(47).Rule().Heading(50).Gap().Paragraph(51).Gap();
    b.Picture(21, 7.2f, 7.2f, false).Picture(22, 7.2f, 7.2f, true);
    b.Heading(52).Gap().Paragraph(53).Gap();
}

TutorialWindow::Page7::~Page7() = default;

const TypeTag* TutorialWindow::Page7::GetTypeId() const { return &kTypeTag; }

bool TutorialWindow::Page7::IsKindOf(const TypeTag* tag) const { return tag == &kTypeTag || Div::IsKindOf(tag); }

} // namespace Ostrel::Windows
