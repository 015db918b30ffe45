// The function help page of the topic "Footage(Layer)".
#include "windows/timeline/FunctionHelpPages.h"

namespace Ostrel::Windows {

using Zorbel::Windows::TypeTag;

const TypeTag FunctionHelpWindow::_2DFootageLayerPage::kTypeTag = {&Zorbel::Windows::Controls::Div::kTypeTag};

FunctionHelpWindow::_2DFootageLayerPage::_2DFootageLayerPage() : Div(kVerticalScroll) { Detail::BuildFunctionHelpPage(*this, kBody); }

FunctionHelpWindow::_2DFootageLayerPage::~_2DFootageLayerPage() = default;

const TypeTag* FunctionHelpWindow::_2DFootageLayerPage::GetTypeId() const { return &kTypeTag; }

bool FunctionHelpWindow::_2DFootageLayerPage::IsKindOf(const TypeTag* tag) const { return tag == &kTypeTag || Div::IsKindOf(tag); }

} // namespace Ostrel::Windows
