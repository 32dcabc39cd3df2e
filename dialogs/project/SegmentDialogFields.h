#pragma once

#include <functional>
#include <string>

#include "dialogs/project/SetSegmentValues.h"

class wxDialog;
class wxWindow;

// What the two segment editors share of their windows: the setup from the
// caller's arguments, the labels, and the fields filled from the values.
namespace kx {

class Operation_Base;
class Part;

// The edited fields' control names in the order of SetSegmentValues.
const char* EditedFieldName(int field);

SetSegmentSetup SegmentSetupOf(Operation_Base* operation, bool relative, double translationX, double translationY,
                               double translationZ, bool rotary, bool support, bool freeform);

// The unit labels, the group titles, the rotary labels and the title.
void LabelSegmentDialog(wxDialog& dialog, const SetSegmentValues& values, const Part& part,
                        const Operation_Base* operation);

// The edited and reference fields and the mouse texts as the values show
// them; an edited field that shows its text already is left alone, so that
// the caret stays where the user types.
void ShowSegmentFields(wxWindow& dialog, const SetSegmentValues& values);

// The three mouse texts of a graphical editor: shown(axis) for X, Y, Z.
void ShowMouseTexts(wxWindow& dialog, const std::function<std::string(int)>& shown);

} // namespace kx
