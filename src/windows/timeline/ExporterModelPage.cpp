// The function help page of the topic "Exporter(Model)".
#include "windows/timeline/FunctionHelpPages.h"

namespace Ostrel::Windows {

using Zorbel::Windows::TypeTag;

const TypeTag FunctionHelpWindow::ExporterModelPage::kTypeTag = {&Zorbel::Windows::Controls::Div::kTypeTag};

FunctionHelpWindow::ExporterModelPage::ExporterModelPage() : Div(kVerticalScroll) { Detail::BuildFunctionHelpPage(*this, kBody); }

FunctionHelpWindow::ExporterModelPage::~ExporterModelPage() = default;

const TypeTag* FunctionHelpWindow::ExporterModelPage::GetTypeId() const { return &kTypeTag; }

bool FunctionHelpWindow::ExporterModelPage::IsKindOf(const TypeTag* tag) const { return tag == &kTypeTag || Div::IsKindOf(tag); }

} // namespace Ostrel::Windows
