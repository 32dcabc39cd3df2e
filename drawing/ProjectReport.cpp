/*
 * Turns a project into label and value texts on a PrintLayout: the project's own settings first,
 * then the rows of each part, directly followed by those of its operations. Report keeps one
 * running line number; a row prints its pieces on that line and then moves on, while the layout
 * decides where a page ends. Fixed texts mostly come from LoadStr by number, and lengths are
 * scaled by the unit factor before they are formatted. SetUpReportLayout has to give the layout
 * its margins, tab stops and fonts before PrintProjectReport draws header, rows and footer.
 */
#include "drawing/ProjectReport.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <memory>

#include "common/FileBase.h"
#include "common/Texts.h"
#include "common/Utilities.h"
#include "drawing/PrintLayout.h"
#include "geometry/BoundingBox.h"
#include "geometry/File_Geometry.h"
#include "model/Cutter.h"
#include "model/FeedUnit.h"
#include "model/FirstOperation.h"
#include "model/KxProject.h"
#include "model/MachinedSpacing.h"
#include "model/MillingMachine.h"
#include "model/Operation.h"
#include "model/Operation2D.h"
#include "model/OperationBitmap.h"
#include "model/Part.h"
#include "model/PostProcessor.h"
#include "model/Preferences.h"

namespace kx {

namespace {

// Tab indices: labels of the project, a part and an operation; values.
constexpr int kProjectTab = 0, kPartTab = 1, kOperationTab = 2, kValueTab = 3;

// A text of the table, or the fallback for an index outside it (0: none).
std::string Choice(int index, std::initializer_list<unsigned> ids, unsigned otherwise)
{
    // The position in ids is the meaning of index: for {113, 114} with fallback 115, index 1 loads
    // text 114, while 2 or -1 loads 115. An id of 0 gives an empty string, which Row leaves
    // undrawn.
    const unsigned id = index >= 0 && index < static_cast<int>(ids.size()) ? *(ids.begin() + index) : otherwise;
    return id ? LoadStr(id) : std::string();
}

// Lives for one run over the project and borrows the layout and the preferences, so both must
// outlive it. Number format and unit factor are read once at construction, which keeps all lengths
// of a printout in the same unit.
class Report {
public:
    Report(PrintLayout& layout, const Preferences& prefs)
        : layout_(layout), prefs_(prefs), format_(prefs.GetFormatString()), factor_(prefs.GetUnitFactor()),
          degrees_(LoadStr(628))
    {
    }

    void Print(const KxProject& project);

private:
    // One row: the label at its tab, the values at tabs 3, 4 and 5.
    void Row(int tab, const std::string& label, std::initializer_list<std::string> values = {})
    {
        // An empty label is not drawn but still leaves its values on a row of their own, which is
        // how continuation rows and column headings are made.
        if (!label.empty())
            layout_.PrintLine(label, tab, line_);
        int at = kValueTab;
        for (const std::string& value : values) {
            if (!value.empty())
                layout_.PrintLine(value, at, line_);
            // The tab advances for an empty value too, so {"", "", z} leaves tabs 3 and 4 free and
            // puts z at tab 5.
            ++at;
        }
        // Advances even when nothing was drawn, so the line numbers do not depend on which texts
        // are empty.
        ++line_;
    }
    // Nothing is sent to the layout here, so an empty line at the foot of a page does not itself
    // start a new page; the next PrintLine does.
    void Blank() { ++line_; }
    // Label, ":  " and value as one text.
    void Joined(int tab, unsigned label, const std::string& value) { Row(tab, LoadStr(label) + ":  " + value); }

    // For lengths: the value is multiplied by the unit factor. With a factor of 2, a v of 3 is
    // formatted as 6.
    std::string L(double v) const { return FormatText(format_, {v * factor_}); }
    // The same number format without the unit factor, for values such as angles that must read
    // alike in every unit.
    std::string L0(double v) const { return FormatText(format_, {v}); }
    static std::string F5(double v) { return FormatText("%.5f", {v}); }
    static std::string YN(bool v) { return LoadStr(v ? 578 : 580); }
    // The doubled percent sign prints as one: 50 becomes "50 %".
    static std::string PC(int v) { return FormatText("%d %%", {v}); }
    static std::string D(int v) { return FormatText("%d", {v}); }

