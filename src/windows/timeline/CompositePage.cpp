// The function help page of the topic "Composite".
#include "windows/timeline/FunctionHelpPages.h"

namespace Ostrel::Windows {

using Zorbel::Windows::TypeTag;

const TypeTag FunctionHelpWindow::CompositePage::kTypeTag = {&Zorbel::Windows::Controls::Div::kTypeTag};

FunctionHelpWindow::CompositePage::CompositePage() : Div(kVerticalScroll) { Detail::BuildFunctionHelpPage(*this, kBody); }

FunctionHelpWindow::CompositePage::~CompositePage() = default;

const TypeTag* FunctionHelpWindow::CompositePage::GetTypeId() const { return &kTypeTag; }

bool FunctionHelpWindow::CompositePage::IsKindOf(const TypeTag* tag) const { return tag == &kTypeTag || Div::IsKindOf(tag); }

} // namespace Ostrel::Windows
