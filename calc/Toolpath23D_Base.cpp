#include "calc/Toolpath23D_Base.h"

namespace kx {

Toolpath23D_Base::~Toolpath23D_Base() = default;

void Toolpath23D_Base::Invalidate(bool recalculate)
{
    ClearMovements();
    needsRecalculation = recalculate;
}

void Toolpath23D_Base::ClearMovements()
{
    movements.clear();
    movements.shrink_to_fit();
}

void Toolpath23D_Base::AddMovement(double x, double y, double z, std::int32_t moveType)
{
    movements.push_back(CUTTERMOVEMENT{x, y, z, 1.0f, moveType, 0, 0, 0, 0});
}

void Toolpath23D_Base::AppendMovementCopies(const CUTTERMOVEMENT* records, std::uint32_t count)
{
    if (records == nullptr || count == 0)
        return;
    needsRecalculation = false;
    movements.insert(movements.end(), records, records + count);
}

} // namespace kx
