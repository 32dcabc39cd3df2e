#pragma once

#include <array>
#include <string>
#include <vector>

#include "dialogs/tools/ShownValue.h"

// The Strategy page's values while the sheet is open: the strategy code,
// the surface sampling refinement factor and the settings of the eight
// strategy panels, with the rules that tie them together.
namespace kx {

class Operation;
class OperationSheetState;
class OperationStrategyState;

// The panels in the order of the page's radio buttons.
enum StrategyPanel : int {
    kPanelNone = -1,
    kPanelParallel = 0,
    kPanelCrosswise,
    kPanelBlock,
    kPanelSpiral,
    kPanelWaterline,
    kPanelContour,
    kPanelRadial,
    kPanelCircular,
};
inline constexpr int kPanelCount = 8;

// The panel of a strategy code (kPanelNone above 15), its template and the
// caption of its group.
int PanelOfCode(int code);
int TemplateOfPanel(int panel);
unsigned CaptionOfPanel(int panel);
// The picture of the path a strategy makes (0 for none): one for each
// panel, and one more for the circular strategy as a spiral.
int PictureOfStrategy(int code, bool circularSpiral);

// The settings of one panel. Lengths and angles as typed.
class StrategyPanelState {
public:
    StrategyPanelState(int panel, OperationStrategyState& page);

    int Panel() const { return panel_; }

    int code = 0;              // the radio buttons' exact code
    std::string angle;         // parallel, crosswise, block
    int orderIndex = 0;        // crosswise: 0 X first, 1 Y first
    bool corners = false;      // spiral, radial, circular
    ShownText waterlineDistance;
    bool fill = false;         // waterline
    bool spiral = false;       // circular
    int centreMethod = 1;      // radial, circular: 0 part, 1 operation, 2 custom
    ShownText centreX, centreY;
    bool refinement = false;

    int StrategyType() const;
    // The angle with the X axis, 0 for panels without one.
    double Angle() const;
    bool HasAngle() const;
    bool HasRefinement() const;
    bool HasCentre() const;
    // The angle edits on a part without rotation and 5th axis only.
    bool AngleEnabled() const;
    // The captions of the second pair of radio buttons (parallel) or of the
    // order buttons (crosswise), by the part's rotation axis; 0 otherwise.
    unsigned SecondCaption(int which) const;

    // The centre's controls after a refresh: the texts show the centre of
    // part or operation unless custom; a custom centre outside the working
    // segment turns machine corners on and disables them.
    struct CentreRules {
        bool inside = true;
        bool cornersEnabled = true;
        bool customEnabled = false;
    };
    CentreRules RefreshCentre();

    // The panel's check; the failure is shown as an error box.
    bool Validate() const;
    void Apply(Operation& operation) const;
    void SetDefaults();

private:
    int panel_;
    OperationStrategyState& page_;
};

class OperationStrategyState {
public:
    explicit OperationStrategyState(OperationSheetState& sheet);

    OperationSheetState& Sheet() const { return sheet_; }

    int factor = 1;
    int code = 0;
    bool excludesMeander = false;
    bool fifthAxis = false;

    StrategyPanelState& Panel(int panel) { return panels_[static_cast<std::size_t>(panel)]; }
    const StrategyPanelState& Panel(int panel) const { return panels_[static_cast<std::size_t>(panel)]; }
    int VisiblePanel() const { return PanelOfCode(code); }

    static int DefaultSubSamplingFactor(int code);
    static bool ExcludesMeander(int code, bool circularSpiral);
    void ResetSubSamplingFactor() { factor = DefaultSubSamplingFactor(code); }
    bool IsDefaultSubSamplingFactor() const { return factor == DefaultSubSamplingFactor(code); }

    // The radio button of panel chosen (or the panel's own buttons
    // changed): the code follows the panel. True when the code changed;
    // meanderChanged tells whether the meander exclusion changed with it.
    bool Choose(int panel, bool& meanderChanged);

    // The radio buttons: Spiral is never shown; Waterline and Contour not
    // with the 5th axis; Radial and Circular without rotation and 5th axis.
    bool RadioShown(int panel) const;
    bool RadioEnabled(int panel) const;

    // Whether the strategy's angle counts for the borders, and the angle.
    bool AngleApplies() const;
    double GetAngle() const;

    bool Validate() const;
    // False keeps the sheet open.
    bool Apply();
    void SetDefaults();

private:
    OperationSheetState& sheet_;
    std::array<StrategyPanelState, kPanelCount> panels_;
};

// The entries of the refinement list for factors 1 to 9: the grid size of
// each factor, the calculation time as the square of the number of
// different grid sizes so far, the default factor marked.
std::vector<std::string> RefinementEntries(const OperationSheetState& sheet, int defaultFactor);

} // namespace kx
