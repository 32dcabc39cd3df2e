#include "model/ToolBase.h"

namespace kx {

void ToolBase::SetName(const std::string& name)
{
    if (name == name_)
        return;
    name_ = name;
    SetModified();
}

void ToolBase::SetModified()
{
    modified_ = true;
    changed_ = true;
}

} // namespace kx
