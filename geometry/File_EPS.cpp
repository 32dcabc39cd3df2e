#include "geometry/File_EPS.h"

#include "common/NumberText.h"
#include "geometry/Plot_Data.h"
#include "geometry/Shape.h"
#include "geometry/TextLineReader.h"
#include "common/ProgressObserver.h"

#include <cmath>
#include <limits>
#include <memory>
#include <string_view>
#include <vector>

namespace kx {
namespace {

bool IsSeparator(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::string_view Trim(std::string_view text)
{
    size_t first = 0;
    while (first < text.size() && IsSeparator(text[first]))
        ++first;
    size_t last = text.size();
    while (last > first && IsSeparator(text[last - 1]))
        --last;
    return text.substr(first, last - first);
}

// Whole lines that switch the reading area on or off; a line with more text
// after the word is an ordinary line.
bool SwitchesOn(std::string_view line)
{
    for (const char* word : {"%STARTPAGE", "%%PAGE", "%%ENDPROLOG", "%%ENDSETUP", "%ENDDOCUMENTSETUP"})
        if (EqualNoCase(line, word))
            return true;
    return false;
}

bool SwitchesOff(std::string_view line)
{
    for (const char* word : {"%%BEGINSETUP", "%%BEGINPROLOG", "%BEGINDOCUMENTSETUP", "%ENDPAGE", "%%PAGETRAILER"})
        if (EqualNoCase(line, word))
            return true;
    return false;
}

// The reader's line buffer holds 255 characters; path lines are far shorter.
constexpr size_t kMaxLine = 255;

// What one line of a path asks for.
enum PathCode { kMoveTo = 0, kLineTo = 1, kCurveTo = 3, kCurveFromCurrent = 4, kCurveToEnd = 5, kNothing = 6 };

// Up to six numbers (in millimetres) followed by the operator word, which
// must have exactly its count of numbers before it.
PathCode ParseLine(std::string_view line, double values[6])
{
    int numbers = 0;
    size_t pos = 0;
    for (;;) {
        while (pos < line.size() && IsSeparator(line[pos]))
            ++pos;
        if (pos == line.size())
            return kNothing; // the line ends after its numbers
        size_t wordEnd = pos;
        while (wordEnd < line.size() && !IsSeparator(line[wordEnd]))
            ++wordEnd;
        const std::string_view word = line.substr(pos, wordEnd - pos);
        pos = wordEnd;

        // Read as a single-precision number from the start of the word, as
        // a "%f" scan would; a seventh number is taken as the operator, and
        // so is one beyond the single-precision range or no number at all.
        size_t consumed = 0;
        const double parsed = ParseDouble(word, &consumed);
        if (numbers < 6 && consumed > 0 && std::fabs(parsed) <= std::numeric_limits<float>::max()) {
            values[numbers++] = static_cast<float>(parsed) * File_EPS::kMillimetresPerPoint;
            continue;
        }
        if (numbers == 0)
            return kNothing;
        struct Operator {
            const char* name;
            int count;
            PathCode code;
        };
        static constexpr Operator kOperators[] = {
            {"MOVETO", 2, kMoveTo}, {"M", 2, kMoveTo},  {"LINETO", 2, kLineTo},          {"L", 2, kLineTo},
            {"CURVETO", 6, kCurveTo}, {"C", 6, kCurveTo}, {"V", 4, kCurveFromCurrent}, {"Y", 4, kCurveToEnd},
        };
        for (const Operator& op : kOperators)
            if (EqualNoCase(word, op.name))
                return op.count == numbers ? op.code : kNothing;
        return kNothing;
    }
}

} // namespace

File_EPS::File_EPS(std::string path) : File_Plot_Data(std::move(path)) { defaultExtension_ = "ps"; }

// Searched in binary through the whole file, zero bytes included: the
// binary header of an EPS file with a preview holds zero bytes before its
// PostScript part.
bool File_EPS::CheckFormat(bool& recognised)
{
    static constexpr std::string_view kMark = "%%BOUNDINGBOX:";
    recognised = false;
    if (!OpenReadBinary())
        return false;
    std::vector<char> buffer(1 << 16);
    size_t matched = 0;
    while (!recognised) {
        const size_t count = FileBase::Read(buffer.data(), buffer.size());
        if (count == 0)
            break;
        for (size_t i = 0; i < count && !recognised; ++i) {
            char c = buffer[i];
            if (c >= 'a' && c <= 'z')
                c = static_cast<char>(c - 'a' + 'A');
            // After a mismatch only a '%' can restart the match: as the
            // third of "%%%" it keeps two, else it is the first.
            if (c == kMark[matched])
                ++matched;
            else if (c == '%')
                matched = matched == 2 ? 2 : 1;
            else
                matched = 0;
            recognised = matched == kMark.size();
        }
    }
    Close();
    return recognised;
}

std::int32_t File_EPS::Read(IProgressObserver* observer, Plot_Data* data, bool)
{
    Point3D current;
    ResetStop();
    if (!OpenReadText())
        return kGeometryReadCannotOpen;
    data_ = data;
    const int firstNew = data->GetShapeCount();
    ProgressReporter progress(observer);
    progress.Observer().Begin(kProgressLoadGeometry, false);
    progress.Observer().SetMessage(kMessageReadGeometry, GetFilePath(), {});

    TextLineReader lines(*this, kMaxLine);
    std::string text;
    bool reading = false;
    while (lines.Next(text)) {
        const std::string_view line = Trim(text);
        if (line == "%%EOF")
            break;
        if (SwitchesOn(line)) {
            reading = true;
            continue;
        }
        if (SwitchesOff(line)) {
            reading = false;
            continue;
        }
        if (!reading)
            continue;
        double v[6];
        switch (ParseLine(line, v)) {
        case kMoveTo: current = Point3D(v[0], v[1], 0.0); break;
        case kLineTo: {
            const Point3D to(v[0], v[1], 0.0);
            data->AddShape(std::make_unique<Line>(current, to));
            current = to;
            break;
        }
        case kCurveTo: {
            const Point3D to(v[4], v[5], 0.0);
            data->AddShape(std::make_unique<BezierCurve>(current, Point3D(v[0], v[1], 0.0), Point3D(v[2], v[3], 0.0), to));
            current = to;
            break;
        }
        case kCurveFromCurrent: {
            const Point3D to(v[2], v[3], 0.0);
            data->AddShape(std::make_unique<BezierCurve>(current, current, Point3D(v[0], v[1], 0.0), to));
            current = to;
            break;
        }
        case kCurveToEnd: {
            const Point3D to(v[2], v[3], 0.0);
            data->AddShape(std::make_unique<BezierCurve>(current, Point3D(v[0], v[1], 0.0), to, to));
            current = to;
            break;
        }
        case kNothing: break;
        }
    }
    Close();
    const std::int32_t result = ChainShapes(observer, *data, firstNew);
    progress.Observer().End();
    return result;
}

} // namespace kx
