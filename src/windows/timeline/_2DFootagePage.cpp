// The function help page of the topic "Footage".
#include "windows/timeline/FunctionHelpPages.h"

namespace Ostrel::Windows {

using Zorbel::Windows::TypeTag;

const TypeTag FunctionHelpWindow::_2DFootagePage::kTypeTag = {&Zorbel::Windows::Controls::Div::kTypeTag};

FunctionHelpWindow::_2DFootagePage::_2DFootagePage() : Div(kVerticalScroll) { Detail::BuildFunctionHelpPage(*this, kBody); }

FunctionHelpWindow::_2DFootagePage::~_2DFootagePage() = default;

const TypeTag* FunctionHelpWindow::_2DFootagePage::GetTypeId() const { return &kTypeTag; }

bool FunctionHelpWindow::_2DFootagePage::IsKindOf(const TypeTag* tag) const { return tag == &kTypeTag || Div::IsKindOf(tag); }

} // namespace Ostrel::Windows
