#pragma once

#include <string>

#include "dialogs/project/ViewSubjects.h"

// What the Default View dialog edits, apart from any window so that it can
// be checked without a display: the subjects and the rotation of the
// default part's first view, written into all four of its views.
namespace kx {

class Drawing_Scene;
class Part;

struct DefaultViewValues : SceneSubjects {
    // What the drawings of new operations start with.
    bool contours2D = false;
    bool bitmaps = false;
    bool subsegments = false;
    bool subsegmentsTranslucent = false;
    std::string rotation[3];
};

// Which of the boxes that qualify another subject can be changed: each only
// while its subject is shown.
struct DefaultViewEnabled {
    bool downwardFaces;
    bool removeHiddenLines;
    bool segmentTranslucent;
    bool subsegmentsTranslucent;
};

DefaultViewValues DefaultViewValuesOf(const Drawing_Scene& view);
// The rotation texts of the angles, with two decimals.
void SetRotationTexts(DefaultViewValues& values, double x, double y, double z);
DefaultViewEnabled EnabledBoxes(const DefaultViewValues& values);
// Writes the values into every view of part, also those that are the same
// already; a rotation text that is no number (or is infinite or not a
// number) sets 0.
void ApplyDefaultView(Part& part, const DefaultViewValues& values);

} // namespace kx
