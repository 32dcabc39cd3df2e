// The operation sections of the project file: the keys every operation has,
// the cutter lookup with its fallback, the keys of 3D operations with their
// freeform outlines in chunks, and the conversions of older files.
#include <cmath>
#include <limits>
#include <string>
#include <string_view>

#include "common/NumberText.h"
#include "common/ProgressObserver.h"
#include "common/Texts.h"
#include "files/File_KxProject.h"
#include "geometry/FreeformSegment.h"
#include "geometry/Geometry.h"
#include "model/Cutter.h"
#include "model/Drawing.h"
#include "model/Drawing_Scene.h"
#include "model/KxProject.h"
#include "model/Library_Cutter.h"
#include "model/Operation.h"
#include "model/Operation2D.h"
#include "model/OperationBitmap.h"
#include "model/Part.h"
#include "model/Preferences.h"

namespace kx {

namespace {

constexpr unsigned kStrPreferredDefaultCutter = 558;
// Characters of polygon text per chunk key.
constexpr std::size_t kChunkSize = 6400;
// This stands in both chain keys for an operation without a chain and is also the default when
// they are read, so a missing key and an unchained operation come out the same.
constexpr const char* kNotChained = "NULL";

// The test looks for the text anywhere in the section name, so a section with a part's prefix
// before "DefaultOperation2D" counts as well. WriteOperation and ReadOperation use the answer to
// tell a part's templates from the operations in its list.
bool IsDefaultOperationSection(const std::string& section)
{
    return section.find("DefaultOperation2D") != std::string::npos ||
           section.find("DefaultOperation3D") != std::string::npos ||
           section.find("DefaultOperationBitmap") != std::string::npos;
}

// Polygons and chunks are counted from 1 in the keys: polygon 2 has "SegmentPolygon_2_NumChunks"
// and its first chunk is "SegmentPolygon_2_1". WritePolygons and ReadPolygons both build their
// keys here, so a change to the pattern would cut off the outlines in existing files.
std::string PolygonKey(int polygon, const std::string& suffix)
{
    return "SegmentPolygon_" + std::to_string(polygon) + "_" + suffix;
}

// NC command texts are kept between two '~' so that the blanks at their
// ends survive the store's trimming.
std::string Unwrapped(const std::string& text)
{
    // A lone '~' is too short for the pair test below and would otherwise come back as the text
    // "~" instead of as an empty one.
    if (text.size() == 1 && text[0] == '~')
        return {};
    // One mark is taken off at either end, so "~ M8 ~" gives " M8 " and "~~" gives an empty text.
    // Any '~' further inside belongs to the command and stays.
    if (text.size() >= 2 && text.front() == '~' && text.back() == '~')
        return text.substr(1, text.size() - 2);
    // A text without both marks is taken as it stands, which covers values stored without the
    // wrapping.
    return text;
}

} // namespace

// --- writing

bool File_KxProject::WriteOperation(int partIndex, int operationIndex, const std::string& section)
{
    // The section name, not the index, decides whether a template or a listed operation is
    // written. The index selects the operation just for an ordinary section, though the lookup of
    // the Visible key below uses it in either case.
    Part* part = project->GetPart(partIndex);
    Operation_Base* operation = nullptr;
    if (section.find("DefaultOperation2D") != std::string::npos)
        operation = part->GetTemplateOperation2D();
    else if (section.find("DefaultOperationBitmap") != std::string::npos)
        operation = part->GetTemplateOperationBitmap();
    else if (section.find("DefaultOperation3D") != std::string::npos)
        operation = part->GetTemplateOperation3D();
    else if (!IsDefaultOperationSection(section))
        operation = part->GetOperation(operationIndex);
    // A part without this template or operation has nothing to store, so that counts as success
    // and the section gets no keys.
    if (operation == nullptr)
        return true;

    PutText(section, "Name", operation->GetName());
    PutText(section, "Cutter", operation->GetCutter() ? operation->GetCutter()->GetName() : std::string());
    // Visibility belongs to the drawing in the part's first scene, not to the operation. When that
    // scene has no drawing at this index the key is left out, and ReadOperation then takes 1,
    // which shows the operation.
    const Drawing_Scene& firstScene = *part->GetDrawingScene(0);
    if (operationIndex < firstScene.GetOperationDrawingCount())
        PutBool(section, "Visible", firstScene.GetOperationDrawing(operationIndex).IsVisible());
    PutDouble(section, "Feedrate", operation->GetFeedrate());
    PutInt(section, "Spindlespeed", operation->GetSpindlespeed());

    // A step is stored sparsely: a value gets a key just when its bit in Flags is set, and Flags
    // itself is left out when 0. ReadOperation follows the same bits, so a new kind of movement
    // needs its bit tested in both places. The blank at the end of "PreStep " is part of the key,
    // as in "PreStep Angle".
    const OperationChainLink& link = *operation->GetNCSteps();
    const OperationStep* steps[2] = {link.GetPreStep(), link.GetPostStep()};
    const char* stepNames[2] = {"PreStep ", "PostStep "};
    for (int s = 0; s < 2; ++s) {
        const OperationStep& step = *steps[s];
        const std::string name = stepNames[s];
        if (step.Flags != 0)
            PutInt(section, name + "Flags", step.Flags);
        if (step.Flags & OperationStep::kAngle)
            PutDouble(section, name + "Angle", step.Angle);
        if (step.Flags & OperationStep::kXMovement)
            PutDouble(section, name + "XMovement", step.XMovement);
        if (step.Flags & OperationStep::kYMovement)
            PutDouble(section, name + "YMovement", step.YMovement);
        if (step.Flags & OperationStep::kZMovement)
            PutDouble(section, name + "ZMovement", step.ZMovement);
        // The command texts have no bit in Flags and are written whenever they are not empty. The
        // '~' marks put on here are taken off by Unwrapped.
        if (!step.UserDefined.empty())
            PutText(section, name + "UserDefined", "~" + step.UserDefined + "~");
        if (!step.UserDefined2.empty())
            PutText(section, name + "UserDefined2", "~" + step.UserDefined2 + "~");
    }

    // A chain is stored as the names of the part and operation it points to, since pointers mean
    // nothing in a file. This is why operation names have to be unique within a part for the link
    // to be found again.
    const Operation_Base* chained = operation->GetChainOperation();
    PutText(section, "ChainPart", chained && chained->GetPart() ? chained->GetPart()->GetName() : kNotChained);
    PutText(section, "ChainOperation", chained ? chained->GetName() : kNotChained);
    PutBool(section, "UseRoughingLayers", operation->GetUseRoughingLayers());
    PutInt(section, "RoughingLayerMethod", operation->GetRoughingLayerMethod());
    PutDouble(section, "RoughingLayer", operation->GetRoughingLayer());
    // The kind is stored because the reader must know which class to create before it can take the
    // remaining keys. A bitmap operation goes through the branch for 3D operations, where
    // WriteOperation3DKeys adds the bitmap keys.
    PutInt(section, "OperationType", operation->GetKind());
    if (operation->GetKind() == OperationKind_2D)
        WriteOperation2DKeys(static_cast<const Operation2D&>(*operation), section);
    else
        WriteOperation3DKeys(static_cast<const Operation&>(*operation), section);
    return true;
}

// These keys pair with ReadOperation2DKeys, and a value added here needs its counterpart there.
// Some names in the file differ from those in the program: "zLevelPenUp" holds the free movement
// height.
void File_KxProject::WriteOperation2DKeys(const Operation2D& operation, const std::string& section)
{
    const std::string file = operation.GetGeometryFileName();
    PutText(section, "2DGeometryFileName", file == "<none>" ? std::string() : file);
    // The spelling of this key is part of the file format. ReadOperation2DKeys looks for the same
    // letters, so changing it on one side would silently drop the setting.
    PutBool(section, "RoughingRiseFreeMevement", operation.GetRoughingRiseFreeMovement());
    PutDouble(section, "zLevelPenUp", operation.GetFreeMovementHeight());
    PutDouble(section, "zLevelPenDown", operation.GetZLevelPenDown());
    PutInt(section, "PlungeRate", operation.GetPlungeRate());
    PutBool(section, "RelativeToPart", operation.GetRelativeToPart());
    PutDouble(section, "ProjectionPrecision", operation.GetProjectionPrecision());
    PutDouble(section, "ScaleX", operation.GetScaleX());
    PutDouble(section, "ScaleY", operation.GetScaleY());
    PutDouble(section, "TranslateX", operation.GetTranslateX());
    PutDouble(section, "TranslateY", operation.GetTranslateY());
    PutDouble(section, "zRotation", operation.GetZRotation());
}

void File_KxProject::WriteBitmapKeys(const OperationBitmap& operation, const std::string& section)
{
    // A picture that could not be loaded stays named: the user may put the
    // file back, and the next save must not lose the link to it.
    const std::string& file = operation.GetBitmapFileName();
    PutText(section, "BitmapFileName", file == "<none>" ? std::string() : file);
    PutInt(section, "BitmapDimensionsType", operation.GetBitmapDimensionsType());
    PutBool(section, "KeepAspectRatio", operation.GetKeepAspectRatio());
    PutInt(section, "xPrecisionFactor", operation.GetXPrecisionFactor());
    PutInt(section, "yPrecisionFactor", operation.GetYPrecisionFactor());
    PutDouble(section, "xBitmapSize", operation.GetXBitmapSize());
    PutDouble(section, "yBitmapSize", operation.GetYBitmapSize());
    PutDouble(section, "BitmapDPI", operation.GetBitmapDPI());
    PutDouble(section, "xTranslation", operation.GetXTranslation());
    PutDouble(section, "yTranslation", operation.GetYTranslation());
    PutBool(section, "RelativeToPart", operation.GetRelativeToPart());
    PutDouble(section, "ProjectionPrecision", operation.GetProjectionPrecision());
    PutDouble(section, "zLevelWhite", operation.GetZLevelWhite());
    PutDouble(section, "zLevelBlack", operation.GetZLevelBlack());
    PutInt(section, "bitmapAmbientlevelMethod", operation.GetBitmapAmbientlevelMethod());
    PutDouble(section, "bitmapAmbientlevel", operation.GetBitmapAmbientlevel());
}

// This serves 3D and bitmap operations alike; a bitmap section therefore holds the bitmap keys as
// well as the whole 3D set. ReadOperation matches that by calling ReadOperation3DKeys for both
// kinds and ReadBitmapKeys afterwards for the bitmap kind.
void File_KxProject::WriteOperation3DKeys(const Operation& operation, const std::string& section)
{
    PutDouble(section, "ToolpathDistance", operation.GetToolpathDistance(false));
    PutDouble(section, "ToolpathStepsize", operation.GetToolpathStepsize(false));
    PutInt(section, "ToolpathSubSamplingFactor", operation.GetToolpathSubSamplingFactor());
    if (operation.GetKind() == OperationKind_Bitmap)
        WriteBitmapKeys(static_cast<const OperationBitmap&>(operation), section);
    // A bitmap operation keeps its segment moved by the part's translation,
    // and its segment setter moves what it is given: the file holds the
    // segment as the setter takes it, or every save and open would move it.
    FreeformSegment written;
    operation.GetSegmentAsSet(written);
    PutSegmentKeys(section, operation.GetSegmentMethod(), written);
    // Outlines exist in the file just for method 2, the same value for which ReadOperation3DKeys
    // calls ReadPolygons.
    if (operation.GetSegmentMethod() == 2)
        WritePolygons(written, section);
    PutBool(section, "DisplayRelativeSegmentValues", operation.GetDisplayRelativeSegmentValues());
    int method;
    double startX, startY, endX, endY;
    operation.GetBordersize(&method, &startX, &startY, &endX, &endY);
    PutInt(section, "BordersizeMethod", method);
    PutDouble(section, "BordersizeStartX", startX);
    PutDouble(section, "BordersizeStartY", startY);
    PutDouble(section, "BordersizeEndX", endX);
    PutDouble(section, "BordersizeEndY", endY);
    const int strategy = operation.GetStrategy();
    PutInt(section, "Strategy", strategy);
    PutDouble(section, "StrategyParallelAngle", operation.GetStrategyParallelAngle());
    // The reader answers a true value by adding a separate contour operation through
    // ApplyPendingOperations. That operation is saved in its own right, so writing false here
    // keeps the next read from adding another one.
    PutBool(section, "SmoothContour", false);
    PutBool(section, "CrosswiseFirstXthenY", operation.GetCrosswiseFirstXthenY());
    PutBool(section, "StrategyCircularSpiral", operation.GetStrategyCircularSpiral());
    // Older files meant the circular strategy with the spiral option by the
    // spiral's codes, and the reader still takes them so; a spiral this
    // program wrote says that it is one.
    if (strategy == Strategy_SpiralIn || strategy == Strategy_SpiralOut)
        PutBool(section, "StrategyRoundSpiral", true);
    PutBool(section, "StrategyMachineCorners", operation.MustMachineCorners());
    PutInt(section, "StrategyCentreMethod", operation.GetStrategyCentreMethod());
    PutDouble(section, "StrategyCentreX", operation.GetStrategyCentreX());
    PutDouble(section, "StrategyCentreY", operation.GetStrategyCentreY());
    PutDouble(section, "WaterlineDistance", operation.GetWaterlineDistance());
    PutBool(section, "FillHorizontalWaterlinePlanes", operation.GetFillHorizontalWaterlinePlanes());
    PutDouble(section, "RoughingSkin", operation.GetRoughingSkin());
    PutBool(section, "RoughingVerticalPlaneCheck", operation.GetRoughingVerticalPlaneCheck());
    PutInt(section, "Direction", operation.GetDirection());
    PutInt(section, "PlungeRate", operation.GetPlungeRate());
    PutInt(section, "StartRate", operation.GetStartRate());
    PutInt(section, "SkipAmbient", operation.GetSkipAmbient());
    PutBool(section, "SkipAmbientIgnoreEnclosed", operation.GetSkipAmbientIgnoreEnclosed());
    PutBool(section, "ColletDiameter", operation.GetColletDiameter());
    PutBool(section, "CheckForVerticalPlanes", operation.GetCheckForVerticalPlanes());
    PutInt(section, "VerticalPlaneRatio", operation.GetVerticalPlaneRatio());
    PutDouble(section, "FreeMovementHeight", operation.GetFreeMovementHeight());
    PutBool(section, "AlwaysStayLow", operation.GetAlwaysStayLow());
    PutInt(section, "SimulationDetailMethod", operation.GetSimulationDetailMethod());
    PutBool(section, "UseSimulationPrecisionAsToleranceForRemoved",
            operation.GetUseSimulationPrecisionAsToleranceForRemoved());
    PutBool(section, "UseSimulationPrecisionAsToleranceForRest",
            operation.GetUseSimulationPrecisionAsToleranceForRest());
    bool use;
    double tolerance;
    // The two variables are shared by both tolerances, so the first pair has to be written before
    // the second call fills them again.
    operation.GetSimulationToleranceRemoved(&use, &tolerance);
    PutBool(section, "UseSimulationToleranceRemoved", use);
    PutDouble(section, "SimulationToleranceRemoved", tolerance);
    operation.GetSimulationToleranceRest(&use, &tolerance);
    PutBool(section, "UseSimulationToleranceRest", use);
    PutDouble(section, "SimulationToleranceRest", tolerance);
    PutDouble(section, "TiltAngle", operation.GetTiltAngle());
}

// Each outline becomes one text of points that is cut into numbered chunk keys, which keeps a
// single value from growing without limit. Outlines without points get their count keys too, so
// the numbering has no gaps.
void File_KxProject::WritePolygons(const FreeformSegment& segment, const std::string& section)
{
    const int count = segment.GetNumPolygons();
    PutInt(section, "SegmentNumPolygons", count);
    std::string text;
    for (int p = 1; p <= count; ++p) {
        const Polygon2D& polygon = *segment.GetPolygon(p - 1);
        // ReadPolygons does not use this count; it finds the points by their closing '|'.
        PutInt(section, PolygonKey(p, "NumPoints"), polygon.GetCount());
        text.clear();
        for (int i = 0; i < polygon.GetCount(); ++i) {
            const Point2D& point = *polygon.GetPoint(i);
            // A point is written as "x;y|" with two decimals, such as "1.50;-2.00|", so
            // coordinates are rounded to hundredths. The '|' closes a point rather than separating
            // two, which lets the reader tell a complete last point from one that was cut off.
            text += FormatFixed(point.x, 2);
            text += ';';
            text += FormatFixed(point.y, 2);
            text += '|';
        }
        // The division rounds up: 6400 characters make one chunk, 6401 make two, and an empty
        // outline makes none.
        const std::size_t chunks = (text.size() + kChunkSize - 1) / kChunkSize;
        PutInt(section, PolygonKey(p, "NumChunks"), static_cast<int>(chunks));
        // The cut goes by length alone and may fall in the middle of a number. The reader
        // therefore has to join the chunks before it parses a point. The last chunk may be
        // shorter, as substr stops at the end of the text.
        for (std::size_t k = 0; k < chunks; ++k)
            PutText(section, PolygonKey(p, std::to_string(k + 1)), text.substr(k * kChunkSize, kChunkSize));
    }
}

// --- reading

int File_KxProject::ReadOperation(int partIndex, int operationIndex, int* load2DResult, int* loadBitmapResult,
                                  const std::string& version, const std::string& section)
{
    // Version 1.1 itself is still refused. This and the cutter checks that follow come before
    // anything in the part is changed, so these refusals add no half-read operation.
    if (ParseDouble(version) <= 1.1)
        return kProjectTooOld;
    // A missing key and an empty name are treated alike: the section is not taken as an operation.
    const std::string cutterName = GetText(section, "Cutter", "");
    if (cutterName.empty())
        return kProjectNotProjectFile;

    const ProjectFileContext& context = GetProjectFileContext();
    Cutter* cutter = nullptr;
    int warnings = 0;
    // A cutter the library does not know is replaced by the library's default one and reported as
    // a warning, not an error. The warning has effects further down: the original name is kept
    // with the operation, and the step sizes of a 3D operation are worked out from the
    // replacement.
    if (context.cutters) {
        cutter = static_cast<Cutter*>(context.cutters->FindByName(cutterName));
        if (cutter == nullptr) {
            cutter = static_cast<Cutter*>(context.cutters->GetDefault());
            warnings = CutterNotFound;
        }
    }
    // Without any cutter to take the section cannot become an operation.
    if (cutter == nullptr)
        return kProjectNotProjectFile;
    // This assignment replaces a CutterNotFound set above. During a language switch the missing
    // name is therefore not recorded and the step sizes come from the file.
    if (context.languageSwitching && context.languageSwitching())
        warnings = cutter->GetName() == LoadStr(kStrPreferredDefaultCutter) ? 0 : DefaultCutterRenamed;

    // A value outside the three kinds gives the 3D kind and marks the read as failed, so the code
    // below still has a usable type to finish this section with.
    const int type = GetIntWithin(section, "OperationType", OperationKind_3D, OperationKind_2D, OperationKind_Bitmap);
    Part* part = project->GetPart(partIndex);
    Operation_Base* operation = nullptr;
    // The templates already belong to the part, so they are filled in place, whereas listed
    // operations are created.
    if (IsDefaultOperationSection(section)) {
        Operation_Base* templateOperation = type == OperationKind_3D   ? part->GetTemplateOperation3D()
                                            : type == OperationKind_2D ? part->GetTemplateOperation2D()
                                            : type == OperationKind_Bitmap
                                                ? static_cast<Operation_Base*>(part->GetTemplateOperationBitmap())
                                                : nullptr;
        // Without a template to fill, the rest of the section is skipped and the read goes on;
        // this is not an error.
        if (templateOperation == nullptr)
            return warnings;
        // With a replacement cutter the stored distances no longer fit, so both become a ninth of
        // its diameter: 9 gives 1.0. ReadOperation3DKeys sets them again by the same rule and then
        // takes the subsampling factor from the file.
        if (type == OperationKind_3D && warnings == CutterNotFound) {
            auto* template3D = static_cast<Operation*>(templateOperation);
            template3D->SetPrecision(cutter->GetDiameter() / 9.0, cutter->GetDiameter() / 9.0,
                                     template3D->GetToolpathSubSamplingFactor());
        }
        templateOperation->SetCutter(cutter);
        operation = templateOperation;
    } else if (operationIndex != 0) {
        if (type == OperationKind_3D)
            operation = part->AddOperation3D(cutter);
        else if (type == OperationKind_2D)
            operation = part->AddOperation2D(cutter);
        else if (type == OperationKind_Bitmap)
            operation = part->AddOperationBitmap(cutter);
        else
            return kProjectNotProjectFile;
    } else if (part->GetNumberOfOperations() > 0) {
        // Operation 0 is the 3D operation the part was made with; another
        // kind takes its place, and a kind without keys of its own fills it
        // with the common keys only.
        if (type == OperationKind_2D || type == OperationKind_Bitmap) {
            if (type == OperationKind_2D)
                part->AddOperation2D(cutter);
            else
                part->AddOperationBitmap(cutter);
            // The old operation goes after its replacement was added. With just the one operation
            // in the part, the replacement stands at index 1 until then and moves to 0, where the
            // next lines pick it up.
            part->DeleteOperation(0, false);
        }
        operation = part->GetOperation(0);
        operation->SetCutter(cutter);
    } else {
        return kProjectNotProjectFile;
    }
    // Templates are left out here, so the name of a missing cutter is kept just for the operations
    // in the part's list.
    if ((warnings & CutterNotFound) && !IsDefaultOperationSection(section))
        operation->SetMissingCutterName(cutterName);

    // An empty or missing name leaves the operation the name it already has.
    const std::string name = GetText(section, "Name", "");
    if (!name.empty())
        operation->SetName(name);
    if (!IsDefaultOperationSection(section))
        part->SetOperationsShown(GetInt(section, "Visible", 1) > 0, -1, operation);
    // C++ does not fix the order in which arguments are evaluated, and the first failure is the
    // one the user is told. Reading one value into a local first makes that order certain: if both
    // are malformed, the message names Spindlespeed.
    const int spindlespeed = GetInt(section, "Spindlespeed", 2000);
    operation->SetFeedrateAndSpindlespeed(GetDouble(section, "Feedrate", 20.0), spindlespeed);
    // The default -1 tells a missing key from a stored 0. Either key with the value 1 switches the
    // layers on; both raw values go on to ReadOperation3DKeys, which needs the difference to
    // decide about the roughing skin.
    const int useRoughing = GetInt(section, "UseRoughing", -1);
    const int useRoughingLayers = GetInt(section, "UseRoughingLayers", -1);
    operation->SetUseRoughingLayers(useRoughing == 1 || useRoughingLayers == 1);
    const double layer = GetDoubleWithin(section, "RoughingLayer", 10.0, 0.0, kLongest);
    operation->SetRoughingLayer(GetIntWithin(section, "RoughingLayerMethod", 0, 0, 1), layer);
    // The chained operation may stand in a section that is read later, so the names are just
    // remembered here. ResolveChains turns them into links.
    operation->SetPendingChainNames(GetText(section, "ChainOperation", kNotChained),
                                    GetText(section, "ChainPart", kNotChained));

    OperationChainLink& link = *operation->GetNCSteps();
    // WriteOperation does not store this key, so its presence marks the older form of the chain
    // settings. -1 stands for absent, which leaves 0 as a valid old value with nothing set.
    const int chainMethod = GetInt(section, "ChainMethod", -1);
    if (chainMethod == -1) {
        OperationStep* steps[2] = {link.GetPreStep(), link.GetPostStep()};
        const char* stepNames[2] = {"PreStep ", "PostStep "};
        for (int s = 0; s < 2; ++s) {
            OperationStep& step = *steps[s];
            const std::string prefix = stepNames[s];
            const int flags = GetInt(section, prefix + "Flags", 0);
            // Without flags the step keeps the movement values it has. With flags, a value whose
            // bit is not set is left alone too, and its key is not looked at.
            if (flags != 0) {
                step.Flags = flags;
                if (flags & OperationStep::kAngle)
                    step.Angle = GetDouble(section, prefix + "Angle", 0.0);
                if (flags & OperationStep::kXMovement)
                    step.XMovement = GetDouble(section, prefix + "XMovement", 0.0);
                if (flags & OperationStep::kYMovement)
                    step.YMovement = GetDouble(section, prefix + "YMovement", 0.0);
                if (flags & OperationStep::kZMovement)
                    step.ZMovement = GetDouble(section, prefix + "ZMovement", 0.0);
            }
            // The texts do not depend on the flags and are set in every case, so a missing key
            // clears whatever text the step held.
            step.UserDefined = Unwrapped(GetText(section, prefix + "UserDefined", ""));
            step.UserDefined2 = Unwrapped(GetText(section, prefix + "UserDefined2", ""));
        }
    } else {
        // Older files kept one set of chain settings, all of them after the
        // operation.
        const double angle = GetDouble(section, "ChainAngle", 0.0);
        const std::string userDefined = GetText(section, "ChainUserDefined", "");
        const std::string userDefined2 = GetText(section, "ChainUserDefined2", "");
        OperationStep& post = *link.GetPostStep();
        // The old method is a sum of bits: 2 for the angle, 1 for the first text and 4 for the
        // second. A value of 6 thus sets the angle and the second text and leaves the first as it
        // was. These texts are taken without removing '~' marks.
        if (chainMethod & 2) {
            post.Flags = OperationStep::kAngle;
            post.Angle = angle;
        }
        if (chainMethod & 1)
            post.UserDefined = userDefined;
        if (chainMethod & 4)
            post.UserDefined2 = userDefined2;
    }

    // The casts rely on the operation being of the kind the file names, which the creation and
    // template selection above arrange.
    if (type == OperationKind_2D) {
        ReadOperation2DKeys(static_cast<Operation2D&>(*operation), section, load2DResult);
    } else if (type == OperationKind_3D || type == OperationKind_Bitmap) {
        ReadOperation3DKeys(static_cast<Operation&>(*operation), section, version, warnings, useRoughing,
                            useRoughingLayers);
        if (type == OperationKind_Bitmap)
            ReadBitmapKeys(static_cast<OperationBitmap&>(*operation), section, loadBitmapResult);
    }
    return warnings;
}

void File_KxProject::ReadOperation2DKeys(Operation2D& operation, const std::string& section, int* load2DResult)
{
    const Preferences* preferences = ThePreferences();
    const bool inch = project->FileUnitInch(preferences && preferences->IsInch());
    // Files are loaded only by a read that shows its progress: the other
    // reads keep what the operation holds.
    if (progressObserver) {
        const std::string file = ResolveFileName(GetText(section, "2DGeometryFileName", ""));
        operation.SetGeometryFileName(file);
        const int result = operation.LoadGeometryFile(file, false, inch);
        if (load2DResult)
            *load2DResult = result;
        progressObserver->End();
    }
    operation.SetRoughingRiseFreeMovement(GetInt(section, "RoughingRiseFreeMevement", -1) == 1);
    operation.SetFreeMovementHeight(GetDoubleWithin(section, "zLevelPenUp", 5.0, 0.0, kLongest));
    operation.SetZLevelPenDown(GetDouble(section, "zLevelPenDown", 10.0));
    operation.SetPlungeRate(GetIntWithin(section, "PlungeRate", 100, 1, 100));
    bool relative = GetInt(section, "RelativeToPart", 0) == 1;
    // Placing outlines relative to the part needs a project geometry, so the setting is dropped
    // when there is none. The notice goes into the result just when it is 0, so that a loading
    // error is not covered up. The result is tested even when no file was loaded, so the caller
    // has to give it a value beforehand.
    if (relative && (cadFileName.empty() || cadFileName == "<none>")) {
        relative = false;
        if (load2DResult && *load2DResult == 0)
            *load2DResult = Outlines2DNoProjectGeometry;
    }
    operation.SetRelativeToPart(relative);
    operation.SetProjectionPrecision(GetDouble(section, "ProjectionPrecision", 1.0));
    // As with the spindle speed, the Y value is read ahead of the call so that the order of the
    // keys, and so the failure reported, does not depend on argument evaluation. The translation
    // does the same.
    const double scaleY = GetDouble(section, "ScaleY", 1.0);
    operation.SetScale(GetDouble(section, "ScaleX", 1.0), scaleY);
    const double translateY = GetDouble(section, "TranslateY", 1.0);
    operation.SetTranslate(GetDouble(section, "TranslateX", 1.0), translateY);
    operation.SetZRotation(GetDouble(section, "zRotation", 0.0));
}

// As with the 2D outlines, the picture itself is loaded just when a progress observer is set; the
// settings below are read either way.
void File_KxProject::ReadBitmapKeys(OperationBitmap& operation, const std::string& section, int* loadBitmapResult)
{
    if (progressObserver) {
        const std::string file = ResolveFileName(GetText(section, "BitmapFileName", ""));
        operation.SetBitmapFileName(file);
        const int result = operation.LoadBitmap(file);
        if (loadBitmapResult)
            *loadBitmapResult = result;
        progressObserver->End();
    }
    operation.SetBitmapDimensionsType(GetInt(section, "BitmapDimensionsType", 0));
    operation.SetKeepAspectRatio(GetInt(section, "KeepAspectRatio", 1) == 1);
    // The defaults are the operation's own current factors, so a file without these keys changes
    // nothing.
    const int xFactor = GetInt(section, "xPrecisionFactor", operation.GetXPrecisionFactor());
    operation.SetPrecisionFactors(xFactor, GetInt(section, "yPrecisionFactor", operation.GetYPrecisionFactor()));
    const double xSize = GetDouble(section, "xBitmapSize", 0.0);
    operation.SetBitmapSize(xSize, GetDouble(section, "yBitmapSize", 0.0));
    // Written as a decimal number, the resolution is a whole number of dots.
    operation.SetBitmapDPI(static_cast<int>(GetDoubleWithin(section, "BitmapDPI", -1.0, -1.0, kLongest)));
    const double xTranslation = GetDouble(section, "xTranslation", 0.0);
    operation.SetTranslation(xTranslation, GetDouble(section, "yTranslation", 0.0));
    operation.SetRelativeToPart(GetInt(section, "RelativeToPart", 0) == 1);
    operation.SetProjectionPrecision(GetDouble(section, "ProjectionPrecision", 0.0));
    const double white = GetDouble(section, "zLevelWhite", 0.0);
    operation.SetZLevels(white, GetDouble(section, "zLevelBlack", 0.0));
    const int method = GetInt(section, "bitmapAmbientlevelMethod", 0);
    operation.SetBitmapAmbientLevel(method, GetDouble(section, "bitmapAmbientlevel", 0.0));
}

// The order matters in several places: the segment values come before the outlines, the outlines
// before the border decision, and the precision before the simulation tolerances that default to
// it. The warnings and the two roughing values are handed over by ReadOperation.
void File_KxProject::ReadOperation3DKeys(Operation& operation, const std::string& section, const std::string& version,
                                         int warnings, int useRoughing, int useRoughingLayers)
{
    const double versionNumber = ParseDouble(version);
    Part* part = operation.GetPart();

    SegmentBox box;
    const int segmentMethod = GetSegmentKeys(section, box, 360.0, 3);
    // For a project that is being converted, segment limits counted from the axis origin are moved
    // to count from the geometry's centre in X. With a geometry from 0 to 100 the centre is 50,
    // and a segment from 20 to 80 becomes -30 to 30. Segments of the other methods are left as
    // read.
    if (segmentMethod == 1 && centreOnAxisConversion) {
        const double centre = project->GetGeometry()->GetBoundingBox().CentreX();
        box.minX -= centre;
        box.maxX -= centre;
    }
    operation.SetSegmentValues(segmentMethod, box.minX, box.minY, box.minZ, box.maxX, box.maxY, box.maxZ,
                               box.minAngle, box.maxAngle);
    // The values above have to be set first, because ReadPolygons starts from a copy of the
    // operation's segment.
    if (segmentMethod == 2)
        ReadPolygons(operation, section);
    operation.SetDisplayRelativeSegmentValues(GetFlag(section, "DisplayRelativeSegmentValues", 0));

    // This is asked after the segment has been set, since it depends on whether the segment is now
    // a freeform one. The method is then 0 whatever the file says, though the border sizes are
    // still read and passed on.
    const bool noBorders = operation.GetSegment().IsFreeform() || (part && part->Uses5thAxis());
    const int borderMethod = noBorders ? 0 : GetInt(section, "BordersizeMethod", 1);
    // Infinity can mark a missing key because GetDouble refuses a stored number that is not
    // finite. Not-a-number would not do, as it compares unequal even to itself and the test below
    // would miss it.
    constexpr double kAbsent = std::numeric_limits<double>::infinity();
    double startX = GetDouble(section, "BordersizeStartX", kAbsent);
    double startY = GetDouble(section, "BordersizeStartY", kAbsent);
    double endX = GetDouble(section, "BordersizeEndX", kAbsent);
    double endY = GetDouble(section, "BordersizeEndY", kAbsent);
    // If any of the four sizes is missing, all four are taken from the older pair: BordersizeX 5
    // and BordersizeY 3 give 5 at both ends in X and 3 at both ends in Y.
    if (startX == kAbsent || startY == kAbsent || endX == kAbsent || endY == kAbsent) {
        startX = endX = GetDouble(section, "BordersizeX", 1.0);
        startY = endY = GetDouble(section, "BordersizeY", 1.0);
    }
    operation.SetAmbientSize(borderMethod, startX, startY, endX, endY);

    // The spiral strategies of older files became the circular ones with the
    // spiral option.
    const int strategy = GetIntWithin(section, "Strategy", 0, Strategy_ParallelX, Strategy_CircularY);
    // A spiral code without the StrategyRoundSpiral mark comes from an older file: SpiralIn turns
    // into CircularX and SpiralOut into CircularY. WriteOperation3DKeys adds the mark for both
    // spiral codes, so a spiral saved here is not converted.
    if ((strategy == Strategy_SpiralIn || strategy == Strategy_SpiralOut) &&
        !GetFlag(section, "StrategyRoundSpiral", 0)) {
        operation.SetStrategy(strategy == Strategy_SpiralIn ? Strategy_CircularX : Strategy_CircularY);
        operation.SetStrategyCircularSpiral(true);
    } else {
        operation.SetStrategy(strategy);
    }
    operation.SetStrategyParallelAngle(GetDouble(section, "StrategyParallelAngle", 0.0));
    // The contour operation is added later by ApplyPendingOperations, because adding it now would
    // put it among operations that are still being read. The list holds plain pointers, so the
    // operation must stay alive until then.
    if (GetInt(section, "SmoothContour", 0) == 1)
        pendingList.push_back(&operation);
    operation.SetCrosswiseFirstXthenY(GetFlag(section, "CrosswiseFirstXthenY", 1));
    // This runs after the conversion of old spirals and has the last word; the default 1 keeps the
    // option on for a file without the key.
    operation.SetStrategyCircularSpiral(GetFlag(section, "StrategyCircularSpiral", 1));
    // The key had another name in files before version 5.0, so the version picks which one is
    // read.
    operation.SetStrategyMachineCorners(
        GetFlag(section, versionNumber < 5.0 ? "SpiralStrategyMachineCorners" : "StrategyMachineCorners", 1));
    const double centreY = GetDouble(section, "StrategyCentreY", 0.0);
    const double centreX = GetDouble(section, "StrategyCentreX", 0.0);
    operation.SetStrategyCentre(GetInt(section, "StrategyCentreMethod", 1), centreX, centreY);
    const Preferences* preferences = ThePreferences();
    operation.SetWaterlineDistance(
        GetDouble(section, "WaterlineDistance", preferences && preferences->IsInch() ? 1.27 : 1.0));
    operation.SetFillHorizontalWaterlinePlanes(GetFlag(section, "FillHorizontalWaterlinePlanes", 0));

    // Files from before roughing layers knew roughing as on or off.
    if (useRoughingLayers != -1 || useRoughing != 0) {
        // The skin is material left on the surface, 10 mm unless the file
        // says otherwise; a negative one cuts into it, but never by half the
        // cutter or more, which the operation could not take (the message
        // shows the bound a micrometre inside, so that it reads as allowed).
        const Cutter* cutter = operation.GetCutter();
        // For a cutter of diameter 6 the lowest skin is 0.001 - 3 = -2.999. Without a cutter there
        // is no such bound, and just the general limit on lengths applies.
        const double thinnest = cutter ? 0.001 - cutter->GetDiameter() / 2.0 : -kLongest;
        operation.SetRoughingSkin(GetDoubleWithin(section, "RoughingSkin", 10.0, thinnest, kLongest));
        operation.SetRoughingVerticalPlaneCheck(GetFlag(section, "RoughingVerticalPlaneCheck", 0));
    } else {
        // This is reached when the file has no UseRoughingLayers key and says UseRoughing 0. A
        // stored RoughingSkin is then ignored. A file with neither key takes the branch above,
        // because its UseRoughing is -1.
        operation.SetRoughingSkin(0.0);
        operation.SetRoughingVerticalPlaneCheck(false);
    }

    double stepsize = GetDouble(section, "ToolpathStepsize", 1.0);
    double distance = GetDouble(section, "ToolpathDistance", 1.0);
    // The stored distances were chosen for the cutter that is missing, so the replacement's
    // diameter sets both: a diameter of 4.5 gives 0.5. The stored values are read all the same, so
    // a malformed one still fails the read.
    if (warnings == CutterNotFound && operation.GetCutter())
        stepsize = distance = operation.GetCutter()->GetDiameter() / 9.0;
    operation.SetPrecision(stepsize, distance, GetInt(section, "ToolpathSubSamplingFactor", 1));

    operation.SetStartRate(GetIntWithin(section, "StartRate", 50, 1, 100));
    operation.SetSkipAmbient(GetIntWithin(section, "SkipAmbient", 0, 0, 2));
    // The default follows the version, off before 5.0 and on from there, so that an older file
    // without the key keeps the setting off.
    operation.SetSkipAmbientIgnoreEnclosed(GetFlag(section, "SkipAmbientIgnoreEnclosed", versionNumber >= 5.0 ? 1 : 0));
    operation.SetColletDiameter(GetFlag(section, "ColletDiameter", 0));
    operation.SetCheckForVerticalPlanes(GetFlag(section, "CheckForVerticalPlanes", 0));
    operation.SetVerticalPlaneRatio(GetInt(section, "VerticalPlaneRatio", 20));
    operation.SetDirection(GetIntWithin(section, "Direction", 0, 0, 2));
    operation.SetPlungeRate(GetIntWithin(section, "PlungeRate", 100, 1, 100));
    operation.SetAlwaysStayLow(GetFlag(section, "AlwaysStayLow", 0));
    operation.SetFreeMovementHeight(GetDoubleWithin(section, "FreeMovementHeight", 10.0, 0.0, kLongest));
    operation.SetSimulationDetailMethod(GetInt(section, "SimulationDetailMethod", 2));
    operation.SetUseSimulationPrecisionAsTolerance(GetFlag(section, "UseSimulationPrecisionAsToleranceForRemoved", 1),
                                                   GetFlag(section, "UseSimulationPrecisionAsToleranceForRest", 1));
    const bool useRemoved = GetFlag(section, "UseSimulationToleranceRemoved", 0);
    // The default is the operation's precision, which SetPrecision above has to have set by now;
    // the tolerance for the rest below depends on it in the same way.
    operation.SetSimulationToleranceRemoved(
        useRemoved, GetDouble(section, "SimulationToleranceRemoved", operation.GetPrecision()));
    const bool useRest = GetFlag(section, "UseSimulationToleranceRest", 0);
    operation.SetSimulationToleranceRest(useRest,
                                         GetDouble(section, "SimulationToleranceRest", operation.GetPrecision()));
    operation.SetTiltAngle(GetDouble(section, "TiltAngle", 0.0));
}

// The outlines are built in a separate segment and handed to the operation at the end, so the
// operation does not hold half-read ones in between.
void File_KxProject::ReadPolygons(Operation& operation, const std::string& section)
{
    FreeformSegment record;
    // The copy brings along the limits set by SetSegmentValues. Its polygons are then removed so
    // that the file's outlines replace them instead of being added to them.
    record.CopyFrom(operation.GetSegment());
    record.DeletePolygons();
    const int count = GetInt(section, "SegmentNumPolygons", 0);
    std::string text;
    for (int p = 1; p <= count; ++p) {
        Polygon2D* polygon = record.AddPolygon();
        // A file without this key is taken to have the whole outline in a single chunk, the key
        // ending in "_1". A stored 0, as written for an empty outline, reads no chunk and leaves a
        // polygon without points.
        const int chunks = GetInt(section, PolygonKey(p, "NumChunks"), 1);
        text.clear();
        for (int k = 1; k <= chunks; ++k)
            text += GetText(section, PolygonKey(p, std::to_string(k)), "");
        // Every piece closed by a '|' is a point; what follows the last '|'
        // was cut off by a missing chunk.
        std::string_view rest(text);
        // The view moves along the joined text: from "1.50;-2.00|3.00;4.00|" it takes
        // "1.50;-2.00", drops that and its '|', and goes on with "3.00;4.00|". It points into the
        // string, so the string must not change inside this loop.
        for (std::size_t bar = rest.find('|'); bar != std::string_view::npos; bar = rest.find('|')) {
            const std::string_view piece = rest.substr(0, bar);
            const std::size_t semicolon = piece.find(';');
            double x = 0.0;
            double y;
            // A piece without a semicolon is taken as a Y value with X at 0, so "7.5|" becomes the
            // point (0, 7.5).
            if (semicolon == std::string_view::npos) {
                y = ParseDouble(piece);
            } else {
                x = ParseDouble(piece.substr(0, semicolon));
                y = ParseDouble(piece.substr(semicolon + 1));
            }
            // A point that is not finite is left out and fails the read, but the loop goes on. The
            // message names a range such as "SegmentPolygon_1_1-3" when there are several chunks,
            // since the joined text no longer shows which one held the number.
            if (std::isfinite(x) && std::isfinite(y))
                record.AddPolygonPoint(polygon, x, y, false);
            else
                NoteNotFinite(section, PolygonKey(p, chunks == 1 ? "1" : "1-" + std::to_string(chunks)));
            rest.remove_prefix(bar + 1);
        }
    }
    // Bounds, nesting and triangles are worked out from the finished outlines, so these calls have
    // to come after the last point was added.
    record.UpdateBoundsFromPolygons(true);
    record.UpdatePolygonNesting();
    record.TriangulatePolygons();
    operation.SetSegment(2, &record, false);
}

// This completes the conversion of operations marked with SmoothContour: the marked one stays, and
// a contour operation made from it is added to the same part. The cast below holds because
// ReadOperation3DKeys is what fills the list.
void File_KxProject::ApplyPendingOperations()
{
    for (Operation_Base* marked : pendingList) {
        auto& source = static_cast<Operation&>(*marked);
        Part* part = source.GetPart();
        Operation* contour = part->AddOperation3D(source.GetCutter());
        // The copy has to come before the setters below, or it would overwrite what they change.
        contour->CopyFrom(source);
        std::string name = source.GetName();
        // The name is changed in place where needed. The copy starts with its source's name, and
        // chains are found by name, so two operations of the same name would be ambiguous.
        part->MakeUniqueOperationName(name);
        contour->SetName(name);
        // The distances stay as copied; the call is there to set the subsampling factor to 3.
        contour->SetPrecision(contour->GetToolpathStepsize(false), contour->GetToolpathDistance(false), 3);
        // Direction 0 is replaced by 1 for the contour, while 1 and 2 are kept as the source had
        // them.
        if (contour->GetDirection() == 0)
            contour->SetDirection(1);
        part->SetOperationsShown(false, -1, contour);
        // Just a segment of method 0 is reset to the part; with another method the contour keeps
        // the segment copied from its source.
        if (contour->GetSegmentMethod() == 0)
            contour->ResetSegmentToPart();
        contour->SetStrategy(Strategy_Contour);
    }
}

} // namespace kx
