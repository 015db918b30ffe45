#pragma once
// The ten pages of the tutorial window, each a fixed column of texts and framed pictures built
// once in its constructor (each in its own file): titles, headings, paragraphs, a warning in
// red, rules, gaps and pictures, every one on a row of its own except pictures that share a row.
// Several pictures come in an English and a Japanese version; a page reads the interface
// language once, when it makes its first such picture, and keeps that choice.
#include <cstdint>

#include "framework/widgets/Div.h"
#include "windows/shell/TutorialWindow.h"

namespace Ostrel::Windows {

namespace Detail {

// Appends the blocks of a tutorial page to its client area, top to bottom.
class TutorialPageBuilder {
public:
    static constexpr uint32_t kWarningColour = 0xFFFF4040u;

    explicit TutorialPageBuilder(Zorbel::Windows::Controls::Div& page) : page_(page) {}

    // Tutorial texts at scale 1.5, 1.2, 1.0 and 1.0 in red.
    TutorialPageBuilder& Title(int32_t text);
    TutorialPageBuilder& Heading(int32_t text);
    TutorialPageBuilder& Paragraph(int32_t text);
    TutorialPageBuilder& Warning(int32_t text);
    // A horizontal line across the page.
    TutorialPageBuilder& Rule();
    // A fifth of a text line.
    TutorialPageBuilder& Gap();
    // A framed built-in picture, width and height in text lines; endsRow: the last of its row.
    TutorialPageBuilder& Picture(int slot, float width, float height, bool endsRow);
    // The same with the tutorial text `caption` under the picture.
    TutorialPageBuilder& CaptionedPicture(int slot, int32_t caption, float width, float height, bool endsRow);
    // The English or the Japanese slot; the language is read at the first call and kept.
    int Localized(int english, int japanese);

private:
    void Append(const Zorbel::Windows::WindowPtr& block);

    Zorbel::Windows::Controls::Div& page_;
    int japanese_ = -1;
};

} // namespace Detail

class TutorialWindow::Page1 : public Zorbel::Windows::Controls::Div {
public:
    static const Zorbel::Windows::TypeTag kTypeTag;

    Page1();
    ~Page1() override;

    const Zorbel::Windows::TypeTag* GetTypeId() const override;
    bool IsKindOf(const Zorbel::Windows::TypeTag* tag) const override;
};

class TutorialWindow::Page2 : public Zorbel::Windows::Controls::Div {
public:
    static const Zorbel::Windows::TypeTag kTypeTag;

    Page2();
    ~Page2() override;

    const Zorbel::Windows::TypeTag* GetTypeId() const override;
    bool IsKindOf(const Zorbel::Windows::TypeTag* tag) const override;
};

class TutorialWindow::Page3 : public Zorbel::Windows::Controls::Div {
public:
    static const Zorbel::Windows::TypeTag kTypeTag;

    Page3();
    ~Page3() override;

    const Zorbel::Windows::TypeTag* GetTypeId() const override;
    bool IsKindOf(const Zorbel::Windows::TypeTag* tag) const override;
};

class TutorialWindow::Page4 : public Zorbel::Windows::Controls::Div {
public:
    static const Zorbel::Windows::TypeTag kTypeTag;

    Page4();
    ~Page4() override;

    const Zorbel::Windows::TypeTag* GetTypeId() const override;
    bool IsKindOf(const Zorbel::Windows::TypeTag* tag) const override;
};

class TutorialWindow::Page5 : public Zorbel::Windows::Controls::Div {
public:
    static const Zorbel::Windows::TypeTag kTypeTag;

    Page5();
    ~Page5() override;

    const Zorbel::Windows::TypeTag* GetTypeId() const override;
    bool IsKindOf(const Zorbel::Windows::TypeTag* tag) const override;
};

class TutorialWindow::Page6 : public Zorbel::Windows::Controls::Div {
public:
    static const Zorbel::Windows::TypeTag kTypeTag;

    Page6();
    ~Page6() override;

    const Zorbel::Windows::TypeTag* GetTypeId() const override;
    bool IsKindOf(const Zorbel::Windows::TypeTag* tag) const override;
};

class TutorialWindow::Page7 : public Zorbel::Windows::Controls::Div {
public:
    static const Zorbel::Windows::TypeTag kTypeTag;

    Page7();
    ~Page7() override;

    const Zorbel::Windows::TypeTag* GetTypeId() const override;
    bool IsKindOf(const Zorbel::Windows::TypeTag* tag) const override;
};

class TutorialWindow::Page8 : public Zorbel::Windows::Controls::Div {
public:
    static const Zorbel::Windows::TypeTag kTypeTag;

    Page8();
    ~Page8() override;

    const Zorbel::Windows::TypeTag* GetTypeId() const override;
    bool IsKindOf(const Zorbel::Windows::TypeTag* tag) const override;
};

class TutorialWindow::Page9 : public Zorbel::Windows::Controls::Div {
public:
    static const Zorbel::Windows::TypeTag kTypeTag;

    Page9();
    ~Page9() override;

    const Zorbel::Windows::TypeTag* GetTypeId() const override;
    bool IsKindOf(const Zorbel::Windows::TypeTag* tag) const override;
};

class TutorialWindow::Page10 : public Zorbel::Windows::Controls::Div {
public:
    static const Zorbel::Windows::TypeTag kTypeTag;

    Page10();
    ~Page10() override;

    const Zorbel::Windows::TypeTag* GetTypeId() const override;
    bool IsKindOf(const Zorbel::Windows::TypeTag* tag) const override;
};

} // namespace Ostrel::Windows
