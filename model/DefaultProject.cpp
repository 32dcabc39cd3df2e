#include "model/DefaultProject.h"

#include <new>

#include "model/KxProject.h"
#include "model/Part.h"

namespace kx {

KxProject** CreateDefaultProject(KxProject** project, const std::string& defaultPartName,
                                 const std::string& defaultOperationName, MillingMachine* machine, Cutter* cutter,
                                 const std::string& path)
{
    *project = new (std::nothrow)
        KxProject(path, defaultPartName, defaultOperationName, machine, cutter, true, nullptr);
    return project;
}

Part* GetDefaultPart(KxProject** project)
{
    return (*project)->GetPart(0);
}

bool DefaultProjectHasMachine(KxProject** project)
{
    return project && *project && (*project)->GetPartCount() > 0 && (*project)->GetPart(0)->GetMachine();
}

} // namespace kx
