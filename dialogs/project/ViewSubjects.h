#pragma once

#include <array>
#include <string>
#include <vector>

// What one view of a part draws, as the Subjects dialog edits it, apart from
// any window so that its rules can be checked without a display: the view's
// fixed drawings and, operation by operation, which of its results show.
namespace kx {

class Drawing_Scene;
class Operation_Base;

// The view's name, drawn as its title, and its fixed drawings.
struct SceneSubjects {
    std::string title;
    bool showTitle = false;
    bool orientator = false;
    bool workingArea = false;
    bool rendered = false;
    bool downwardFaces = false;
    bool wireframe = false;
    bool removeHiddenLines = false;
    bool points = false;
    bool segment = false;
    bool segmentTranslucent = false;
    bool originOrientator = false;
};

SceneSubjects SceneSubjectsOf(const Drawing_Scene& view);
void ApplySceneSubjects(Drawing_Scene& view, const SceneSubjects& subjects);

// What an operation's drawing can show, in the order of the dialog's boxes.
enum ViewSubject : int {
    kSubject2DContours,
    kSubjectBitmaps,
    kSubjectZGrids,
    kSubjectRenderedZGrids,
    kSubjectToolpaths,
    kSubjectSimulations,
    kSubjectSubsegments,
    kSubjectSubsegmentsTranslucent,
    kSubjectCount
};

// An operation's entry: 0 hidden, 1 shown, or this when its kind has no
// such drawing.
inline constexpr int kSubjectAbsent = 2;
// A box's state: 0 off, 1 on, or this when the selected operations differ;
// -1 only while the selection is merged.
inline constexpr int kSubjectMixed = 2;

// Merges one selected operation's entry into a box's state: the first entry
// that exists sets it, a differing one makes it mixed.
void MergeSubjectState(int& state, int entry);

// The picture of the lamp strip for an item: unlit (1) or lit (2) when
// valid, dim (7) or bright (8) red with a cross when not.
int LampImage(bool ticked, bool valid);
// An item without an operation counts as valid; with one, its parameters
// are checked when that has not been done since they last changed.
bool IsItemValid(Operation_Base* operation);

struct SubjectItem {
    std::string name;
    int kind = 0;
    // The operation's drawing is shown in the view.
    bool ticked = false;
    bool selected = true;
    // Set for 3D and bitmap operations, whose lamp shows their validity.
    Operation_Base* operation = nullptr;
    std::array<int, kSubjectCount> entries{};
};

// Which boxes can be changed for the selection and the view's values.
struct ViewSubjectsEnabled {
    bool contours2D;
    bool bitmaps;
    bool subsegments;
    bool simulations;
    bool downwardFaces;
    bool removeHiddenLines;
    bool segmentTranslucent;
    bool subsegmentsTranslucent;
};

class ViewSubjects {
public:
    // Reads the view and one item per operation of its part, every item
    // selected; the boxes start off until the selection is merged.
    explicit ViewSubjects(Drawing_Scene& view);

    // The boxes' states from the selected items.
    void MergeSelection();
    // Writes every box that is on or off into the selected items that have
    // its subject; a mixed box leaves them as they are.
    void ApplyToSelection();
    ViewSubjectsEnabled Enabled() const;
    // Writes everything into the view; simulations are left alone on a
    // part that uses the rotation axis.
    void Apply() const;

    SceneSubjects scene;
    std::array<int, kSubjectCount> states{};
    std::vector<SubjectItem> items;

private:
    Drawing_Scene& m_view;
    bool m_rotary = false;
};

} // namespace kx
