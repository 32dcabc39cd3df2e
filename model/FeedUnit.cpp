/*
 * Works out how a feed rate is labelled and converted: FeedUnitOf takes units and decimals from
 * the postprocessor, and Text and Show then apply them.
 */
#include "model/FeedUnit.h"

#include "common/NumberText.h"
#include "common/Texts.h"
#include "model/PostProcessor.h"

namespace kx {

FeedUnit FeedUnitOf(const PostProcessor* post, bool inch)
{
    FeedUnit unit;
    if (post) {
        unit.distanceUnit = post->GetFeedrateDistanceUnit();
        unit.timeUnit = post->GetFeedrateTimeUnit();
        unit.decimals = post->GetFeedrateDecimals(-1, -1);
    }
    constexpr double kMillimetres[] = {1.0, 10.0, 1000.0};
    if (inch && unit.distanceUnit >= 0 && unit.distanceUnit <= 2) {
        // With mm and no decimals, 600 is multiplied by 1/25.4 and shows as 23.62; units 3 and 4
        // never reach this branch.
        unit.factor = kMillimetres[unit.distanceUnit] / 25.4;
        unit.distanceUnit = 3;
        unit.decimals += 2;
    }
    return unit;
}

std::string FeedUnit::Text() const
{
    const std::string distance = distanceUnit >= 0 && distanceUnit <= 4 ? LoadStr(561 + distanceUnit) : std::string();
    const std::string time = timeUnit >= 0 && timeUnit <= 2 ? LoadStr(566 + timeUnit) : std::string();
    return distance + "/" + time;
}

std::string FeedUnit::Show(double feed) const
{
    return FormatFixed(feed * factor, decimals);
}

} // namespace kx
