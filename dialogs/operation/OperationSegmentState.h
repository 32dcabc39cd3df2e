#pragma once

#include <array>
#include <string>

#include "geometry/FreeformSegment.h"

// The Segment page's values while the sheet is open: a working copy of the
// operation's segment, its eight values as typed, the method, and the checks
// against the part's segment, the cutter and the machine's working area.
namespace kx {

class OperationSheetState;

class OperationSegmentState {
public:
    explicit OperationSegmentState(OperationSheetState& sheet);

    // Methods, the order of the radio buttons.
    enum { kPartSegment = 0, kCustom = 1, kFreeformed = 2, kBitmapSize = 3 };
    // The eight texts.
    enum { kMaxX = 0, kMinX, kMaxY, kMinY, kMaxZ, kMinZ, kMaxA, kMinA, kTextCount };

    std::array<std::string, kTextCount> texts;
    bool rotation = false;
    int method = kPartSegment;
    bool displayTranslated = false;

    FreeformSegment& Working() { return working_; }
    const FreeformSegment& Working() const { return working_; }
    bool IsFreeformed() const { return method == kFreeformed; }
    // The minimum Z typed, in mm of the part.
    double MinimumZ() const;
    // The translation the texts are shown with (tx, ty, tz).
    std::array<double, 3> Translation() const;

    // The working segment to the texts, with the translation chosen now.
    void ToTexts();
    // The texts the user changed since they were shown back into the
    // working segment; unedited values keep their full precision.
    void FromTexts();

    // The page is left: its texts go back to part coordinates.
    void LeavePage();

    struct Rules {
        bool x = false, y = false, z = false, a = false;
    };
    Rules EnableRules() const;

    // The radio buttons' actions.
    void ChoosePartSegment();
    // previous: the method chosen before; a picture's segment leaves the
    // machine's frame with the part segment.
    void ChooseCustom(int previous = kCustom);
    void ChooseFreeformed();
    // The working segment follows the picture's size (bitmap operations).
    void ChooseBitmapSize();
    bool IsBitmap() const;
    // An editor's answer: the method it edits and its segment.
    void TakeEdited(int editedMethod, const FreeformSegment& edited);

    // The first failing check's code and text, code 0 and empty when all
    // pass.
    struct Check {
        int code = 0;
        std::string text;
    };
    Check Checks() const;
    // Checks and warns; a freeformed segment without outline goes back to
    // the part's segment first.
    bool Validate();
    void Apply();
    void SetDefaults();

private:
    std::array<double, kTextCount> Values() const;
    double TextValue(int index) const;
    bool BitmapOnGeometry() const;
    // The working segment's Z range from the bitmap pages' Z levels.
    void TakeBitmapZRange();

    OperationSheetState& sheet_;
    FreeformSegment working_;
    std::array<std::string, kTextCount> shown_;
    bool shownTranslated_ = false;
};

} // namespace kx
