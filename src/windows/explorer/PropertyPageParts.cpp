#include "windows/explorer/PropertyPageParts.h"

#include "framework/widgets/EditField.h"
#include "framework/widgets/Text.h"
#include "windows/shell/FileDialogFilter.h"
#include "windows/shell/FixedTexts.h"
#include "windows/shell/ExporterWindow.h"
#include "windows/shell/Localization.h"
#include "windows/shell/RootWindow.h"

namespace Ostrel::Windows::PropertyPages {

using Zorbel::Windows::Controls::Area;
using Zorbel::Windows::Controls::AreaPtr;
using Zorbel::Windows::Controls::Button;
using Zorbel::Windows::Controls::ButtonPtr;
using Zorbel::Windows::Controls::EditField;
using Zorbel::Windows::Controls::EditPtr;
namespace Style = Zorbel::Windows::Style;
namespace Unit = Zorbel::Windows::Unit;

namespace {

constexpr uint32_t kAppend = 0xFFFFFFFFu;
constexpr int32_t kTextImageFilter = 93;
constexpr int32_t kTextStartExporting = 50;

EditField* FieldOf(const EditPtr& edit) { return edit ? edit->GetField() : nullptr; }

} // namespace

AreaPtr MakeGroup(int32_t title, bool collapsible)
{
    AreaPtr group = Qel::MakeCounted<Area>(Area::kTitleBar | (collapsible ? Area::kCollapseButton : 0u));
    if (!group)
        return group;
    if (Zorbel::Windows::Controls::AreaFrame* bar = group->GetTitleBar()) {
        bar->SetBackgroundColour(kTitleColour);
        if (Zorbel::Windows::Controls::Text* text = bar->GetTitle())
            text->SetText(Localization::GetUiText(title));
    }
    group->SetStyleBits(Style::kRowBreak, true);
    group->SetSizeSpec(0, {Unit::kFill, 0.0f});
    group->SetSizeSpec(1, {Unit::kFit, 0.0f});
    return group;
}

ButtonPtr MakeSmallButton(const char16_t* caption, uint32_t colour)
{
    ButtonPtr button = Qel::MakeCounted<Button>(uint8_t(0), uint8_t(3));
    if (!button)
        return button;
    button->SetColour(colour);
    button->SetSizeSpec(0, {Unit::kTextLines, kSmallButtonWidth});
    if (auto text = Qel::MakeCounted<Zorbel::Windows::Controls::Text>(Qel::ConstString<char16_t>(caption)))
        button->InsertChild(kAppend, text);
    return button;
}

void SetLabel(Zorbel::Windows::Controls::Text* label, int32_t text, uint32_t width)
{
    if (label)
        label->SetText(Localization::GetUiText(text, width));
}

int32_t IntValueOf(const EditPtr& edit)
{
    const EditField* field = FieldOf(edit);
    if (!field)
        return 0;
    return (edit->GetFlags() & Zorbel::Windows::Controls::Edit::kFloat) ? int32_t(field->floatFilter.value)
                                                                        : field->integerFilter.value;
}

double DoubleValueOf(const EditPtr& edit)
{
    const EditField* field = FieldOf(edit);
    if (!field)
        return 0.0;
    return (edit->GetFlags() & Zorbel::Windows::Controls::Edit::kInteger) ? double(field->integerFilter.value)
                                                                          : field->floatFilter.value;
}

void ShowInt(const EditPtr& edit, int32_t value)
{
    if (EditField* field = FieldOf(edit))
        field->SetIntValue(value);
}

void ShowDouble(const EditPtr& edit, double value)
{
    if (EditField* field = FieldOf(edit))
        field->SetDoubleValue(value);
}

void ShowText(const EditPtr& edit, Qel::ConstString<char16_t> text)
{
    if (EditField* field = FieldOf(edit))
        field->SetText(text, true);
}

void SetDecimals(const EditPtr& edit, uint32_t decimals)
{
    if (EditField* field = FieldOf(edit))
        field->floatFilter.decimals = decimals;
}

void SetChangedColour(const EditPtr& edit)
{
    if (EditField* field = FieldOf(edit))
        field->changedColour = kChangedColour;
}

Zorbel::FileDialogParam MakeImageRequest()
{
    Zorbel::FileDialogParam request;
    const Qel::String<char16_t> name = Localization::GetUiText(kTextImageFilter);
    request.filter = MakeDialogFilter(name.AsConstString(), Localization::kImageFilterPattern);
    return request;
}

ButtonPtr MakeStartExportingButton()
{
    ButtonPtr button = Qel::MakeCounted<Button>(uint8_t(0), uint8_t(3));
    if (!button)
        return button;
    button->SetStyleBits(Style::kRowBreak, true);
    if (auto caption = Qel::MakeCounted<Zorbel::Windows::Controls::Text>(Localization::GetUiText(kTextStartExporting)))
        button->InsertChild(kAppend, caption);
    return button;
}

void StartExporting(Zorbel::Windows::IWindow& page, ExporterWindow* window, uint32_t mode)
{
    // Held for the call: closing and the request may rebuild windows.
    const Zorbel::Windows::WindowPtr hold(&page);
    RootWindow* main = Zorbel::Windows::WindowCast<RootWindow>(page.GetRoot());
    if (main && main->exporterWindow && !main->exporterWindow->HasState(Zorbel::Windows::State::kClosing))
        main->exporterWindow->Close();
    if (window)
        window->StoreSelectedPage();
    if (main)
        main->RequestFileDialog(mode, RootWindow::None);
}

} // namespace Ostrel::Windows::PropertyPages
