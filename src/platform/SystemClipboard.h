#pragma once
// The desktop's clipboard for text, behind a small interface so that tests can put an
// in-memory clipboard in its place. Text crosses this interface as UTF-8.
#include <string>

namespace Platform {

class ISystemClipboard {
public:
    virtual ~ISystemClipboard() = default;
    // Places the text on the clipboard; false when the system would not take it.
    virtual bool SetText(const std::string& utf8) = 0;
    // The clipboard's text; false when it holds no text (an image, nothing, or an empty text).
    virtual bool GetText(std::string& utf8) = 0;
};

// The clipboard of the desktop session, through SDL. It needs SDL's video subsystem (started
// with the program's window); without it both calls fail.
class SdlClipboard : public ISystemClipboard {
public:
    bool SetText(const std::string& utf8) override;
    bool GetText(std::string& utf8) override;
};

// The clipboard in use: SDL's until SetSystemClipboard installs another (null restores it).
ISystemClipboard& GetSystemClipboard();
void SetSystemClipboard(ISystemClipboard* clipboard);

} // namespace Platform
