#pragma once

#include <string>
#include <vector>

#include "dialogs/operation/OperationSheetState.h"

// The state and rules of the step-by-step wizard's pages, without windows:
// each page of the sheet only exchanges one of these with its controls.
// The steps run on the project object at once; nothing is undone by Cancel.
namespace kx {

class CProject;
class Cutter;

// What the pages share through their sheet.
struct WizardSheetState {
    int type = -1;          // the Welcome page's job type; -1 until chosen
    int scriptIndex = -1;   // the script wizard chosen with type 5
    bool needsCalculation = false; // a page changed what the toolpaths depend on
    DisplayUnits units = CurrentDisplayUnits();
    // An N-sided job: the support bar's size and the parts' height (mm) the
    // SetSides page made, which its Bridges page uses; set when the user
    // goes back from the Bridges page, so that the Bottom page does not
    // apply its level once more on the way back.
    double sidesSupportSize = 0, sidesHeight = 0;
    bool skipBottomOnce = false;
};

// A number typed into a number field: the whole text, finite, "C" locale.
// False, with value untouched, for anything else.
bool ReadFieldNumber(const std::string& text, double& value);
// The field's complaint about a text ReadFieldNumber refuses.
void ReportFieldNotANumber();

// The script (HTML) wizards the Welcome page offers by name.
class IWizardList {
public:
    virtual ~IWizardList() = default;
    virtual int Count() const = 0;
    virtual std::string Name(int index) const = 0;
};
// The list while the script wizards are not part of the program: none.
const IWizardList& NoScriptWizards();

// Welcome: the job type, a script wizard, and "ShowWizard".
class WizardWelcomeState {
public:
    enum Radio : int {
        k3D = 1109, k2D = 1142, kTwoSided = 1110, kRotationAxis = 1111, kNSided = 1134, kScript = 1878,
        kNone = 1112,
    };
    WizardWelcomeState(WizardSheetState& sheet, CProject& project, const IWizardList& list);

    int checked = k3D;         // the checked radio
    int type = 0;              // read from the radios
    int showAtStartup = 0;     // check box 1108
    int scriptSelection = -1;  // in ScriptNames()
    const std::vector<std::string>& ScriptNames() const { return scriptNames_; }

    // The type of the radios checked, read in the page's order with the
    // last one winning; "Do not use the wizard" keeps previous.
    static int TypeOfRadios(const std::vector<int>& checkedIds, int previous);
    void ReadRadios() { type = TypeOfRadios({checked}, type); }
    bool RadioEnabled(int id) const;
    std::string RadioText(int id) const;
    unsigned Buttons() const;
    // The sheet's Cancel button: "Close" once the check differs from the
    // stored preference.
    std::string CancelText() const;
    // Leaving by Next: the check is stored.
    void Leave();
    // Next: the type (5: index into the list) for the sheet's sequence; the
    // project prepared for the job.
    int Next();
    void Finish();
    void Cancel();

private:
    void StoreShowWizard();

    WizardSheetState& sheet_;
    CProject& project_;
    std::vector<std::string> scriptNames_;
    bool rotationAxis_;
};

// LoadGeom: the geometry in the wizard's part.
class WizardLoadGeomState {
public:
    WizardLoadGeomState(WizardSheetState& sheet, CProject& project) : sheet_(sheet), project_(project) {}
    bool loaded = false;
    unsigned Activate();
    // The file dialog and the load; false changes nothing.
    bool Load();
    unsigned Buttons() const { return loaded ? 2u : 0u; }

private:
    WizardSheetState& sheet_;
    CProject& project_;
};

// Segment: the machining area of the wizard's part.
class WizardSegmentState {
public:
    WizardSegmentState(WizardSheetState& sheet, CProject& project) : sheet_(sheet), project_(project) {}
    enum Radio : int { kWhole = 1091, kUpperHalf = 1092, kCustom = 1093 };
    // 0 whole geometry, 1 custom, 2 upper half: the part's own methods.
    int method = 0;
    // Minimum X, maximum X, minimum Y, maximum Y, minimum Z, maximum Z in
    // the display unit.
    ShownText texts[6];

