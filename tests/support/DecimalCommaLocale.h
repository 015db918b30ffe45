#pragma once
// Switches the process to a locale that writes "1,5" for one and a half (de_DE.UTF-8), and back
// to the locale before at the end of the scope. Active() is false where that locale is not
// installed; the caller then skips its check.
#include <clocale>
#include <string>

namespace TestSupport {

class DecimalCommaLocale {
public:
    DecimalCommaLocale()
    {
        const char* current = std::setlocale(LC_ALL, nullptr);
        previous_ = current ? current : "C";
        active_ = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    }
    ~DecimalCommaLocale() { std::setlocale(LC_ALL, previous_.c_str()); }
    DecimalCommaLocale(const DecimalCommaLocale&) = delete;
    DecimalCommaLocale& operator=(const DecimalCommaLocale&) = delete;

    bool Active() const { return active_; }

private:
    std::string previous_;
    bool active_ = false;
};

} // namespace TestSupport
