/*
 * Keeps the logic of the wizard's pages apart from their controls: it turns field texts and radio
 * choices into calls on the project and tells the sheet which buttons to show. The welcome page
 * settles the job type in the shared sheet state, and later pages branch on it. Pages that alter
 * geometry, segment, placement or cutter raise the shared needsCalculation flag, and the calculate
 * page sets it from what it finds afterwards. Placement reaches into the segment page's state in a
 * basic 3D job, because the part's box moves with its placement. Steps take effect on the project
 * at once, so calling them twice or out of order changes real data.
 */
#include "wizard/steps/WizardPageStates.h"

#include <cctype>
#include <cmath>

#include "common/NumberText.h"
#include "common/Texts.h"
#include "common/UserInterface.h"
#include "kernel/KxKernelApp.h"
#include "kernel/Project.h"
#include "model/Cutter.h"
#include "model/DefaultProject.h"
#include "model/KxProject.h"
#include "model/Library_Cutter.h"
#include "model/Operation.h"
#include "model/Part.h"
#include "model/Preferences.h"
#include "wizard/steps/WizardSequence.h"

namespace kx {

namespace {

// "Please enter a number."
constexpr unsigned kEnterNumberText = 31100;
constexpr unsigned kErrorCaption = 288;

// Dereferences both pointers unchecked: the project must have a model with an active part before a
// page calls this.
Part& ActivePartOf(CProject& project)
{
    return *project.ModelProject()->GetActivePart();
}

// Compares exactly, without tolerance, so the smallest difference counts as a changed box.
bool SameBox(const double a[6], const double b[6])
{
    for (int i = 0; i < 6; ++i)
        if (a[i] != b[i])
            return false;
    return true;
}

void GetSegment(CProject& project, double v[6])
{
    project.PartGetSegment(&v[0], &v[1], &v[2], &v[3], &v[4], &v[5]);
}

} // namespace

// The whole text must be the number, apart from white space after it: "12 " gives 12, while
// "12mm", an empty text and infinity are refused. The result goes through a local variable so that
// value stays as it was on failure.
bool ReadFieldNumber(const std::string& text, double& value)
{
    std::size_t used = 0;
    const double read = ParseDouble(text, &used);
    if (used == 0 || !std::isfinite(read))
        return false;
    for (std::size_t i = used; i < text.size(); ++i)
        if (!std::isspace(static_cast<unsigned char>(text[i])))
            return false;
    value = read;
    return true;
}

void ReportFieldNotANumber()
{
    ShowMessage(LoadStr(kEnterNumberText), LoadStr(kErrorCaption), kMsgOk | kMsgIconWarning);
}

namespace {

class EmptyWizardList : public IWizardList {
public:
    int Count() const override { return 0; }
    std::string Name(int) const override { return std::string(); }
};

} // namespace

const IWizardList& NoScriptWizards()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid for its holders.
    static const EmptyWizardList none;
    return none;
}

// ---------------------------------------------------------------- Welcome

WizardWelcomeState::WizardWelcomeState(WizardSheetState& sheet, CProject& project, const IWizardList& list)
    : sheet_(sheet), project_(project), rotationAxis_(project.HasRotationAxis())
{
    const Preferences* prefs = ThePreferences();
    showAtStartup = prefs && prefs->GetShowWizard() ? 1 : 0;
    for (int i = 0; i < list.Count(); ++i) {
        scriptNames_.push_back(list.Name(i));
        // The first list entry with the stored name is preselected. Without preferences, or when
        // the name is no longer in the list, the selection stays -1 and the script choice offers
        // no Next.
        if (scriptSelection < 0 && prefs && scriptNames_.back() == prefs->GetLastCustomWizardName())
            scriptSelection = i;
    }
}

