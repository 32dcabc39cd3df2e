#pragma once

#include <ostream>
#include <string>
#include <utility>

#include "common/NumberText.h"

namespace kx {

// A number read back from a field that was filled with shown for value:
// that very text gives value itself, bit for bit, whatever the decimals or
// a unit factor rounded when it was shown; any other text is read
// (ParseDouble) and divided by factor.
inline double FieldValue(const std::string& text, const std::string& shown, double value, double factor = 1.0)
{
    return text == shown ? value : ParseDouble(text) / factor;
}

// The text of one field with the text and value the program last filled it
// with. Each field keeps its own pair: two fields whose values differ below
// the decimals shown each give back their own value, and a text typed is
// read as typed even where another field shows the same text.
struct ShownText {
    ShownText() = default;
    ShownText(std::string filled, double given) : text(filled), shown(std::move(filled)), value(given) {}

    // A text typed, or read back from the field's control: the pair the
    // field was filled with stays, so that the same text gives its value.
    ShownText& operator=(std::string typed)
    {
        text = std::move(typed);
        return *this;
    }
    operator const std::string&() const { return text; }
    friend bool operator==(const ShownText& field, const std::string& text) { return field.text == text; }
    friend std::ostream& operator<<(std::ostream& out, const ShownText& field) { return out << field.text; }

    // The value in the unit it was given in: FieldValue of the text now.
    double Value(double factor = 1.0) const { return FieldValue(text, shown, value, factor); }

    std::string text;
    std::string shown;
    double value = 0.0;
};

} // namespace kx
