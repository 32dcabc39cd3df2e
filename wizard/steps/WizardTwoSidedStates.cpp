/*
 * Carries the two-sided job from the support blocks to the final report, and serves the Bridges
 * page of the rotary jobs as well. Bridges attaches the model to its frame, Dimensions turns the
 * typed material height into a block and a machined area, SecondPart makes the turned copy, and
 * TwoSidedDone writes the report from the segment left in the project. Lengths are held in mm and
 * multiplied by the sheet's unit factor for display. Dimensions must be activated before its Next,
 * which relies on the box and margins stored there.
 */
#include "wizard/steps/WizardTwoSidedStates.h"

#include <algorithm>

#include "common/FileBase.h"
#include "common/NumberText.h"
#include "common/Texts.h"
#include "common/UserInterface.h"
#include "kernel/KxKernelApp.h"
#include "kernel/Project.h"
#include "model/KxProject.h"
#include "model/Part.h"
#include "model/Preferences.h"

namespace kx {

namespace {

// A fixed block must leave this much frame per side around the model.
constexpr double kSmallestFrame = 5.0;

// The six values are minimum and maximum in turn for X, Y and Z, so callers get a size by
// subtracting neighbours.
void GetSegment(CProject& project, double v[6])
{
    project.PartGetSegment(&v[0], &v[1], &v[2], &v[3], &v[4], &v[5]);
}

void SegmentToPartBox(CProject& project)
{
    project.PartSetSegment(0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0);
}

bool FixedBlock(const Preferences* prefs)
{
    // Missing preferences count as no fixed block, so a caller may use the pointer freely once
    // this is true.
    return prefs && prefs->GetWizardBlockSizeMethod() == 1;
}

// A display-unit number with the unit's decimals.
std::string UnitNumber(const DisplayUnits& units, double shown)
{
    return FormatText(units.Format(), {shown});
}

std::string TwoDecimals(double shown)
{
    return FormatText("%.2f", {shown});
}

} // namespace

// ---------------------------------------------------------------- Bridges

std::string WizardBridgesState::ButtonText() const
{
    return LoadStr(add ? 791 : 792);
}

unsigned WizardBridgesState::Press()
{
    KxProject& model = *project_.ModelProject();
    if (add && sheet_.type == kWizardRotationAxis) {
        double size = 0, height = 0;
        project_.WizardMakeRotatedCopies(1, size, height);
        project_.WizardSetSupportBlocks(size);
        model.OnFirstPartChanged();
    } else if (add && sheet_.type == kWizardNSided) {
        // The SetSides page comes before this one in the N-sided job and left both sizes on the
        // sheet.
        project_.WizardSetSupportBlocks(sheet_.sidesSupportSize);
        project_.WizardSetupParts(sheet_.sidesHeight);
    } else if (add) {
        project_.WizardAddSupportBlocks();
        SegmentToPartBox(project_);
    } else {
        for (int i = 0; i < model.GetPartCount(); ++i)
            model.GetPart(i)->RemoveSupportBlock();
        SegmentToPartBox(project_);
        model.GetActivePart()->UpdateBoundingBox(true, true);
        // The removal reset the segment to the part box, so the sides are set up again, as they
        // are after adding.
        if (sheet_.type == kWizardNSided)
            project_.WizardSetupParts(sheet_.sidesHeight);
    }
    // Flips the caption and the meaning of the next press together.
    add = !add;
    sheet_.needsCalculation = true;
    return kWizBack | kWizNext;
}

void WizardBridgesState::Back()
{
    // Only the N-sided job has the SetSides page just before this one. Its copies are dropped
    // here, and SetSides makes them afresh on its Next.
    if (sheet_.type != kWizardNSided)
        return;
    sheet_.skipBottomOnce = true;
    project_.WizardReduceToOnePart();
    add = true;
}

bool WizardBridgesState::Next()
{
    // Around the rotation axis the support bar and the parts' setup are
    // the whole of the page's work.
    if (sheet_.type == kWizardRotationAxis || sheet_.type == kWizardNSided)
        return true;
    SegmentToPartBox(project_);
    double s[6];
    GetSegment(project_, s);
    const Preferences* prefs = ThePreferences();
    if (FixedBlock(prefs)) {
        const double sizeX = s[1] - s[0];
        const double sizeY = s[3] - s[2];
        const double fixedX = prefs->GetWizardFixedSizeX();
        const double fixedY = prefs->GetWizardFixedSizeY();
        // Both sides share the surplus: a fixed 100 mm around a 92 mm model leaves 4 mm each and
        // is refused, while 90 mm leaves exactly 5 and passes.
        if ((fixedX - sizeX) / 2.0 < kSmallestFrame || (fixedY - sizeY) / 2.0 < kSmallestFrame) {
            const DisplayUnits& u = sheet_.units;
            ShowMessage(FormatText(LoadStr(457), {fixedX * u.factor, fixedY * u.factor, u.unit, sizeX * u.factor,
                                                  sizeY * u.factor, u.unit}),
                        LoadStr(454), kMsgOk | kMsgIconWarning);
            return false;
        }
    }
    project_.WizardFitOperationToSegment();
    return true;
}

// ---------------------------------------------------------------- Dimensions

void WizardDimensionsState::Activate()
{
    const Preferences* prefs = ThePreferences();
    marginX = prefs ? prefs->GetWizardFloatingSizeX() : 0.0;
    marginY = prefs ? prefs->GetWizardFloatingSizeY() : 0.0;
    SegmentToPartBox(project_);
    GetSegment(project_, box);
    const DisplayUnits& u = sheet_.units;
    const double sizeX = box[1] - box[0];
    const double sizeY = box[3] - box[2];
    texts.modelX = TwoDecimals(sizeX * u.factor);
    texts.modelY = TwoDecimals(sizeY * u.factor);
    texts.modelHeight = u.Length(box[5] - box[4]);
    if (FixedBlock(prefs)) {
        // Replaces the margin from the preferences so that the block comes out at the fixed size:
        // 100 mm around an 80 mm model gives 10 per side, and 80 + 2 x 10 is 100 again.
        marginX = (prefs->GetWizardFixedSizeX() - sizeX) / 2.0;
        marginY = (prefs->GetWizardFixedSizeY() - sizeY) / 2.0;
    }
    texts.twiceMarginX = "2 x " + u.Length(marginX).text;
    texts.twiceMarginY = "2 x " + u.Length(marginY).text;
    texts.suggestedX = TwoDecimals((sizeX + 2.0 * marginX) * u.factor);
    texts.suggestedY = TwoDecimals((sizeY + 2.0 * marginY) * u.factor);
    texts.sawX = u.Length(sizeX + 2.0 * marginX);
    texts.sawY = u.Length(sizeY + 2.0 * marginY);
    modelHeight = box[5] - box[4];
    // The field starts at the model's own height, the lowest value ReadMaterial accepts.
    material = u.Length(modelHeight);
    texts.sawZ = material;
}

unsigned WizardDimensionsState::ReadMaterial()
{
    const DisplayUnits& u = sheet_.units;
    // The model as the page shows it: a material typed as shown is enough.
    const double model = ParseDouble(u.Length(modelHeight).text);
    double typed = 0.0;
    if (ReadFieldNumber(material, typed) && typed >= model) {
        texts.sawZ = UnitNumber(u, typed);
        return kWizBack | kWizNext;
    }
    // The saw height field shows this text in place of a number, and Next is withheld until the
    // entry is high enough.
    texts.sawZ = LoadStr(251);
    return kWizBack;
}

bool WizardDimensionsState::Next()
{
    // Reset on each try, so that a refusal for another reason doesn't send the user to the Cutter
    // page.
    jumpToCutter = false;
    double typed = 0.0;
    if (ReadMaterial() != (kWizBack | kWizNext) || !ReadFieldNumber(material, typed))
        return false;
    const double h = sheet_.units.ParseLength(material);
    // The extra material is split evenly above and below the model. A model from 0 to 20 in 26 mm
    // of material gives d = 3 and a block from -3 to 23.
    const double d = (h - (box[5] - box[4])) / 2.0;
    const double bottom = box[4] - d;
    const double top = box[5] + d;
    // The machined area keeps a gap above the block's bottom, so that the
    // cutter never cuts through the frame that holds the model.
    const double r = project_.getBallTipCorrection();
    const double gap = project_.WizardCutterWithoutCornerRadius() ? 1.0 : r + 1.0;
    // With d = 3 and a ball tip correction of 3, the gap is 4 and machining stops at 1, which is 4
    // above the block's bottom at -3. Once d reaches the gap, the whole height of the model is
    // machined.
    const double machinedBottom = box[4] + std::max(0.0, gap - d);
    double shaft = 0.0, flute = 0.0;
    // The depth to cut, plus the tip correction, must fit the flute: from 23 down to 1 with a
    // correction of 3 needs 25 mm. The test is skipped when the project reports no such cutter.
    if (project_.GetCutterMultipleDiameter(&shaft, &flute) && top - machinedBottom + r > flute) {
        ShowMessage(LoadStr(350), LoadStr(458), kMsgOk | kMsgIconWarning);
        jumpToCutter = true;
        return false;
    }
    const double block[6] = {box[0] - marginX, box[1] + marginX, box[2] - marginY, box[3] + marginY, bottom, top};
    project_.PartSetSegment(1, block[0], block[1], block[2], block[3], block[4], block[5]);
    referenceY = box[3] - box[2] + 20.0;
    // The machined area keeps the model's own X and Y extent; the margins belong to the block
    // alone and remain as the frame.
    project_.PartSetSubsegment(1, box[0], box[1], box[2], box[3], machinedBottom, top);
    if (!project_.PartSetSegment(4, block[0], block[1], block[2], block[3], block[4], block[5]))
        return false;
    sheet_.needsCalculation = true;
    return true;
}

// ---------------------------------------------------------------- SecondPart

std::string WizardSecondPartState::Hint(double referenceY) const
{
    return FormatText(LoadStr(118), {referenceY * sheet_.units.factor});
}

void WizardSecondPartState::Copy(int view)
{
    // The order matters: the part is rebuilt first, then turned, and aligned only once it has its
    // final orientation.
    project_.WizardRebuildFromDefaultPart();
    project_.WizardRotateForSecondSide();
    project_.WizardAlignSecondPart();
    sheet_.needsCalculation = true;
    project_.setOperationToolpathsNotToBeDrawn(view);
    // Set last, after which Buttons offers Next in place of Back.
    done = 1;
}

// ---------------------------------------------------------------- TwoSidedDone

namespace {

// Which of the two sides' NC programs were written: 0 neither, 1 the first
// only, 2 the second only, 3 both.
int WrittenSides(const std::string& firstFile, const std::string& secondFile)
{
    // One bit per side, so the switches below can treat the four cases as 0 to 3.
    return (firstFile.empty() ? 0 : 1) | (secondFile.empty() ? 0 : 2);
}

// The report's paragraph on the NC files: exactly those written.
std::string WrittenFilesText(const std::string& firstFile, const std::string& secondFile)
{
    switch (WrittenSides(firstFile, secondFile)) {
    case 3: return FormatText(LoadStr(31660), {firstFile, secondFile});
    case 1: return FormatText(LoadStr(31661), {firstFile});
    case 2: return FormatText(LoadStr(31662), {secondFile});
    default: return LoadStr(31663);
    }
}

} // namespace

std::string WizardTwoSidedDoneState::DoneText(const std::string& firstFile, const std::string& secondFile)
{
    switch (WrittenSides(firstFile, secondFile)) {
    case 3: return std::string();
    case 1: return LoadStr(31664);
    case 2: return LoadStr(31665);
    default: return LoadStr(31666);
    }
}

std::string WizardTwoSidedDoneState::ReportText(const std::string& path, const std::string& firstFile,
                                                const std::string& secondFile) const
{
    double s[6];
    // Reads the segment as it stands, without resetting it to the part box, so the sizes are those
    // of the block and not of the bare model.
    GetSegment(project_, s);
    const DisplayUnits& u = sheet_.units;
    const std::string x = UnitNumber(u, (s[1] - s[0]) * u.factor);
    const std::string y = UnitNumber(u, (s[3] - s[2]) * u.factor);
    const std::string z = UnitNumber(u, (s[5] - s[4]) * u.factor);
    return FormatText(LoadStr(450), {path, WrittenFilesText(firstFile, secondFile)}) +
           FormatText(LoadStr(451), {x, u.unit, y, u.unit, z, u.unit}) + FormatText(LoadStr(452), {u.unit, y, u.unit}) +
           LoadStr(453);
}

bool WizardTwoSidedDoneState::Report(const std::function<bool(std::string&)>& choose,
                                     const std::function<void(const std::string&)>& open,
                                     const std::string& firstFile, const std::string& secondFile)
{
    std::string path;
    if (!choose(path) || path.empty())
        return false;
    // Composed before the file is opened, so a failure while building the text leaves no file
    // behind.
    const std::string text = ReportText(path, firstFile, secondFile);
    FileBase file(path);
    if (!file.OpenWriteBinary()) {
        file.GetErrorText();
        return false;
    }
    try {
        file.WriteString(text);
        // Closing belongs inside the try: an error raised here also discards the file and is
        // reported.
        file.Close();
    } catch (const FileError& e) {
        file.Discard();
        ShowMessage(e.what(), LoadStr(288), kMsgOk | kMsgIconError);
        return false;
    }
    // Reached only after the file is closed, so the viewer gets a complete report.
    open(path);
    return true;
}

} // namespace kx
