#pragma once

#include <functional>
#include <string>

#include "wizard/steps/WizardPageStates.h"
#include "wizard/steps/WizardSequence.h"

// The pages of the wizard's two-sided job without windows: support blocks,
// the block of material, the turned second part and the machining report.
namespace kx {

// Bridges: support blocks that keep the model attached to its frame.
class WizardBridgesState {
public:
    WizardBridgesState(WizardSheetState& sheet, CProject& project) : sheet_(sheet), project_(project) {}
    // True while the button adds the blocks, false while it removes them.
    bool add = true;
    std::string ButtonText() const;
    // Adds or removes every part's support blocks; the segment follows the
    // part box. The buttons afterwards.
    unsigned Press();
    // Back from an N-sided job: the copies removed, the blocks to add again,
    // the Bottom page told not to apply its level on the way back.
    void Back();
    // Next: a fixed block must leave a frame of 5 mm per side around the
    // model (else text 457, false: the user stays); the first operation is
    // then fitted to the block.
    bool Next();

private:
    WizardSheetState& sheet_;
    CProject& project_;
};

// Dimensions: the block of material and the area the first side machines.
class WizardDimensionsState {
public:
    WizardDimensionsState(WizardSheetState& sheet, CProject& project) : sheet_(sheet), project_(project) {}

    // The part box in mm: minimum X, maximum X, minimum Y, maximum Y,
    // minimum Z, maximum Z.
    double box[6] = {0, 0, 0, 0, 0, 0};
    double marginX = 0, marginY = 0; // frame per side, mm
    double modelHeight = 0;          // mm
    ShownText material;              // typed height, display unit
    double referenceY = 0;           // the back reference plane, mm

    // The texts of the page's fields.
    struct Texts {
        std::string modelX, modelY, modelHeight; // 1061, 1063, 1067
        std::string twiceMarginX, twiceMarginY;  // 1064, 1065
        std::string suggestedX, suggestedY;      // 1071, 1072
        std::string sawX, sawY, sawZ;            // 1068, 1069, 1070
    } texts;

    // The page is shown: the segment becomes the part box, the margins come
    // from the preferences.
    void Activate();
    // The typed material read: the buttons (Back only while it is lower
    // than the model or no number).
    unsigned ReadMaterial();
    // Next: the block and the machined area set; false stays. jumpToCutter
    // tells the page to show the Cutter page instead.
    bool Next();
    bool jumpToCutter = false;

private:
    WizardSheetState& sheet_;
    CProject& project_;
};

// SecondPart: the first part copied and turned upside down.
class WizardSecondPartState {
public:
    WizardSecondPartState(WizardSheetState& sheet, CProject& project) : sheet_(sheet), project_(project) {}
    int done = 0;
    // Where the reference planes go, with the back plane's Y given in mm
    // and shown in the display unit.
    std::string Hint(double referenceY) const;
    unsigned Buttons() const { return done ? kWizNext : kWizBack; }
    // The second part made, turned and placed; its toolpaths hidden in view.
    void Copy(int view);

private:
    WizardSheetState& sheet_;
    CProject& project_;
};

// TwoSidedDone: the report that tells how to cut, turn and place the block.
class WizardTwoSidedDoneState {
public:
    WizardTwoSidedDoneState(WizardSheetState& sheet, CProject& project) : sheet_(sheet), project_(project) {}
    // The report saved at path, naming the NC files that were written (an
    // empty name: that side's program was not written), with the active
    // part's block in the display unit.
    std::string ReportText(const std::string& path, const std::string& firstFile,
                           const std::string& secondFile) const;
    // choose gives the report's path (false: the user cancelled, nothing is
    // written); the report is written whole and then handed to open. A
    // failed write is reported with the file and the reason. False when no
    // report was written. The buttons become Finish in every case.
    bool Report(const std::function<bool(std::string&)>& choose, const std::function<void(const std::string&)>& open,
                const std::string& firstFile, const std::string& secondFile);
    // What the last page says of the NC files when a side's program was not
    // written; empty when both were, and the page's own text stands.
    static std::string DoneText(const std::string& firstFile, const std::string& secondFile);

private:
    WizardSheetState& sheet_;
    CProject& project_;
};

} // namespace kx