// The outer loop runs over the table, so the order of checkedIds has no influence. With k3D and
// k2D both checked, 3D sets 0 first and 2D, further down the table, replaces it with 1. An id
// missing from the table, such as kNone, leaves previous in place.
int WizardWelcomeState::TypeOfRadios(const std::vector<int>& checkedIds, int previous)
{
    static constexpr int order[][2] = {{k3D, 0}, {kTwoSided, 2}, {kRotationAxis, 3}, {kNSided, 4}, {k2D, 1},
                                       {kScript, 5}};
    int type = previous;
    for (const auto& [radio, radioType] : order)
        for (int id : checkedIds)
            if (id == radio)
                type = radioType;
    return type;
}

bool WizardWelcomeState::RadioEnabled(int id) const
{
    // The lookup passes -1 as previous, so an id without a job type is tested as type -1 instead
    // of passing for a real one.
    switch (id) {
    case kScript: return !scriptNames_.empty();
    case kRotationAxis:
    case kNSided: return rotationAxis_ && IsWizardTypeBuilt(TypeOfRadios({id}, -1));
    case kNone: return true;
    default: return IsWizardTypeBuilt(TypeOfRadios({id}, -1));
    }
}

std::string WizardWelcomeState::RadioText(int id) const
{
    switch (id) {
    case k3D: return "Basic 3D milling";
    case k2D: return "Basic 2D milling";
    case kTwoSided: return "Two sided milling";
    case kRotationAxis: return rotationAxis_ ? "Rotation axis milling" : LoadStr(448);
    case kNSided: return rotationAxis_ ? "N-sided milling" : LoadStr(449);
    case kScript: return "Script Wizard:";
    case kNone: return "Do not use the wizard";
    default: return std::string();
    }
}

unsigned WizardWelcomeState::Buttons() const
{
    if (checked == kScript)
        return scriptSelection >= 0 ? kWizNext : 0u;
    return checked == kNone ? kWizFinish : kWizNext;
}

std::string WizardWelcomeState::CancelText() const
{
    const Preferences* prefs = ThePreferences();
    const bool stored = prefs && prefs->GetShowWizard();
    // Compares the check box with the stored preference each time, so the caption changes back
    // when the user restores the old setting.
    return LoadStr((showAtStartup == 1) != stored ? 519 : 785);
}

void WizardWelcomeState::StoreShowWizard()
{
    if (Preferences* prefs = ThePreferences()) {
        prefs->SetShowWizard(showAtStartup == 1);
        prefs->Save();
    }
}

void WizardWelcomeState::Leave()
{
    StoreShowWizard();
}

// Relies on checked being up to date, since ReadRadios derives type from it. The check box is not
// stored here; Leave does that.
int WizardWelcomeState::Next()
{
    ReadRadios();
    sheet_.type = type;
    if (type == kWizardScript) {
        sheet_.scriptIndex = scriptSelection;
        if (Preferences* prefs = ThePreferences(); prefs && scriptSelection >= 0) {
            prefs->SetLastCustomWizardName(scriptNames_[scriptSelection]);
            prefs->Save();
        }
    } else if (type != kWizardBasic2D) {
        // Back on this page and Next again starts the job afresh, never a
        // second side of the part the first Next made.
        project_.WizardRebuildFromDefaultPart(true);
    }
    // The two sides' NC programs count from the block's corner.
    if (type == kWizardTwoSided)
        for (std::int32_t id : {1136, 1137, 1138})
            project_.SetProjectValueInt(0, 0, id, 1);
    return type;
}

void WizardWelcomeState::Finish()
{
    StoreShowWizard();
}

void WizardWelcomeState::Cancel()
{
    const Preferences* prefs = ThePreferences();
    // Saves only on a difference, so cancelling with the box untouched does not write the
    // preferences.
    if (prefs && (showAtStartup == 1) != prefs->GetShowWizard())
        StoreShowWizard();
}

// ---------------------------------------------------------------- LoadGeom

unsigned WizardLoadGeomState::Activate()
{
    // Asks the project instead of trusting the old flag, so geometry that is already present
    // counts as loaded when the page is shown again.
    loaded = project_.IsGeometryPresent();
    return Buttons();
}

