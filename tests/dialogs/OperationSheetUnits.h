#pragma once

#include "dialogs/operation/OperationSheetState.h"

namespace kxtest {

// Lengths shown in inch with four decimals.
inline kx::DisplayUnits Inch()
{
    kx::DisplayUnits units;
    units.factor = 1.0 / 25.4;
    units.inch = true;
    units.unit = "inch";
    return units;
}

} // namespace kxtest
