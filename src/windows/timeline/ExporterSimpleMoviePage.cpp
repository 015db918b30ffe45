// The function help page of the topic "Exporter(Simple movie)".
#include "windows/timeline/FunctionHelpPages.h"

namespace Ostrel::Windows {

using Zorbel::Windows::TypeTag;

const TypeTag FunctionHelpWindow::ExporterSimpleMoviePage::kTypeTag = {&Zorbel::Windows::Controls::Div::kTypeTag};

FunctionHelpWindow::ExporterSimpleMoviePage::ExporterSimpleMoviePage() : Div(kVerticalScroll) { Detail::BuildFunctionHelpPage(*this, kBody); }

FunctionHelpWindow::ExporterSimpleMoviePage::~ExporterSimpleMoviePage() = default;

const TypeTag* FunctionHelpWindow::ExporterSimpleMoviePage::GetTypeId() const { return &kTypeTag; }

bool FunctionHelpWindow::ExporterSimpleMoviePage::IsKindOf(const TypeTag* tag) const { return tag == &kTypeTag || Div::IsKindOf(tag); }

} // namespace Ostrel::Windows