bool WizardLoadGeomState::Load()
{
    if (!project_.LoadGeometry(false, std::string()))
        return false;
    loaded = true;
    sheet_.needsCalculation = true;
    return true;
}

// ---------------------------------------------------------------- Segment

int WizardSegmentState::MethodOfRadio(int radio)
{
    // Any radio other than the two named means method 0, the whole geometry; RadioOfMethod falls
    // back the same way.
    return radio == kUpperHalf ? 2 : radio == kCustom ? 1 : 0;
}

int WizardSegmentState::RadioOfMethod(int method)
{
    return method == 2 ? kUpperHalf : method == 1 ? kCustom : kWhole;
}

void WizardSegmentState::Load()
{
    double v[6] = {0, 0, 0, 0, 0, 0};
    GetSegment(project_, v);
    for (int i = 0; i < 6; ++i)
        texts[i] = sheet_.units.Length(v[i]);
}

// ReadFieldNumber only judges whether the text is a number; its result is dropped, because
// ParseLength also converts from the display unit to mm.
void WizardSegmentState::Values(double v[6]) const
{
    for (int i = 0; i < 6; ++i) {
        double typed = 0.0;
        v[i] = ReadFieldNumber(texts[i], typed) ? sheet_.units.ParseLength(texts[i]) : 0.0;
    }
}

// Compares the part's box before and after rather than the typed values, since the part derives
// the box from the method. Choosing another method that ends in the same box therefore asks for no
// new calculation.
void WizardSegmentState::Apply()
{
    double before[6] = {0, 0, 0, 0, 0, 0};
    GetSegment(project_, before);
    double v[6];
    Values(v);
    project_.PartSetSegment(method, v[0], v[1], v[2], v[3], v[4], v[5]);
    double after[6] = {0, 0, 0, 0, 0, 0};
    GetSegment(project_, after);
    if (!SameBox(before, after))
        sheet_.needsCalculation = true;
}

void WizardSegmentState::Init()
{
    // Resets the part itself, not just the page, so Load then shows the box of the whole geometry.
    project_.PartSetSegment(0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0);
    method = 0;
    Load();
}

bool WizardSegmentState::Next()
{
    Apply();
    // For the whole and upper half methods the fields are reloaded, so that the check below gets
    // the box the part really took. Custom texts stay as the user typed them.
    if (method != 1)
        Load();
    double v[6];
    Values(v);
    // Method 4 is the check whose answer decides whether the page may be left. It has to come
    // after Apply and Load, which settle the values it is given.
    return project_.PartSetSegment(4, v[0], v[1], v[2], v[3], v[4], v[5]);
}

// ---------------------------------------------------------------- Rotate, Scale

WizardPlacementState::WizardPlacementState(WizardSheetState& sheet, CProject& project, bool scale,
                                           WizardSegmentState* segment)
    : sheet_(sheet), project_(project), scale_(scale), segment_(segment)
{
    const Part* defaults = GetDefaultPart(&TheDefaultProject);
    const double v[3] = {scale ? defaults->GetScaleX() : defaults->GetRotationX(),
                         scale ? defaults->GetScaleY() : defaults->GetRotationY(),
                         scale ? defaults->GetScaleZ() : defaults->GetRotationZ()};
    for (int i = 0; i < 3; ++i)
        values[i] = DoubleToText(v[i]);
    // Uniform starts checked only when the three default factors are equal; otherwise Y and Z
    // would silently take over X.
    uniform = scale && v[0] == v[1] && v[1] == v[2] ? 1 : 0;
}

// With Uniform only the first field is read: "2" gives 2, 2, 2 even if the Y and Z texts are
// unreadable. On failure v may be partly filled, so callers must not use it.
bool WizardPlacementState::ReadQuietly(double v[3]) const
{
    const int fields = scale_ && uniform ? 1 : 3;
    for (int i = 0; i < fields; ++i)
        if (!ReadFieldNumber(values[i], v[i]))
            return false;
    if (fields == 1)
        v[1] = v[2] = v[0];
    return true;
}

