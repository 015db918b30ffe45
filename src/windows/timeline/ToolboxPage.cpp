// The function help page of the topic "Toolbox".
#include "windows/timeline/FunctionHelpPages.h"

namespace Ostrel::Windows {

using Zorbel::Windows::TypeTag;

const TypeTag FunctionHelpWindow::ToolboxPage::kTypeTag = {&Zorbel::Windows::Controls::Div::kTypeTag};

FunctionHelpWindow::ToolboxPage::ToolboxPage() : Div(kVerticalScroll) { Detail::BuildFunctionHelpPage(*this, kBody); }

FunctionHelpWindow::ToolboxPage::~ToolboxPage() = default;

const TypeTag* FunctionHelpWindow::ToolboxPage::GetTypeId() const { return &kTypeTag; }

bool FunctionHelpWindow::ToolboxPage::IsKindOf(const TypeTag* tag) const { return tag == &kTypeTag || Div::IsKindOf(tag); }

} // namespace Ostrel::Windows
