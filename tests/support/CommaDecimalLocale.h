#pragma once

#include <locale>

namespace kxtest {

// Puts the whole process (C and C++ locale) under de_DE.UTF-8, whose decimal
// separator is a comma, for the lifetime of the object, so that a test can
// show that file and NC numbers do not follow the user's locale. The set-up
// script installs the locale; Active() is false when it is missing or did not
// change how printf writes numbers, in which case such a test proves nothing.
class CommaDecimalLocale {
public:
    CommaDecimalLocale();
    ~CommaDecimalLocale();
    CommaDecimalLocale(const CommaDecimalLocale&) = delete;
    CommaDecimalLocale& operator=(const CommaDecimalLocale&) = delete;

    bool Active() const { return active_; }

private:
    std::locale previous_;
    bool active_ = false;
};

} // namespace kxtest