bool WizardPlacementState::Read(double v[3]) const
{
    if (ReadQuietly(v))
        return true;
    ReportFieldNotANumber();
    return false;
}

// Checks the factors without applying them; Leave or Follow does that.
bool WizardPlacementState::CheckScale() const
{
    // The sides of an N-sided job are machined one at a time from above,
    // each over its whole model.
    if (scale_ && sheet_.type == kWizardNSided) {
        project_.PartSetOperationType(false);
        project_.PartSetSegment(0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0);
    }
    double v[3];
    if (!Read(v))
        return false;
    if (v[0] <= 0.0 || v[1] <= 0.0 || v[2] <= 0.0) {
        ShowMessage(LoadStr(298), LoadStr(kErrorCaption), kMsgOk | kMsgIconWarning);
        return false;
    }
    return true;
}

bool WizardPlacementState::Leave()
{
    double v[3];
    if (!Read(v))
        return false;
    Apply(v);
    return true;
}

bool WizardPlacementState::Follow()
{
    // Typing "0.5" passes through "0" and "0.", which are not above 0, so the part keeps its last
    // scale until the 5 arrives. Rotation never follows typing.
    double v[3];
    if (!scale_ || !ReadQuietly(v) || v[0] <= 0.0 || v[1] <= 0.0 || v[2] <= 0.0)
        return false;
    Apply(v);
    return true;
}

void WizardPlacementState::Apply(const double v[3])
{
    // The old placement must be copied before the setter runs, as the comparison below needs both.
    const Part& part = ActivePartOf(project_);
    const double now[3] = {scale_ ? part.GetScaleX() : part.GetRotationX(),
                           scale_ ? part.GetScaleY() : part.GetRotationY(),
                           scale_ ? part.GetScaleZ() : part.GetRotationZ()};
    if (scale_)
        project_.WizardSetPartScale(v[0], v[1], v[2]);
    else
        project_.WizardSetPartRotation(v[0], v[1], v[2]);
    if (now[0] != v[0] || now[1] != v[1] || now[2] != v[2])
        sheet_.needsCalculation = true;
    if (segment_ && sheet_.type == kWizardBasic3D) {
        // Load comes first to replace texts that describe the box before the change; Apply then
        // sends the fresh box to the part with the page's method.
        segment_->Load();
        segment_->Apply();
    }
}

// ---------------------------------------------------------------- Cutter

int WizardCutterState::Divisor(int entry)
{
    // Entries 0 to 4 give 1, 3, 5, 9 and 17; the last entry used, 8, gives 257.
    return entry == 0 ? 1 : (1 << entry) + 1;
}

std::vector<std::string> WizardCutterState::PrecisionTexts(double diameter, const DisplayUnits& units)
{
    std::vector<std::string> texts;
    for (int entry = 0; entry < 9; ++entry) {
        const int n = Divisor(entry);
        // Divisors grow, so the first value below 0.01 mm ends the list. A 1 mm cutter gets seven
        // entries, up to d/65 (about 0.015), as d/129 is about 0.008. Written as a negation, the
        // test also stops on NaN.
        if (!(diameter / n >= 0.01))
            break;
        texts.push_back(units.Length(diameter / n).text + "  (d/" + std::to_string(n) + ")");
    }
    return texts;
}

int ListLibraryCutters(std::vector<std::string>& names, const Cutter* wanted)
{
    names.clear();
    // GetNextName(true) starts the walk, false continues it, and an empty name ends it. Without a
    // library the list is empty and the result is -1.
    if (TheCutterLibrary)
        for (std::string name = TheCutterLibrary->GetNextName(true); !name.empty();
             name = TheCutterLibrary->GetNextName(false))
            names.push_back(name);
    for (std::size_t i = 0; wanted && i < names.size(); ++i)
        if (names[i] == wanted->GetName())
            return static_cast<int>(i);
    return -1;
}

