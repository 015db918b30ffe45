#include "platform/SystemClipboard.h"

#include <SDL.h>

namespace Platform {

namespace {

// Used on the main thread only, like every clipboard call.
ISystemClipboard* g_installed = nullptr;

} // namespace

bool SdlClipboard::SetText(const std::string& utf8)
{
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0 || utf8.find('\0') != std::string::npos)
        return false;
    return SDL_SetClipboardText(utf8.c_str()) == 0;
}

bool SdlClipboard::GetText(std::string& utf8)
{
    utf8.clear();
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0 || SDL_HasClipboardText() != SDL_TRUE)
        return false;
    // SDL hands back an empty text, never null, when the clipboard holds none.
    char* text = SDL_GetClipboardText();
    if (text == nullptr)
        return false;
    utf8 = text;
    SDL_free(text);
    return !utf8.empty();
}

ISystemClipboard& GetSystemClipboard()
{
    static SdlClipboard sdl;
    return g_installed != nullptr ? *g_installed : sdl;
}

void SetSystemClipboard(ISystemClipboard* clipboard)
{
    g_installed = clipboard;
}

} // namespace Platform
