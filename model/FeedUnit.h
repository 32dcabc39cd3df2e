#pragma once

#include <string>

namespace kx {

class PostProcessor;

// How feed rates kept in a postprocessor's unit are shown: with inch shown
// and a metric distance unit (mm, cm, m), in inch per the same time unit
// with two decimals more; else in that unit with its decimals.
struct FeedUnit {
    double factor = 1.0; // shown = kept x factor
    int decimals = 0;
    int distanceUnit = 0; // 0 mm, 1 cm, 2 m, 3 inch, 4 ft
    int timeUnit = 0;     // 0 sec, 1 min, 2 hr

    // "inch/min" ...
    std::string Text() const;
    // A feed kept in the postprocessor's unit, as shown.
    std::string Show(double feed) const;
};
// Without a postprocessor: mm/sec, no decimals.
FeedUnit FeedUnitOf(const PostProcessor* post, bool inch);

} // namespace kx