unsigned WizardCutterState::Init()
{
    const Operation* model = GetDefaultPart(&TheDefaultProject)->GetLastOperation3D();
    const Cutter* wanted = model ? model->GetCutter() : nullptr;
    cutter = ListLibraryCutters(cutters, wanted);
    // Also covers a missing default operation or cutter, as a null wanted gives -1. Below this
    // line both model and wanted are known to be non-null.
    if (cutter < 0)
        return kWizBack;
    if (wanted->GetUseAutoSpeeds() && ActivePartOf(project_).GetNumberOfOperations() > 0)
        ActivePartOf(project_).GetOperation(0)->SetFeedrateAndSpindlespeed(wanted->GetAutoFeedrate(),
                                                                           wanted->GetAutoSpindlespeed());
    // Must run before preselect: it fills the precision list that preselect searches and resets
    // both choices to the default.
    SelectCutter(cutter);
    auto preselect = [&](double mm) {
        const std::string text = sheet_.units.Length(mm);
        // Matches on the displayed text, so rounding to the display unit decides; the first entry
        // that begins with that text wins. Without a match it takes entry 3, d/9, if the list is
        // that long.
        for (std::size_t i = 0; i < precision.size(); ++i)
            if (precision[i].compare(0, text.size(), text) == 0)
                return static_cast<int>(i);
        return precision.size() > 3 ? 3 : -1;
    };
    stepsize = preselect(model->GetToolpathStepsize(false));
    distance = preselect(model->GetToolpathDistance(false));
    return kWizBack | kWizNext;
}

unsigned WizardCutterState::SelectCutter(int index)
{
    // An invalid index changes nothing, neither the project's cutter nor the lists, and withholds
    // Next.
    if (index < 0 || index >= static_cast<int>(cutters.size()))
        return kWizBack;
    cutter = index;
    project_.operationSetCutter(cutters[index]);
    sheet_.needsCalculation = true;
    precision = PrecisionTexts(project_.GetCutterDiameter(), sheet_.units);
    // The old choices belonged to another diameter, so both go back to d/9, or to -1 when fewer
    // than four entries fit.
    distance = stepsize = precision.size() > 3 ? 3 : -1;
    return kWizBack | kWizNext;
}

// Without a valid choice in both lists the operation keeps its precision. The values are computed
// again from the divisor instead of being read from the rounded list text: 6 mm with entry 3 gives
// 6 / 9, about 0.667 mm.
void WizardCutterState::Next()
{
    if (distance < 0 || stepsize < 0 || distance >= static_cast<int>(precision.size()) ||
        stepsize >= static_cast<int>(precision.size()))
        return;
    const double diameter = project_.GetCutterDiameter();
    project_.OperationSetPrecision(diameter / Divisor(distance), diameter / Divisor(stepsize));
}

// ---------------------------------------------------------------- Calculate

bool WizardCalculateState::Calculate(int view)
{
    project_.WizardShowOperations(view);
    std::int32_t inWorker = 0;
    project_.GetProjectValueInt(0, 0, 3020, &inWorker);
    // Value 3020 is 0 only during the calculation, which has to be finished when the call returns,
    // because the toolpaths are inspected right after it. The old value is put back on both the
    // normal and the exceptional path.
    project_.SetProjectValueInt(0, 0, 3020, 0);
    bool done = false;
    try {
        done = sheet_.type == kWizardNSided ? project_.CalculateAllToolpaths(view) : project_.CalculateToolpaths(view);
    } catch (...) {
        project_.SetProjectValueInt(0, 0, 3020, inWorker);
        throw;
    }
    project_.SetProjectValueInt(0, 0, 3020, inWorker);
    // The call also answers true when the user cancelled in the progress
    // dialog: only toolpaths that are there count.
    const KxProject& model = *project_.ModelProject();
    // An N-sided job calculates every part.
    const int firstPart = sheet_.type == kWizardNSided ? 0 : model.GetActivePartIndex();
    // The end is exclusive: with part 2 active a normal job checks just part 2, while an N-sided
    // job with four parts checks 0 to 3.
    const int endPart = sheet_.type == kWizardNSided ? model.GetPartCount() : firstPart + 1;
    for (int p = firstPart; done && p < endPart; ++p) {
        const auto part = static_cast<std::int16_t>(p);
        const int count = model.GetPart(p)->GetNumberOfOperations();
        for (int i = 0; done && i < count; ++i) {
            std::int32_t upToDate = 0;
            // An operation counts only if value 271 can be read and is 1. The first one that fails
            // ends both loops and makes the whole result false.
            done = project_.GetProjectValueInt(part, static_cast<std::int16_t>(i), 271, &upToDate) == 0 &&
                   upToDate == 1;
        }
    }
    // A failed or cancelled run leaves the flag raised, which keeps the Calculate button enabled
    // and Next away.
    sheet_.needsCalculation = !done;
    return done;
}