    void PartRows(const Part& part);
    void SegmentRows(unsigned minLabel, unsigned maxLabel, int tab, const SegmentBox& box, bool rotation);
    void OperationRows(const Operation_Base& operation);
    void Operation3DRows(const Operation& operation, bool rotation, bool fifth);
    void BitmapRows(const OperationBitmap& operation);
    void Operation2DRows(const Operation2D& operation);
    void StepRows(unsigned label, const OperationStep& step);
    void ChainRows(const Operation_Base& operation);

    PrintLayout& layout_;
    const Preferences& prefs_;
    std::string format_;
    double factor_;
    std::string degrees_;
    // Counts through the whole printout and is not reset at a page break; the layout turns it into
    // a position on the current page.
    int line_ = 0;
};

// The order of the calls is the order on paper. An operation's rows do not name its part, so they
// have to follow that part's rows directly.
void Report::Print(const KxProject& project)
{
    Joined(kProjectTab, 573, project.GetPath());
    // A project without a geometry file gets neither the path row nor the blank line before it.
    if (const File_Geometry* geometry = project.GetGeometryFile()) {
        Blank();
        Joined(kProjectTab, 574, geometry->GetFilePath());
    }
    Blank();
    Row(kProjectTab, LoadStr(579), {prefs_.GetUnitString()});
    Row(kProjectTab, LoadStr(575), {YN(project.GetFlipNormals())});
    Row(kProjectTab, LoadStr(576), {YN(project.GetSkipBackfaces())});
    for (int i = 0; i < project.GetPartCount(); ++i) {
        const Part& part = *project.GetPart(i);
        PartRows(part);
        for (int k = 0; k < part.GetNumberOfOperations(); ++k)
            OperationRows(*part.GetOperation(k));
    }
}

// Writes the box as a row of minima and a row of maxima under the X, Y, Z columns. With a rotation
// axis the middle column holds an angle, which goes through L0 because the unit factor must not
// touch it.
void Report::SegmentRows(unsigned minLabel, unsigned maxLabel, int tab, const SegmentBox& box, bool rotation)
{
    Row(tab, LoadStr(minLabel), {L(box.minX), rotation ? L0(box.minAngle) : L(box.minY), L(box.minZ)});
    Row(tab, LoadStr(maxLabel), {L(box.maxX), rotation ? L0(box.maxAngle) : L(box.maxY), L(box.maxZ)});
}

// Which rows appear depends on the machine and on the axes in use. The early returns cut the list
// short: a part with a 5th axis ends after its X values, and one with a rotation axis after the X
// method.
void Report::PartRows(const Part& part)
{
    const MillingMachine* machine = part.GetMachine();
    const bool rotation = part.UsesRotationAxis(), fifth = part.Uses5thAxis();
    Blank();
    Joined(kProjectTab, 577, part.GetName());
    Row(kPartTab, "", {"X", "Y", "Z"});
    // Without a machine the value is empty, so the label stands alone on its row.
    Row(kPartTab, LoadStr(581), {machine ? machine->GetName() : std::string()});
    // Whether an axis is used is reported only when the machine has that axis.
    if (machine && machine->HasRotationAxis())
        Row(kPartTab, LoadStr(641), {YN(rotation)});
    if (machine && machine->GetHas5thAxis())
        Row(kPartTab, LoadStr(820), {YN(fifth)});
    Row(kPartTab, LoadStr(582), {F5(part.GetScaleX()), F5(part.GetScaleY()), F5(part.GetScaleZ())});
    Row(kPartTab, LoadStr(583), {YN(part.GetMirrorX()), YN(part.GetMirrorY()), YN(part.GetMirrorZ())});
    Row(kPartTab, LoadStr(584), {L0(part.GetRotationX()), L0(part.GetRotationY()), L0(part.GetRotationZ())});
    if (!rotation && !fifth)
        Row(kPartTab, LoadStr(585), {YN(part.GetInverseMilling())});
    if (rotation || fifth) {
        Row(kPartTab, LoadStr(642), {YN(part.GetCentreAroundRotationAxis())});
        // A second heading, because from here on the middle column can hold angles about the axis
        // instead of Y lengths.
        Row(kPartTab, "", {"X", "A", "Z"});
    }
    Row(kPartTab, LoadStr(112), {Choice(part.GetSupportBlockType(), {113, 114}, 115)});
    SegmentRows(586, 587, kPartTab, part.GetSegment(), rotation);
    // The two empty values move the level to the third value tab, under Z.
    Row(kPartTab, LoadStr(588), {"", "", L(part.GetAmbientLevelZ())});
    if (fifth) {
        Row(kPartTab, LoadStr(674), {L(part.GetTranslationCustomX())});
        // Printed relative to the segment's low X edge: a stored 12 with minX 2 gives 10 before
        // the unit factor.
        Row(kPartTab, LoadStr(506), {L(part.GetTranslationDist2Part() - part.GetSegment().minX)});
        return;
    }
    // The ids are listed by method and not in numeric order: method 0 takes 698 and method 1 takes
    // 696. Sorting the list would attach texts to the wrong methods.
    Row(kPartTab, LoadStr(694), {Choice(part.GetTranslationMethodX(), {698, 696, 697, 699, 700}, 0)});
    // Method 4, the last in the list, is the one that has a custom value to show.
    if (part.GetTranslationMethodX() == 4)
        Row(kPartTab, LoadStr(677), {L(part.GetTranslationCustomX())});
    if (rotation)
        return;
    Row(kPartTab, LoadStr(695), {Choice(part.GetTranslationMethodY(), {703, 701, 702, 704, 705}, 0)});
    if (part.GetTranslationMethodY() == 4)
        Row(kPartTab, LoadStr(675), {L(part.GetTranslationCustomY())});
    Row(kPartTab, LoadStr(668), {Choice(part.GetTranslationMethodZ(), {672, 669, 670, 671, 673}, 0)});
    if (part.GetTranslationMethodZ() == 4)
        Row(kPartTab, LoadStr(676), {L(part.GetTranslationCustomZ())});
}

// GetKind decides both the heading and the type the operation is cast to. The casts are unchecked,
// so the kind has to agree with the object's real class. The operation must belong to a part,
// which is dereferenced at once.
void Report::OperationRows(const Operation_Base& operation)
{
    const Part& part = *operation.GetPart();
    const int kind = operation.GetKind();
    const unsigned kindLabel = kind == OperationKind_3D ? 594 : kind == OperationKind_2D ? 760 : 550;
    Blank();
    Joined(kPartTab, kindLabel, operation.GetName());
    Blank();
    const Cutter* cutter = operation.GetCutter();
    Row(kOperationTab, LoadStr(595), {cutter ? cutter->GetName() : std::string()});
    const MillingMachine* machine = part.GetMachine();
    // Both the machine and its post processor may be absent; the feed is then printed as a bare
    // number without a unit text.
    const PostProcessor* post = machine ? machine->GetPostProcessor() : nullptr;
    // In inch like every length of an inch report, as the sheet shows it.
    const FeedUnit unit = FeedUnitOf(post, prefs_.IsInch());
    const std::string feed = unit.Show(operation.GetFeedrate());
    Row(kOperationTab, LoadStr(598), {post ? feed + " " + unit.Text() : feed});
    Row(kOperationTab, LoadStr(599), {FormatText("%d ", {operation.GetSpindlespeed()}) + LoadStr(569)});
    if (kind == OperationKind_2D) {
        Operation2DRows(static_cast<const Operation2D&>(operation));
    } else {
        const auto& operation3D = static_cast<const Operation&>(operation);
        Operation3DRows(operation3D, part.UsesRotationAxis(), part.Uses5thAxis());
        // A bitmap operation gets all the 3D rows first and then its own, since it is also read as
        // an Operation.
        if (kind == OperationKind_Bitmap)
            BitmapRows(static_cast<const OperationBitmap&>(operation));
    }
    ChainRows(operation);
}

// The strategy code selects the rows: spacing, waterline, corner and centre values appear only for
// the codes they are listed for, so a new strategy has to be added to each list that applies to
// it.
void Report::Operation3DRows(const Operation& op, bool rotation, bool fifth)
{
    const int strategy = op.GetStrategy();
    auto in = [strategy](std::initializer_list<int> codes) {
        return std::find(codes.begin(), codes.end(), strategy) != codes.end();
    };
    Row(kOperationTab, LoadStr(723), {L(op.GetPrecision())});
    if (rotation)
        Row(kOperationTab, LoadStr(630), {L0(op.GetRotaryAngleStep())});
    // The strategy code is the position in this list: 0 takes 611, 9 takes 720 and 15 takes 509. A
    // code beyond 15 prints the label without a value.
    Row(kOperationTab, LoadStr(603),
        {Choice(strategy, {611, 612, 613, 614, 615, 718, 719, 716, 717, 720, 749, 750, 510, 511, 508, 509}, 0)});
    if (op.StrategyUsesAngle() && op.GetStrategyParallelAngle() != 0.0)
        Row(kOperationTab, LoadStr(151), {L0(op.GetStrategyParallelAngle()) + " " + degrees_});
    if (in({14, 15}))
        Row(kOperationTab, LoadStr(256), {YN(op.GetStrategyCircularSpiral())});
    // Off the plain parallel strategies the calculation realises each
    // distance as a whole number of grid cells: the report shows what is
    // machined.
    const bool stored = in({0, 1, 10, 11});
    // Worked out for every strategy, but used only when stored is false: strategy 0 prints the
    // operation's own distance, strategy 5 the machined one.
    const MachinedSpacing machined = MachinedSpacingOf(op);
    const double distance = stored ? op.GetToolpathDistance(false) : machined.distance;
    const double step = stored ? op.GetToolpathStepsize(false) : machined.stepsize;
    Row(kOperationTab, LoadStr(596), {L(distance)});
    if (strategy != 9)
        Row(kOperationTab, LoadStr(597), {L(step)});
    if (in({5, 6})) {
        Row(kOperationTab, LoadStr(731), {L(op.GetWaterlineDistance())});
        Row(kOperationTab, LoadStr(758), {YN(op.GetFillHorizontalWaterlinePlanes())});
    }
    if (in({7, 8, 12, 13, 14, 15}))
        Row(kOperationTab, LoadStr(259), {YN(op.MustMachineCorners())});
    if (in({12, 13, 14, 15}))
        Row(kOperationTab, LoadStr(257), {L(op.GetStrategyCentreX()), L(op.GetStrategyCentreY())});
    Row(kOperationTab, LoadStr(606), {L(op.GetRoughingSkin())});
    // As the sheet shows it: the first operation of its kind always has layers.
    const bool layers = op.GetUseRoughingLayers() || IsFirstOfItsKind(op);
    Row(kOperationTab, LoadStr(605), {YN(layers)});
    // Follows layers and not the stored flag, so a first operation shows its layer depth even when
    // its flag is off.
    if (layers)
        Row(kOperationTab, LoadStr(607), {L(op.GetRoughingLayer())});
    Row(kOperationTab, LoadStr(730), {YN(op.GetRoughingVerticalPlaneCheck())});
    Row(kOperationTab, LoadStr(745), {Choice(op.GetSegmentMethod(), {767, 768, 796, 816}, 797)});
    // The box is printed for methods 0 and 1 only; for the others the method's text stands alone.
    if (op.GetSegmentMethod() == 0 || op.GetSegmentMethod() == 1) {
        SegmentBox box;
        op.GetSegmentBox(box);
        SegmentRows(600, 601, kOperationTab, box, rotation);
    }
    // The call delivers the method along with the sizes; the report prints the sizes only.
    int method = 0;
    double startX = 0, startY = 0, endX = 0, endY = 0;
    op.GetBordersize(&method, &startX, &startY, &endX, &endY);
    // The start sizes carry the label and the end sizes follow on an unlabelled row. With a
    // rotation axis a dash holds the Y column.
    Row(kOperationTab, LoadStr(602), {L(startX), rotation ? std::string("-") : L(startY)});
    Row(kOperationTab, "", {L(endX), rotation ? std::string("-") : L(endY)});
    Row(kOperationTab, LoadStr(608), {Choice(op.GetDirection(), {616, 617}, 618)});
    Row(kOperationTab, LoadStr(609), {PC(op.GetPlungeRate())});
    Row(kOperationTab, LoadStr(643), {PC(op.GetStartRate())});
    Row(kOperationTab, LoadStr(644), {Choice(op.GetSkipAmbient(), {647, 648}, 649)});
    if (op.GetSkipAmbient() != 0)
        Row(kOperationTab, LoadStr(514), {YN(op.GetSkipAmbientIgnoreEnclosed())});
    Row(kOperationTab, LoadStr(610), {L(op.GetFreeMovementHeight())});
    Row(kOperationTab, "Always stay low", {YN(op.GetAlwaysStayLow())});
    // One row serves both cases: the ratio when the check is on, otherwise a fixed text in its
    // place.
    Row(kOperationTab, LoadStr(623),
        {op.GetCheckForVerticalPlanes() ? D(op.GetVerticalPlaneRatio()) : LoadStr(624)});
    Row(kOperationTab, LoadStr(652), {YN(op.GetColletDiameter())});
    if (fifth)
        Row(kOperationTab, LoadStr(507), {L0(op.GetTiltAngle()) + " " + degrees_});
}

void Report::BitmapRows(const OperationBitmap& op)
{
    const int type = op.GetBitmapDimensionsType();
    // The sign carries the direction of the ratio: 3 prints as "1:3" and -2 as "2:1".
    auto factor = [](int f) { return f > 0 ? FormatText("1:%d", {f}) : FormatText("%d:1", {-f}); };
    Row(kOperationTab, "Bitmap", {op.GetBitmapFileName()});
    static const char* const kTypes[] = {"from precision scale 1:1", "from precision on x:y", "Set to DPI",
                                         "custom"};
    // The type indexes kTypes, so anything outside 0 to 3 must be caught before the lookup; it
    // prints an empty value.
    Row(kOperationTab, "Dimensiontype", {type >= 0 && type <= 3 ? kTypes[type] : ""});
    // Types 1, 2 and 3 each bring the settings that belong to them; type 0 has no further rows.
    if (type == 1) {
        Row(kOperationTab, "Factor X", {factor(op.GetXPrecisionFactor())});
        Row(kOperationTab, "Factor Y", {factor(op.GetYPrecisionFactor())});
    }
    if (type == 2)
        Row(kOperationTab, "DPI", {D(op.GetBitmapDPI())});
    if (type == 3) {
        Row(kOperationTab, "Bitmap size x", {L(op.GetXBitmapSize())});
        Row(kOperationTab, "Bitmap size y", {L(op.GetYBitmapSize())});
    }
    Row(kOperationTab, "Keep aspect ratio", {YN(op.GetKeepAspectRatio())});
    Row(kOperationTab, "Translate x", {L(op.GetXTranslation())});
    Row(kOperationTab, "Translate y", {L(op.GetYTranslation())});
    Row(kOperationTab, "Z Value for white", {L(op.GetZLevelWhite())});
    Row(kOperationTab, "Z Value for black", {L(op.GetZLevelBlack())});
    Row(kOperationTab, "Project bitmap texture on 3D part geometry", {YN(op.GetRelativeToPart())});
}

// Columns hold X and Y values, and a third is never filled. Layer depth and projection precision
// follow their flags, so a value that is switched off does not show up on paper.
void Report::Operation2DRows(const Operation2D& op)
{
    Row(kOperationTab, LoadStr(761), {op.GetGeometryFileName()});
    Row(kOperationTab, LoadStr(762), {L(op.GetZLevelPenDown())});
    Row(kOperationTab, LoadStr(582), {F5(op.GetScaleX()), F5(op.GetScaleY())});
    Row(kOperationTab, LoadStr(763), {L(op.GetTranslateX()), L(op.GetTranslateY())});
    Row(kOperationTab, LoadStr(857), {L0(op.GetZRotation())});
    Row(kOperationTab, LoadStr(605), {YN(op.GetUseRoughingLayers())});
    if (op.GetUseRoughingLayers()) {
        Row(kOperationTab, LoadStr(607), {L(op.GetRoughingLayer())});
        Row(kOperationTab, LoadStr(798), {YN(op.GetRoughingRiseFreeMovement())});
    }
    Row(kOperationTab, LoadStr(610), {L(op.GetFreeMovementHeight())});
    Row(kOperationTab, "Always stay low", {YN(op.GetAlwaysStayLow())});
    Row(kOperationTab, LoadStr(609), {PC(op.GetPlungeRate())});
    Row(kOperationTab, LoadStr(764), {YN(op.GetRelativeToPart())});
    if (op.GetRelativeToPart())
        Row(kOperationTab, LoadStr(765), {L(op.GetProjectionPrecision())});
}

// Writes a single "no" row for an unused step. A step counts as used when either of its texts is
// filled or any flag is set, and then all its rows are written.
void Report::StepRows(unsigned label, const OperationStep& step)
{
    const bool used = !step.UserDefined.empty() || !step.UserDefined2.empty() || step.Flags != 0;
    Row(kOperationTab, LoadStr(label), {YN(used)});
    if (!used)
        return;
    const std::string no = LoadStr(580);
    // The flag decides, not the number: a movement of 0 with its bit set prints as a number, while
    // a cleared bit prints the "no" text whatever value is stored.
    auto movement = [&](int bit, double value) { return step.Flags & bit ? L0(value) : no; };
    Row(kOperationTab, LoadStr(853), {step.UserDefined.empty() ? no : step.UserDefined});
    Row(kOperationTab, LoadStr(854), {movement(OperationStep::kZMovement, step.ZMovement)});
    Row(kOperationTab, LoadStr(856), {movement(OperationStep::kXMovement, step.XMovement)});
    Row(kOperationTab, LoadStr(855), {movement(OperationStep::kYMovement, step.YMovement)});
    Row(kOperationTab, LoadStr(153), {movement(OperationStep::kAngle, step.Angle)});
    Row(kOperationTab, LoadStr(853), {step.UserDefined2.empty() ? no : step.UserDefined2});
}

// The next operation is named together with its own part, which is read from that operation. The
// steps before and after are reported whether or not there is a next one, so both must exist.
void Report::ChainRows(const Operation_Base& operation)
{
    if (const Operation_Base* next = operation.GetChainOperation())
        Row(kOperationTab, LoadStr(822), {FormatText("%s / %s", {next->GetPart()->GetName(), next->GetName()})});
    const OperationChainLink& link = *operation.GetNCSteps();
    StepRows(823, *link.GetPreStep());
    StepRows(824, *link.GetPostStep());
}

} // namespace

// Formats the moment in local time, with day and month names from the current C locale. strftime
// answers 0 when the text does not fit and leaves the buffer undefined, so that case returns an
// empty string, as does a failed conversion.
std::string ReportDate(std::time_t when)
{
    char text[128];
    std::tm local{};
    if (!localtime_r(&when, &local) || std::strftime(text, sizeof text, "%A, %B %d, %Y", &local) == 0)
        return {};
    return text;
}

// Meant to be called once per layout: tab stops are added and not replaced, so a second call would
// put 0.33 at indices 1 and 2 and shift the value columns.
void SetUpReportLayout(PrintLayout& layout, const std::string& date)
{
    layout.SetMargins(1.0, 1.0, 1.0, 1.0, true);
    layout.SetLineSpacing(0.13);
    // Index 0 is the content's left edge, so these stops become indices 1 to 5: part labels,
    // operation labels and the three value columns.
    for (double stop : {0.33, 0.66, 3.0, 4.0, 5.0})
        layout.AddTabStop(stop);
    // The header text is complete here and is printed as it stands; the footer below stays a
    // format that takes the page number on each page.
    layout.SetHeader(FormatText(LoadStr(619), {GetVersionShort(), date}), 0.26, true, false);
    layout.SetFooter(LoadStr(620), 0.26, true, true);
    // An eighth of an inch: 75 pixels at 600 per inch, just under the 78 pixels that the line
    // spacing of 0.13 gives.
    const int height = layout.ResolutionY() / 8;
    layout.bodyFont = std::make_unique<PrintFont>(PrintFont{PrintFont::kSwiss, height, false});
    layout.headerFont = std::make_unique<PrintFont>(PrintFont{PrintFont::kSwiss, height, true});
    layout.footerFont = std::make_unique<PrintFont>(PrintFont{PrintFont::kSwiss, height, true});
}

void PrintProjectReport(PrintLayout& layout, PrintSurface& surface, const KxProject& project,
                        const Preferences& prefs)
{
    const PrintFont* before = surface.SelectFont(layout.bodyFont.get());
    layout.DrawHeader();
    Report(layout, prefs).Print(project);
    layout.DrawFooter();
    // The body font is owned by the layout, so the surface must not be left holding a pointer to
    // it.
    surface.SelectFont(before);
}

} // namespace kx
