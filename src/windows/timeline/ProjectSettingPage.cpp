// The function help page of the topic "Project setting".
#include "windows/timeline/FunctionHelpPages.h"

namespace Ostrel::Windows {

using Zorbel::Windows::TypeTag;

const TypeTag FunctionHelpWindow::ProjectSettingPage::kTypeTag = {&Zorbel::Windows::Controls::Div::kTypeTag};

FunctionHelpWindow::ProjectSettingPage::ProjectSettingPage() : Div(kVerticalScroll) { Detail::BuildFunctionHelpPage(*this, kBody); }

FunctionHelpWindow::ProjectSettingPage::~ProjectSettingPage() = default;

const TypeTag* FunctionHelpWindow::ProjectSettingPage::GetTypeId() const { return &kTypeTag; }

bool FunctionHelpWindow::ProjectSettingPage::IsKindOf(const TypeTag* tag) const { return tag == &kTypeTag || Div::IsKindOf(tag); }

} // namespace Ostrel::Windows