void WizardCalculateState::Back(int view)
{
    project_.setOperationToolpathsNotToBeDrawn(view);
}

// ---------------------------------------------------------------- WriteNC

std::string WizardWriteNCState::Explanation() const
{
    std::string text = kind_ == kWizardFirstSide || kind_ == kWizardRotationAxis ? LoadStr(249)
                       : kind_ == kWizardSecondSide                             ? LoadStr(250)
                                                                                : "";
    // Only the end of a job offers Finish, and with it the note.
    if (sheet_.type != kWizardTwoSided)
        text += LoadStr(116);
    return text;
}

unsigned WizardWriteNCState::Buttons() const
{
    // A two-sided job goes on to its second side and report.
    if (sheet_.type == kWizardTwoSided)
        return written ? kWizNext : kWizBack | kWizNext;
    // After writing, Back is withdrawn for both kinds of job, so the user cannot step back from a
    // program already on disk.
    return written ? kWizFinish : kWizBack | kWizFinish;
}

std::string WizardWriteNCState::SizeText() const
{
    const DisplayUnits& u = sheet_.units;
    if (kind_ == kWizardRotationAxis) {
        double s[6];
        project_.PartGetSegment(&s[0], &s[1], &s[2], &s[3], &s[4], &s[5]);
        // The size is the X length and twice the maximum Z, the diameter around the axis. X from
        // 10 to 60 and Z up to 15 give 50 and 30 in mm.
        return FormatText(LoadStr(254), {(s[1] - s[0]) * u.factor, 2.0 * s[5] * u.factor, u.unit});
    }
    if (kind_ == kWizardNSided) {
        double size[3] = {0, 0, 0};
        for (int i = 0; i < 3; ++i)
            project_.GetProjectValueDouble(0, 0, 1150 + i, &size[i]);
        return FormatText(LoadStr(455), {size[0] * u.factor, size[1] * u.factor, size[2] * u.factor, u.unit});
    }
    return std::string();
}

bool WizardWriteNCState::Write(int view)
{
    // The parts of an N-sided job are chained into one program, written
    // without the question whether to; the project's own choice comes back.
    std::int32_t chainWithoutQuestion = 0;
    if (kind_ == kWizardNSided) {
        double own = 0.0;
        project_.GetProjectValueDouble(0, 0, 3010, &own);
        // Kept as 0 or 1, since the value is read as a double but written back as an integer.
        chainWithoutQuestion = own != 0.0 ? 1 : 0;
        project_.SetProjectValueInt(0, 0, 3010, 1);
    }
    bool ok = false;
    try {
        ok = project_.WriteNCProgram(view);
    } catch (...) {
        // The user's setting must return even when writing throws, or later programs would be
        // chained without the question.
        if (kind_ == kWizardNSided)
            project_.SetProjectValueInt(0, 0, 3010, chainWithoutQuestion);
        throw;
    }
    if (kind_ == kWizardNSided)
        project_.SetProjectValueInt(0, 0, 3010, chainWithoutQuestion);
    if (!ok)
        return false;
    written = true;
    (kind_ == kWizardSecondSide ? secondFile : firstFile) = project_.GetLastNCFileName();
    return true;
}

} // namespace kx
