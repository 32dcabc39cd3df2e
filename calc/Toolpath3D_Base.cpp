#include "calc/Toolpath3D_Base.h"

#include "model/Cutter.h"
#include "model/Operation.h"

namespace kx {

Toolpath3D_Base::Toolpath3D_Base(Operation* owner)
    : operation(owner)
{
}

Toolpath3D_Base::~Toolpath3D_Base() = default;

Operation_Base* Toolpath3D_Base::GetOperation() const
{
    return operation;
}

double Toolpath3D_Base::GetCutterTipWidth() const
{
    const Cutter* cutter = operation->GetCutter();
    switch (cutter->GetType()) {
    case CutterType_Conic:
        return 0.0;
    case CutterType_ConicFlatTip:
    case CutterType_ConicBallTip:
        return cutter->GetTipDiameter();
    default:
        return cutter->GetDiameter();
    }
}

} // namespace kx
