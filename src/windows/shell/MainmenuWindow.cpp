#include "windows/shell/MainmenuWindow.h"

#include "windows/shell/Localization.h"
#include "windows/shell/RootWindow.h"

namespace Ostrel::Windows {

using Zorbel::Windows::BindKey;
using Zorbel::Windows::TypeTag;
using Zorbel::Windows::Controls::List;
using Zorbel::Windows::Controls::ListCell;
using Zorbel::Windows::Controls::ListRow;
using Zorbel::Windows::Controls::MenuPopup;
using Zorbel::Windows::Controls::MenuSpacer;

namespace {

constexpr uint32_t kAppend = 0xFFFFFFFFu;
// A row that stands for no item: the separator.
constexpr int32_t kSeparator = -1;

struct Title {
    int32_t text;
    // Item texts, kSeparator for a separator; 0 ends the list (text 0 is a title only).
    int32_t items[6];
};

// Texts of the interface table; an item's tag is its place among the items of all titles.
const Title kTitles[MainmenuWindow::kTitleCount] = {
    {0, {2, 3, 4, kSeparator, 5, 0}},   // File: Open, Save, Save as, Export
    {1, {6, 0}},                        // Window: Project setting
    {111, {112, 113, 114, 0}},          // Help: Control help, Function help, Tutorial
};

} // namespace

const TypeTag MainmenuWindow::kTypeTag = {&Zorbel::Windows::Controls::Menu::kTypeTag};

MainmenuWindow::MainmenuWindow(const Qel::IntrusivePtr<Ostrel::Projects::Project>& project)
    : Menu(), project_(project)
{
    // A bar across the top: it ends its row.
    SetStyleBits(Zorbel::Windows::Style::kRowBreak, true);
    SetSizeSpec(0, {Zorbel::Windows::Unit::kFill, 0.0f});

    uint32_t tag = kOpen;
    for (uint32_t t = 0; t < kTitleCount; ++t) {
        popups[t] = Qel::MakeCounted<MenuPopup>();
        if (!popups[t])
            continue;
        for (const int32_t item : kTitles[t].items) {
            if (item == 0)
                break;
            if (item == kSeparator)
                popups[t]->AddSeparator();
            else
                popups[t]->AddRow(Localization::GetUiText(item), BindKey(tag++));
        }
        popups[t]->k6.Connect(this, &MainmenuWindow::OnMenuItem);
        titles[t] = Qel::MakeCounted<MenuSpacer>(this, Localization::GetUiText(kTitles[t].text), popups[t]);
        if (titles[t])
            InsertChild(kAppend, titles[t]);
    }
}

MainmenuWindow::~MainmenuWindow()
{
    // A drop-down may outlive the bar while the toolkit releases it later.
    for (const auto& popup : popups)
        if (popup)
            popup->k6.DisconnectObject(this);
}

const TypeTag* MainmenuWindow::GetTypeId() const { return &kTypeTag; }

bool MainmenuWindow::IsKindOf(const TypeTag* tag) const { return tag == &kTypeTag || Menu::IsKindOf(tag); }

bool MainmenuWindow::OnMenuItem(List&, ListRow* row)
{
    if (!row || row->ChildCount() == 0)
        return false;
    const ListCell* cell = Zorbel::Windows::WindowCast<ListCell>(row->ChildAt(0));
    if (!cell)
        return false;
    RootWindow* main = Zorbel::Windows::WindowCast<RootWindow>(GetRoot());
    if (!main)
        return false;
    switch (cell->bindKey.key) {
    case kOpen:
        main->RequestFileDialog(RootWindow::kOpenProject, RootWindow::None);
        break;
    case kSave:
        main->SaveProject();
        break;
    case kSaveAs:
        main->RequestFileDialog(RootWindow::kSaveProjectAs, RootWindow::None);
        break;
    case kExport:
        main->ShowExporterWindow();
        break;
    case kProjectSetting:
        main->ShowProjectWindow();
        break;
    case kControlHelp:
        main->ShowControlHelpWindow();
        break;
    case kFunctionHelp:
        main->ShowFunctionHelpWindow();
        break;
    case kTutorial:
        main->ShowTutorialWindow();
        break;
    default:
        break;
    }
    return false;
}

} // namespace Ostrel::Windows
