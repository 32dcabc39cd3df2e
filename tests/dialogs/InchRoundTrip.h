#pragma once

// The round trip of a length or feed rate through a field shown in inch.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "common/NumberText.h"

namespace kxtest {

inline constexpr double kInch = 1 / 25.4;

// One control: the text it shows, the value it was given, what one unit of
// that value shows as (1/25.4 for a length in inch) and the value written
// back when it is left as shown.
struct Control {
    const char* name;
    std::string shown;
    double given;
    double scale;
    std::function<double()> written;
};

inline void ExpectShownAndUntouched(const std::vector<Control>& controls)
{
    for (const Control& c : controls) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(kx::ParseDouble(c.shown), c.given * c.scale, 0.0051) << c.shown;
        EXPECT_EQ(c.written(), c.given) << "not bit for bit: " << kx::DoubleToText(c.written());
    }
}

} // namespace kxtest
