/*
 * Keeps six field texts in step with the edited box, converting between model units and shown
 * units. The box holds unscaled lengths; texts_ holds them multiplied by the unit factor but
 * without the relative shift, which is added on showing and taken off on typing. In a rotary setup
 * the Y row stands for the angle range and is neither scaled nor shifted. Typing goes from text to
 * box through Type, while changes made elsewhere go from box to text through UpdateBoxTexts or
 * Refresh.
 */
#include "dialogs/project/SetSegmentValues.h"

#include <cmath>

#include "common/NumberText.h"
#include "common/Texts.h"

namespace kx {

namespace {

// The box's field; the Y row is the angle range when angle.
double& FieldOf(SegmentBox& b, int field, bool angle)
{
    switch (field) {
    case 0: return b.minX;
    case 1: return angle ? b.minAngle : b.minY;
    case 2: return b.minZ;
    case 3: return b.maxX;
    case 4: return angle ? b.maxAngle : b.maxY;
    default: return b.maxZ;
    }
}

double FieldOf(const SegmentBox& b, int field, bool angle)
{
    // Casting const away is harmless because the reference is only read and its value returned.
    return FieldOf(const_cast<SegmentBox&>(b), field, angle);
}

} // namespace

SetSegmentValues::SetSegmentValues(SegmentBox& box, const SegmentBox& reference, const SetSegmentSetup& setup)
    : box_(box), reference_(reference), setup_(setup), shape_(setup.mode == SetSegmentMode::Support ? 0 : -1)
{
    // The box is held by reference and must outlive this object, while the reference box is
    // copied. The numbers are set up before FormatBoxTexts, which formats with them.
    numbers_.unitFactor = setup.unitFactor;
    numbers_.format = setup.format;
    numbers_.relative = setup.relative;
    // Offsets are kept in shown units, so they can be added to values already multiplied by the
    // factor.
    for (int i = 0; i < 3; ++i)
        numbers_.offset[i] = setup.translation[i] * setup.unitFactor;
    FormatBoxTexts();
}

bool SetSegmentValues::IsLength(int field, bool edited) const
{
    // Fields 1 and 4 form the Y row, the only one that can hold angles.
    return field % 3 != 1 || !(edited ? EditedRowIsAngle() : ReferenceRowIsAngle());
}

void SetSegmentValues::FormatBoxTexts()
{
    for (int i = 0; i < kFieldCount; ++i) {
        const bool length = IsLength(i, true);
        const double v = FieldOf(box_, i, !length);
        texts_[i] = Format(length ? v * setup_.unitFactor : v);
    }
}

std::string SetSegmentValues::ShownField(int field) const
{
    // Here the text goes out exactly as typed, even one that Type refused for the box.
    if (!setup_.relative || !IsLength(field, true))
        return texts_[field];
    return Format(ReadTypedNumber(texts_[field]) + Offset(field));
}

std::string SetSegmentValues::ShownReference(int field) const
{
    const bool length = IsLength(field, false);
    const double v = FieldOf(reference_, field, !length);
    return Format(length ? v * setup_.unitFactor + Offset(field) : v);
}

bool SetSegmentValues::Type(int field, const std::string& text)
{
    const bool length = IsLength(field, true);
    // With an offset of 10 and a factor of 2, a typed 30 is kept as 20 and enters the box as 10.
    // The value is read back from the formatted text, so a relative entry is rounded to the number
    // format.
    texts_[field] = setup_.relative && length ? Format(ReadTypedNumber(text) - Offset(field)) : text;
    double value = ReadTypedNumber(texts_[field]);
    if (length)
        value /= setup_.unitFactor;
    const bool angle = !length;
    const bool minimum = field < 3;
    const double other = FieldOf(box_, minimum ? field + 3 : field - 3, angle);
    // Equal limits are refused, and the negated comparisons refuse a NaN too. The box then stays
    // unchanged, though the text has already been replaced.
    if (minimum ? !(value < other) : !(value > other))
        return false;
    SegmentBox copy = box_;
    FieldOf(copy, field, angle) = value;
    box_.Set(copy.minX, copy.minY, copy.minZ, copy.maxX, copy.maxY, copy.maxZ, copy.minAngle, copy.maxAngle, angle);
    return true;
}

void SetSegmentValues::UpdateBoxTexts(double minX, double minY, double minZ, double maxX, double maxY, double maxZ,
                                      double minAngle, double maxAngle)
{
    // The texts are rebuilt from the box rather than from the arguments, so they show what Set
    // left in it.
    box_.Set(minX, minY, minZ, maxX, maxY, maxZ, minAngle, maxAngle, setup_.rotary);
    FormatBoxTexts();
}

void SetSegmentValues::SetMousePosition(double x, double y, double z, bool valid, int direction)
{
    mouse_.Set(x, y, z, valid, direction, numbers_);
}

std::string SetSegmentValues::ShownMouse(int axis) const { return mouse_.Shown(axis, numbers_); }

std::string SetSegmentValues::Title(const std::string& part, const std::string& operation) const
{
    switch (setup_.mode) {
    case SetSegmentMode::Support: return LoadStr(645);
    case SetSegmentMode::Operation: return FormatText(LoadStr(setup_.freeform ? 467 : 296), {operation, part});
    default: return FormatText(LoadStr(setup_.freeform ? 466 : 295), {part});
    }
}

std::array<int, 2> SetSegmentValues::GroupTitles() const
{
    switch (setup_.mode) {
    case SetSegmentMode::Support: return {626, 645};
    case SetSegmentMode::Operation: return {626, 627};
    default: return {625, 626};
    }
}

void SetSegmentValues::SetShape(int shape)
{
    if (setup_.mode != SetSegmentMode::Support)
        shape_ = -1;
    else if (shape >= 0 && shape <= 3)
        shape_ = shape;
}

} // namespace kx
