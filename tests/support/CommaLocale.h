// A process locale whose decimal separator is a comma, for tests of the
// C-locale number formats.
#pragma once

#include <clocale>
#include <string>

// Sets a locale whose decimal separator is a comma for the life of the object.
class CommaLocale {
public:
    CommaLocale() {
        old_ = std::setlocale(LC_ALL, nullptr);
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "de_DE"})
            if (std::setlocale(LC_ALL, name)) {
                active_ = true;
                break;
            }
    }
    ~CommaLocale() { std::setlocale(LC_ALL, old_.c_str()); }
    bool Active() const { return active_; }

private:
    std::string old_;
    bool active_ = false;
};
