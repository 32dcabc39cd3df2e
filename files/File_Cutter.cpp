/*
 * Saves one cutter to its own library file and loads it back, and derives that file's extension
 * and title from the language. Write and Read both take over the tool first, then move each field
 * through store_ under a key of kSection, between the begin and end steps inherited from
 * File_ToolBase. The keys of the two must match. Read fills a copy of the fields and hands it to
 * the cutter only once EndRead has accepted the values.
 */
#include "files/File_Cutter.h"

#include <string_view>

#include "common/AsciiCase.h"
#include "common/Utilities.h"
#include "model/Cutter.h"

namespace kx {

namespace {

// MultipleDiameter is a text: "True" or "False" as written; any value that
// begins with true in any case reads as true.
bool ReadsAsTrue(const std::string& value)
{
    return StartsWithIgnoringCase(value, "true");
}

} // namespace

File_Cutter::File_Cutter(std::string path, Cutter* cutter, std::string language)
    : File_ToolBase(std::move(path), cutter), language_(std::move(language))
{
}

std::string File_Cutter::Extension(const std::string& language)
{
    if (language == kEnglish || !IsPlainLanguageName(language))
        return ".ctr";
    return ".ctr." + language;
}

bool File_Cutter::IsEnglish() const
{
    // The same test as in Extension, and the two must stay in step: otherwise GetFileTitle would
    // strip one extension too many or too few.
    return language_ == kEnglish || !IsPlainLanguageName(language_);
}

std::string File_Cutter::GetFileTitle() const
{
    if (IsEnglish())
        return GetTitleWithoutExtension();
    // Two cuts from the right: "Ball 6mm.ctr.German" becomes "Ball 6mm.ctr", then "Ball 6mm". A
    // name without any point gives an empty title, one with a single point loses just that ending.
    std::string title = GetFileName();
    std::size_t point = title.rfind('.');
    if (point == std::string::npos)
        return {};
    title.resize(point);
    point = title.rfind('.');
    if (point != std::string::npos)
        title.resize(point);
    return title;
}

bool File_Cutter::Write(ToolBase* tool)
{
    TakeTool(tool);
    if (!BeginWrite({kSection}))
        return false;
    // The cast is unchecked, so the tool taken over must be a Cutter.
    const Cutter& cutter = static_cast<const Cutter&>(*tool_);
    const Cutter::Fields& f = cutter.fields_;
    store_.SetString(kSection, "Version", GetVersionShort());
    store_.SetString(kSection, "Name", cutter.GetName());
    store_.SetInt(kSection, "Type", f.Type);
    store_.SetDouble(kSection, "Diameter", f.Diameter);
    store_.SetDouble(kSection, "TipDiameter", f.TipDiameter);
    store_.SetDouble(kSection, "CuttingLength", f.CuttingLength);
    store_.SetDouble(kSection, "FreeLength", f.FreeLength);
    store_.SetDouble(kSection, "Angle", f.Angle);
    store_.SetInt(kSection, "MaximumSpindlespeed", f.MaximumSpindlespeed);
    store_.SetInt(kSection, "NumberInMachine", f.NumberInMachine);
    store_.SetString(kSection, "MultipleDiameter", f.MultipleDiameter ? "True" : "False");
    store_.SetDouble(kSection, "ShaftDiameter", f.ShaftDiameter);
    store_.SetDouble(kSection, "FluteLength", f.FluteLength);
    store_.SetDouble(kSection, "SlopeAngle", f.SlopeAngle);
    store_.SetInt(kSection, "UseAutoSpeeds", f.UseAutoSpeeds ? 1 : 0);
    store_.SetInt(kSection, "AutoFeedrate", f.AutoFeedrate);
    store_.SetInt(kSection, "AutoSpindlespeed", f.AutoSpindlespeed);
    return EndWrite();
}

int File_Cutter::Read(ToolBase* tool)
{
    TakeTool(tool);
    int result = BeginRead(kSection, 2.0, false);
    // A file from a newer version is read like any other; its result is kept in result and handed
    // on to EndRead.
    if (result != ToolFile_Read && result != ToolFile_ReadNewer)
        return result;

    Cutter& cutter = static_cast<Cutter&>(*tool_);
    // Read into a copy first: a malformed file leaves the cutter as it was.
    Cutter::Fields f = cutter.fields_;
    const std::string name = store_.GetString(kSection, "Name", "");
    f.Type = ReadInt(kSection, "Type", 0);
    f.Diameter = ReadDouble(kSection, "Diameter", 4.0);
    f.TipDiameter = ReadDouble(kSection, "TipDiameter", 0.0);
    f.CuttingLength = ReadDouble(kSection, "CuttingLength", 15.0);
    f.FreeLength = ReadDouble(kSection, "FreeLength", 40.0);
    f.Angle = ReadDouble(kSection, "Angle", 45.0);
    f.MaximumSpindlespeed = ReadInt(kSection, "MaximumSpindlespeed", 30000);
    f.MultipleDiameter = ReadsAsTrue(store_.GetString(kSection, "MultipleDiameter", ""));
    // The defaults here and for FluteLength are values read just above, so Diameter and FreeLength
    // must be read first.
    f.ShaftDiameter = ReadDouble(kSection, "ShaftDiameter", f.Diameter);
    f.FluteLength = ReadDouble(kSection, "FluteLength", f.FreeLength);
    f.SlopeAngle = ReadDouble(kSection, "SlopeAngle", 90.0);
    // Only 1 switches this on; a stored 2 reads as off.
    f.UseAutoSpeeds = ReadInt(kSection, "UseAutoSpeeds", 0) == 1;
    f.AutoFeedrate = ReadInt(kSection, "AutoFeedrate", 0);
    f.AutoSpindlespeed = ReadInt(kSection, "AutoSpindlespeed", 0);
    f.NumberInMachine = ReadInt(kSection, "NumberInMachine", 1);
    // A cutter with a single diameter takes its shaft from the cutting part, whatever the file
    // says: Diameter 6 with a stored ShaftDiameter of 8 gives a shaft of 6.
    if (!f.MultipleDiameter) {
        f.ShaftDiameter = f.Diameter;
        f.FluteLength = f.FreeLength;
    }
    result = EndRead(result);
    if (result == ToolFile_Unreadable)
        return result;

    // The shape is stored as the file has it, without the shape rules of
    // SetShape, so a file's Angle or TipDiameter stays where the shape
    // ignores it.
    cutter.fields_ = f;
    cutter.SetName(name);
    // Follows the name and fields, so that a freshly read cutter does not count as changed.
    cutter.ClearModified();
    return result;
}

} // namespace kx
