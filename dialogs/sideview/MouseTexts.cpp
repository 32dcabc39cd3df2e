/*
 * Turns model coordinates into display texts for the pointer position. Set stores them without any
 * offset, and Shown adds the offset on request, so relative display can be switched without a new
 * pointer position.
 */
#include "dialogs/sideview/MouseTexts.h"

#include <cmath>

#include "common/NumberText.h"
#include "common/Texts.h"
#include "dialogs/sideview/SideViewMapping.h"
#include "model/Preferences.h"

namespace kx {

namespace {

constexpr int kNotApplicable = 551;

} // namespace

std::string EditorNumbers::Format(double value) const { return FormatText(format, {value}); }

EditorNumbers EditorNumbers::FromPreferences(bool relative, const double translation[3])
{
    EditorNumbers n;
    // Without preferences the defaults stay: factor 1 and two decimals.
    if (const Preferences* prefs = ThePreferences()) {
        n.unitFactor = prefs->GetUnitFactor();
        n.format = prefs->GetFormatString();
    }
    n.relative = relative;
    for (int i = 0; i < 3; ++i)
        n.offset[i] = translation[i] * n.unitFactor;
    return n;
}

double ReadTypedNumber(const std::string& text)
{
    const double v = ParseDouble(text);
    return std::isfinite(v) ? v : 0.0;
}

void MouseTexts::Set(double x, double y, double z, bool valid, int direction, const EditorNumbers& numbers)
{
    if (!valid) {
        texts_ = {};
        return;
    }
    const double v[3] = {x, y, z};
    for (int i = 0; i < 3; ++i)
        texts_[i] = numbers.Format(v[i] * numbers.unitFactor);
    // The axis along the view has no pointer value: Z from top or bottom, X from the sides,
    // otherwise Y.
    const int along = IsTopOrBottom(direction) ? 2 : LooksAlongX(direction) ? 0 : 1;
    texts_[along] = LoadStr(kNotApplicable);
}

std::string MouseTexts::Shown(int axis, const EditorNumbers& numbers) const
{
    const std::string& text = texts_[axis];
    if (!numbers.relative || text.empty() || text == LoadStr(kNotApplicable))
        return text;
    // The offset is added to the rounded text: 12.346 is stored as "12.35" and an offset of 10
    // shows "22.35".
    return numbers.Format(ReadTypedNumber(text) + numbers.Offset(axis));
}

} // namespace kx
