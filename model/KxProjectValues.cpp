/*
 * Decides which part and operation an automation value id refers to. ValueGroupOf sorts the id
 * into a group by number ranges, and LookupValueTarget then demands only what that group needs:
 * nothing for a project value, a part for a part value, and a part with an operation of a fitting
 * kind for the rest.
 */
#include <algorithm>
#include <initializer_list>

#include "model/KxProject.h"
#include "model/Operation_Base.h"
#include "model/Part.h"
#include "model/ValueGroups.h"

namespace kx {

// Both ends of a range belong to it, so a single id is written as a pair such as {40, 40}.
bool IdInRanges(int id, std::initializer_list<IdRange> ranges)
{
    return std::any_of(ranges.begin(), ranges.end(), [id](const IdRange& r) { return id >= r.first && id <= r.last; });
}

// The ranges of the groups do not overlap, so the order of the tests does not matter; a new id
// must go into one group only. Neighbouring ids can differ: 40 and 42 need a 3D or bitmap
// operation, 41 takes any kind, and 18 is in no range and gives Unknown.
ValueGroup ValueGroupOf(int id)
{
    if (IdInRanges(id, {{5, 8},     {10, 17},   {24, 25},   {30, 33},   {40, 40},   {42, 42},   {45, 45},
                      {50, 50},   {56, 56},   {60, 61},   {65, 67},   {75, 76},   {81, 81},   {90, 90},
                      {95, 98},   {106, 113}, {121, 122}, {130, 131}, {272, 275}}))
        return ValueGroup::Operation3DOrBitmap;
    if (IdInRanges(id, {{35, 36}, {41, 41}, {51, 51}, {55, 55}, {70, 73}, {78, 78}, {120, 120}, {123, 123},
                      {250, 263}, {270, 271}, {276, 276}}))
        return ValueGroup::AnyOperation;
    if (IdInRanges(id, {{140, 141}, {143, 143}, {145, 147}, {150, 151}, {155, 155}, {160, 163}}))
        return ValueGroup::Operation2D;
    if (IdInRanges(id, {{200, 200}, {210, 214}, {220, 221}, {230, 231}, {240, 240}}))
        return ValueGroup::OperationBitmap;
    if (IdInRanges(id, {{1001, 1002}, {1005, 1008}, {1010, 1012}, {1015, 1017}, {1020, 1022}, {1025, 1025},
                      {1100, 1101}, {1115, 1122}, {1130, 1131}, {1136, 1138}, {1145, 1147}, {1150, 1152}}))
        return ValueGroup::Part;
    if (IdInRanges(id, {{2001, 2001}, {2005, 2006}, {2010, 2010}, {2020, 2021}, {2030, 2031}, {3001, 3002},
                      {3005, 3005}, {3010, 3010}, {3020, 3020}}))
        return ValueGroup::Project;
    return ValueGroup::Unknown;
}

bool KxProject::LookupValueTarget(int partIndex, int operationIndex, int valueId, Operation_Base** operation,
                                  Part** part, int* error) const
{
    Part* foundPart = GetPartAt(partIndex);
    // Called before the part is checked, so GetOperationAt has to cope with a null part.
    Operation_Base* foundOperation = GetOperationAt(foundPart, operationIndex);

    int code = 0;
    const ValueGroup group = ValueGroupOf(valueId);
    switch (group) {
    case ValueGroup::Unknown:
        code = 3;
        break;
    // Project values succeed whatever the indexes are, so the part and operation handed back may
    // be null. For part values the operation may be null.
    case ValueGroup::Project:
        break;
    case ValueGroup::Part:
        code = foundPart ? 0 : 1;
        break;
    default:
        // The checks run from part to operation to kind, so a bad part index is reported first.
        // For example, id 145 belongs to the 2D group and gives 8 on a bitmap operation.
        // AnyOperation has no kind test.
        if (!foundPart)
            code = 1;
        else if (!foundOperation)
            code = 2;
        else if ((group == ValueGroup::Operation3DOrBitmap && foundOperation->GetKind() == OperationKind_2D) ||
                 (group == ValueGroup::Operation2D && foundOperation->GetKind() != OperationKind_2D) ||
                 (group == ValueGroup::OperationBitmap && foundOperation->GetKind() != OperationKind_Bitmap))
            code = 8;
        break;
    }
    if (code != 0) {
        *error = code;
        return false;
    }
    *operation = foundOperation;
    *part = foundPart;
    *error = 0;
    return true;
}

} // namespace kx
