#pragma once
// The seven pages of the function help window, one per topic: each shows its topic's help body
// (the section text after the topic's title) as one text block that scrolls vertically inside
// the page. The text is fixed when the page is built, in the interface language of the start.
// Each page is a class of its own (its own type tag), built in its own file.
#include <cstdint>

#include "framework/widgets/Div.h"
#include "windows/shell/FunctionHelpWindow.h"

namespace Ostrel::Windows {

namespace Detail {
// Fills a page: the section text `body` at scale 1.0 as the last child of the page's scrolling
// content.
void BuildFunctionHelpPage(Zorbel::Windows::Controls::Div& page, int32_t body);
} // namespace Detail

// "Project setting"
class FunctionHelpWindow::ProjectSettingPage : public Zorbel::Windows::Controls::Div {
public:
    static const Zorbel::Windows::TypeTag kTypeTag;
    static constexpr int32_t kBody = 1;

    ProjectSettingPage();
    ~ProjectSettingPage() override;

    const Zorbel::Windows::TypeTag* GetTypeId() const override;
    bool IsKindOf(const Zorbel::Windows::TypeTag* tag) const override;
};

// "Composite"
class FunctionHelpWindow::CompositePage : public Zorbel::Windows::Controls::Div {
public:
    static const Zorbel::Windows::TypeTag kTypeTag;
    static constexpr int32_t kBody = 3;

    CompositePage();
    ~CompositePage() override;

    const Zorbel::Windows::TypeTag* GetTypeId() const override;
    bool IsKindOf(const Zorbel::Windows::TypeTag* tag) const override;
};

// "Footage"
class FunctionHelpWindow::_2DFootagePage : public Zorbel::Windows::Controls::Div {
public:
    static const Zorbel::Windows::TypeTag kTypeTag;
    static constexpr int32_t kBody = 5;

    _2DFootagePage();
    ~_2DFootagePage() override;

    const Zorbel::Windows::TypeTag* GetTypeId() const override;
    bool IsKindOf(const Zorbel::Windows::TypeTag* tag) const override;
};

// "Footage(Layer)"
class FunctionHelpWindow::_2DFootageLayerPage : public Zorbel::Windows::Controls::Div {
public:
    static const Zorbel::Windows::TypeTag kTypeTag;
    static constexpr int32_t kBody = 7;

    _2DFootageLayerPage();
    ~_2DFootageLayerPage() override;

    const Zorbel::Windows::TypeTag* GetTypeId() const override;
    bool IsKindOf(const Zorbel::Windows::TypeTag* tag) const override;
};

// "Toolbox"
class FunctionHelpWindow::ToolboxPage : public Zorbel::Windows::Controls::Div {
public:
    static const Zorbel::Windows::TypeTag kTypeTag;
    static constexpr int32_t kBody = 9;

    ToolboxPage();
    ~ToolboxPage() override;

    const Zorbel::Windows::TypeTag* GetTypeId() const override;
    bool IsKindOf(const Zorbel::Windows::TypeTag* tag) const override;
};

// "Exporter(Simple movie)"
class FunctionHelpWindow::ExporterSimpleMoviePage : public Zorbel::Windows::Controls::Div {
public:
    static const Zorbel::Windows::TypeTag kTypeTag;
    static constexpr int32_t kBody = 11;

    ExporterSimpleMoviePage();
    ~ExporterSimpleMoviePage() override;

    const Zorbel::Windows::TypeTag* GetTypeId() const override;
    bool IsKindOf(const Zorbel::Windows::TypeTag* tag) const override;
};

// "Exporter(Model)"
class FunctionHelpWindow::ExporterModelPage : public Zorbel::Windows::Controls::Div {
public:
    static const Zorbel::Windows::TypeTag kTypeTag;
    static constexpr int32_t kBody = 13;

    ExporterModelPage();
    ~ExporterModelPage() override;

    const Zorbel::Windows::TypeTag* GetTypeId() const override;
    bool IsKindOf(const Zorbel::Windows::TypeTag* tag) const override;
};

} // namespace Ostrel::Windows
