/*
 * Stores a milling machine's fields as keys of one INI section and loads them back, with the base
 * class opening and closing the file. Write and Read both begin with TakeTool and then work on
 * tool_, and they put their keys between BeginWrite and EndWrite or BeginRead and EndRead. Read
 * gathers the values in a copy and gives them to the machine only when EndRead has accepted the
 * file, then links the postprocessor by name.
 */
#include "files/File_MillingMachine.h"

#include "common/Utilities.h"
#include "model/Library_PostProcessor.h"
#include "model/MillingMachine.h"
#include "model/PostProcessor.h"

namespace kx {

File_MillingMachine::File_MillingMachine(std::string path, MillingMachine* machine,
                                         const Library_PostProcessor& postProcessors)
    : File_ToolBase(std::move(path), machine), postProcessors_(postProcessors)
{
}

bool File_MillingMachine::Write(ToolBase* tool)
{
    TakeTool(tool);
    if (!BeginWrite({kSection}))
        return false;
    const MillingMachine& machine = static_cast<const MillingMachine&>(*tool_);
    const MillingMachine::Fields& f = machine.fields_;
    store_.SetString(kSection, "Version", GetVersionShort());
    store_.SetString(kSection, "Name", machine.GetName());
    store_.SetString(kSection, "PostProcessor", f.PostProcessorUsed ? f.PostProcessorUsed->GetName() : "");
    store_.SetDouble(kSection, "WorkingAreaXSize", f.WorkingAreaXSize);
    store_.SetDouble(kSection, "WorkingAreaYSize", f.WorkingAreaYSize);
    store_.SetDouble(kSection, "WorkingAreaZSize", f.WorkingAreaZSize);
    // The file keeps the radius, the machine the diameter: 6 is stored as 3, and Read doubles it
    // to 6 again. Both places have to change together.
    store_.SetDouble(kSection, "ColletRadius", f.ColletDiameter * 0.5);
    store_.SetDouble(kSection, "MinimumFeedrate", f.MinimumFeedrate);
    store_.SetDouble(kSection, "DefaultFeedrate", f.DefaultFeedrate);
    store_.SetDouble(kSection, "MaximumFeedrate", f.MaximumFeedrate);
    store_.SetDouble(kSection, "MillingTimeCorrectionFactor", f.MillingTimeCorrectionFactor);
    store_.SetInt(kSection, "MinimumSpindlespeed", f.MinimumSpindlespeed);
    store_.SetInt(kSection, "DefaultSpindlespeed", f.DefaultSpindlespeed);
    store_.SetInt(kSection, "MaximumSpindlespeed", f.MaximumSpindlespeed);
    store_.SetInt(kSection, "NumberOfTools", f.NumberOfTools);
    // Flags are stored as 1 or 0, and Read accepts exactly 1 as true; a 2 would read as false.
    store_.SetInt(kSection, "HasRotationAxis", f.HasRotationAxis ? 1 : 0);
    store_.SetDouble(kSection, "AxisCentreLevel", f.AxisCentreLevel);
    store_.SetInt(kSection, "RotationAxisExceeds360", f.RotationAxisExceeds360 ? 1 : 0);
    store_.SetInt(kSection, "Has5thAxis", f.Has5thAxis ? 1 : 0);
    store_.SetDouble(kSection, "Dist5thTo4thAxis", f.Dist5thTo4thAxis);
    store_.SetInt(kSection, "OptimizeCurvesAtConstantZ", f.OptimizeCurvesAtConstantZ ? 1 : 0);
    return EndWrite();
}

int File_MillingMachine::Read(ToolBase* tool)
{
    TakeTool(tool);
    int result = BeginRead(kSection, 1.1, true);
    // Two results let the read go on; with any other one the machine's fields have not been
    // touched yet.
    if (result != ToolFile_Read && result != ToolFile_ReadNewer)
        return result;

    MillingMachine& machine = static_cast<MillingMachine&>(*tool_);
    // Read into a copy first: a malformed file leaves the machine as it was.
    MillingMachine::Fields f = machine.fields_;
    const std::string name = store_.GetString(kSection, "Name", "");
    const std::string postProcessorName = store_.GetString(kSection, "PostProcessor", "");
    f.WorkingAreaXSize = ReadDouble(kSection, "WorkingAreaXSize", 2.0);
    f.WorkingAreaYSize = ReadDouble(kSection, "WorkingAreaYSize", 2.0);
    f.WorkingAreaZSize = ReadDouble(kSection, "WorkingAreaZSize", 2.0);
    f.ColletDiameter = ReadDouble(kSection, "ColletRadius", 0.0) * 2.0;
    f.MinimumFeedrate = ReadDouble(kSection, "MinimumFeedrate", 1.0);
    f.DefaultFeedrate = ReadDouble(kSection, "DefaultFeedrate", 10.0);
    f.MaximumFeedrate = ReadDouble(kSection, "MaximumFeedrate", 99.0);
    f.MillingTimeCorrectionFactor = ReadDouble(kSection, "MillingTimeCorrectionFactor", 2.0);
    f.MinimumSpindlespeed = ReadInt(kSection, "MinimumSpindlespeed", 1);
    f.DefaultSpindlespeed = ReadInt(kSection, "DefaultSpindlespeed", 1000);
    f.MaximumSpindlespeed = ReadInt(kSection, "MaximumSpindlespeed", 30000);
    f.NumberOfTools = ReadInt(kSection, "NumberOfTools", 1);
    f.HasRotationAxis = ReadInt(kSection, "HasRotationAxis", 0) == 1;
    f.AxisCentreLevel = ReadDouble(kSection, "AxisCentreLevel", 1.0);
    const bool exceeds360 = ReadInt(kSection, "RotationAxisExceeds360", 0) == 1;
    f.Has5thAxis = ReadInt(kSection, "Has5thAxis", 0) == 1;
    f.Dist5thTo4thAxis = ReadDouble(kSection, "Dist5thTo4thAxis", 0.0);
    f.OptimizeCurvesAtConstantZ = ReadInt(kSection, "OptimizeCurvesAtConstantZ", 0) == 1;
    // EndRead receives the code of BeginRead and may turn it into ToolFile_Unreadable. Up to this
    // line only the copy has changed.
    result = EndRead(result);
    if (result == ToolFile_Unreadable)
        return result;

    // Names compare exactly: a name that differs only in case is not found.
    auto* found = static_cast<PostProcessor*>(postProcessors_.FindByName(postProcessorName));
    f.PostProcessorUsed = found ? found : static_cast<PostProcessor*>(postProcessors_.GetDefault());
    // The old flag goes into the copy so that the bulk assignment leaves it alone. With false in
    // the machine and true in the file, the setter below still meets false and can notice the
    // change.
    f.RotationAxisExceeds360 = machine.fields_.RotationAxisExceeds360;
    machine.fields_ = f;
    machine.postProcessorFound_ = found != nullptr;
    // The wanted name is stored on failure only; after a successful lookup an older name may
    // remain, and postProcessorFound_ tells whether it counts.
    if (!found)
        machine.missingPostProcessorName_ = postProcessorName;
    machine.SetName(name);
    // The one flag whose users hear of a change.
    machine.SetRotationAxisExceeds360(exceeds360);
    // Clearing comes after the setters, so that the loading itself does not leave the machine
    // marked as modified.
    machine.ClearModified();
    return result;
}

} // namespace kx
