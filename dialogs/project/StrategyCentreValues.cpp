/*
 * Keeps the caller's two centre coordinates and the texts of their fields in step; the texts are
 * in display units without the relative offset, which is added for showing and taken off on
 * typing.
 */
#include "dialogs/project/StrategyCentreValues.h"

#include "common/Texts.h"

namespace kx {

namespace {

constexpr int kTitle = 260;

} // namespace

StrategyCentreValues::StrategyCentreValues(double& x, double& y, const EditorNumbers& numbers)
    : x_(x), y_(y), numbers_(numbers)
{
    FormatTexts();
}

void StrategyCentreValues::FormatTexts()
{
    texts_[0] = numbers_.Format(x_ * numbers_.unitFactor);
    texts_[1] = numbers_.Format(y_ * numbers_.unitFactor);
}

void StrategyCentreValues::SetCentre(double x, double y)
{
    x_ = x;
    y_ = y;
    FormatTexts();
}

std::string StrategyCentreValues::Shown(int axis) const
{
    if (!numbers_.relative)
        return texts_[axis];
    return numbers_.Format(ReadTypedNumber(texts_[axis]) + numbers_.Offset(axis));
}

bool StrategyCentreValues::Type(int axis, const std::string& text)
{
    // With a relative offset of 5, a typed 12 is stored as 7, and Shown adds the 5 back to give
    // 12.
    texts_[axis] = numbers_.relative ? numbers_.Format(ReadTypedNumber(text) - numbers_.Offset(axis)) : text;
    const double value = ReadTypedNumber(texts_[axis]) / numbers_.unitFactor;
    // The new text is kept even when the centre stays the same.
    if (value == Coordinate(axis))
        return false;
    Coordinate(axis) = value;
    return true;
}

std::string StrategyCentreValues::Title(const std::string& part, const std::string& operation) const
{
    return FormatText(LoadStr(kTitle), {operation, part});
}

} // namespace kx