    static int MethodOfRadio(int radio);
    static int RadioOfMethod(int method);
    bool FieldsEnabled() const { return method == 1; }
    void Load();
    // The texts and method to the part; unreadable texts count as 0, as a
    // custom segment typed half way does.
    void Apply();
    // The page is first shown: the whole part box.
    void Init();
    // Next: the check of the machine's working area; false stays.
    bool Next();

private:
    void Values(double v[6]) const;
    WizardSheetState& sheet_;
    CProject& project_;
};

// Rotate and Scale: the part's placement.
class WizardPlacementState {
public:
    WizardPlacementState(WizardSheetState& sheet, CProject& project, bool scale, WizardSegmentState* segment);
    std::string values[3];
    int uniform = 0; // Scale only

    // Reading the fields: with Uniform Y and Z take X; false, reported,
    // for a field that is no number.
    bool Read(double v[3]) const;
    // The same without a report: false while a field is no number.
    bool ReadQuietly(double v[3]) const;
    // Scale's Next: every factor above 0, else text 298; false stays.
    bool CheckScale() const;
    // Leaving the page either way: applied to the part; false, nothing
    // applied, for an unreadable field.
    bool Leave();
    // A scale typed: applied to the part at once when every factor reads
    // as a number above 0, so that the views and the geometry information
    // show the part at that size; true when applied.
    bool Follow();

private:
    void Apply(const double v[3]);
    WizardSheetState& sheet_;
    CProject& project_;
    bool scale_;
    WizardSegmentState* segment_;
};

// The names of the cutter library's cutters, and the index of wanted among
// them (-1 when it is none of them or null).
int ListLibraryCutters(std::vector<std::string>& names, const Cutter* wanted);

// Cutter: the library cutter and the precision of the first operation.
class WizardCutterState {
public:
    WizardCutterState(WizardSheetState& sheet, CProject& project) : sheet_(sheet), project_(project) {}
    std::vector<std::string> cutters;
    int cutter = -1;
    std::vector<std::string> precision; // both lists
    int distance = -1, stepsize = -1;

    // The divisor of a precision entry: 1, then 2^k + 1.
    static int Divisor(int entry);
    // The entries for a diameter in mm: those at least 0.01 mm.
    static std::vector<std::string> PrecisionTexts(double diameter, const DisplayUnits& units);
    unsigned Init();
    unsigned SelectCutter(int index);
    void Next();

private:
    WizardSheetState& sheet_;
    CProject& project_;
};

// Calculate: the toolpaths of the wizard's part in the active view.
class WizardCalculateState {
public:
    WizardCalculateState(WizardSheetState& sheet, CProject& project) : sheet_(sheet), project_(project) {}
    bool ButtonEnabled() const { return sheet_.needsCalculation; }
    unsigned Buttons() const { return sheet_.needsCalculation ? 1u : 3u; }
    // True when every operation's toolpath is there afterwards.
    bool Calculate(int view);
    void Back(int view);

private:
    WizardSheetState& sheet_;
    CProject& project_;
};

// WriteNC: the NC program of the wizard's part.
class WizardWriteNCState {
public:
    WizardWriteNCState(WizardSheetState& sheet, CProject& project, int kind)
        : sheet_(sheet), project_(project), kind_(kind) {}
    bool written = false;
    std::string firstFile;
    std::string secondFile; // the second side's, of a two-sided job
    std::string Explanation() const;
    // The size of material to cut, for jobs on the rotation axis; empty
    // for the others.
    std::string SizeText() const;
    unsigned Buttons() const;
    // The file dialog and the write; false changes nothing.
    bool Write(int view);

private:
    WizardSheetState& sheet_;
    CProject& project_;
    int kind_;
};

} // namespace kx
