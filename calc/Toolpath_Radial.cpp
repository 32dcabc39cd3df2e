/*
 * Walks each layer's rays one after another, cell by cell from one end to the other, turning at
 * each ray's end when passes meander. Setup must run before WalkPasses, since it decides whether
 * they do. For each cell the walk fills in the shared state about the next and previous cells,
 * derives the feed from the ray cut just before, and only then hands the cell to HandlePoint.
 * Between rays it may retract, and it comes down again at the first cell that SkipCheck does not
 * skip.
 */
#include "calc/Toolpath_Radial.h"

#include <algorithm>
#include <climits>

#include "calc/CalculationDriver.h"
#include "calc/InterZGrid.h"
#include "model/Operation.h"

namespace kx {

Toolpath_Radial::Toolpath_Radial(Operation* operation)
    : Toolpath3DRound_Base(operation)
{
}

Toolpath_Radial::~Toolpath_Radial() = default;

void Toolpath_Radial::Setup(InterZGrid* grid, double lowest, double top)
{
    Toolpath3DRound_Base::Setup(grid, lowest, top);
    meanderPasses = operation->GetDirection() == 0;
}

void Toolpath_Radial::WalkPasses(double progressStart, double progressEnd)
{
    CalculateRays(progressStart, progressEnd);
}

void Toolpath_Radial::CalculateRays(double progressStart, double progressEnd)
{
    // An empty range also has to leave here because lastRay = firstRay - 1 would make the divisor
    // of progressStep zero.
    if (lastRay < firstRay)
        return;
    const int direction = rayOrderFlag ? 1 : -1;
    const int orderFirst = rayOrderFlag ? firstRay : lastRay;
    // Inclusive, and pulled back by one ray for a full circle: rays 0 to 359 are walked 0 to 358
    // ascending, or 359 to 1 descending.
    int orderLast = rayOrderFlag ? lastRay : firstRay;
    // With the centre inside, the first and the last ray coincide: the full
    // circle is closed by the first ray alone.
    if (centreInside && orderLast != orderFirst)
        orderLast -= direction;
    const double progressStep = (progressEnd - progressStart) / (layerCount * (lastRay - firstRay + 1));
    progressPosition = progressStart;

    for (int layer = 0; layer < layerCount; ++layer) {
        BeginLayer(layer);
        // INT_MIN tells RadialFeedFactor that this layer has no previous cell yet.
        prevRow = INT_MIN;
        hasPrevious = false;
        bool retracted = false;
        for (int ray = orderFirst;; ray += direction) {
            const int column = ray - firstRay;
            const bool lastOfOrder = ray == orderLast;
            // Read anew for each ray, as meandering flips the flag after every one. Both ends are
            // walked, so a ray of one cell still gets its single step.
            const int from = passOrderFlag ? firstCell[ray] : lastCell[ray];
            const int to = passOrderFlag ? lastCell[ray] : firstCell[ray];
            const int stepDirection = passOrderFlag ? 1 : -1;
            for (int step = from;; step += stepDirection) {
                const int row = step - minFirstCell;
                const double z = Height(row, column);
                const bool firstStep = step == from;
                freshMaterial = fullWidthPasses || ray == orderFirst || (meanderPasses && firstStep) || !passStarted;
                if (retracted && !SkipCheck(row, column, 0.0, true)) {
                    AddRapidAtClearance(row, column);
                    retracted = false;
                }
                if (step != to) {
                    nextRow = row + stepDirection;
                    nextColumn = column;
                    hasNext = true;
                } else {
                    // The next ray starts where its walk will begin.
                    const int nextRay = lastOfOrder ? ray : ray + direction;
                    // The flag is flipped only after this ray, so the next ray's direction is
                    // worked out ahead: after an outward ray 4 when meandering, ray 5 starts at
                    // its lastCell. On the last ray nextRay stays the ray itself, which keeps the
                    // Height lookup below within range.
                    const bool nextOutwards = meanderPasses ? !passOrderFlag : passOrderFlag;
                    nextRow = (nextOutwards ? firstCell[nextRay] : lastCell[nextRay]) - minFirstCell;
                    nextColumn = nextRay - firstRay;
                    hasNext = !lastOfOrder;
                }
                nextZ = Height(nextRow, nextColumn);
                // Must come before prevRow is overwritten, as it compares this cell with the one
                // before.
                RadialFeedFactor(row, column, z, direction, ray, firstStep);
                HandlePoint(row, column, z);
                prevZ = z;
                prevRow = row;
                prevColumn = column;
                hasPrevious = true;
                if (step == to)
                    break;
            }
            if (!retracted) {
                // A meandering inward ray whose first cell is 1 gives 0 here and goes on to the
                // next ray without retracting.
                const int beyond = passOrderFlag ? lastCell[ray] + 1 : firstCell[ray] - 1;
                if ((!meanderPasses || (beyond != 0 && coverCorners)) && GetMovementCount() > 0) {
                    RetractTo(lastRow, lastColumn, false);
                    hasPrevious = false;
                    retracted = true;
                }
            }
            if (meanderPasses)
                passOrderFlag = !passOrderFlag;
            AdvanceProgress(progressStep);
            if (lastOfOrder)
                break;
        }
        if (GetMovementCount() > 0)
            RetractTo(lastRow, lastColumn, false);
    }
}

void Toolpath_Radial::RadialFeedFactor(int row, int column, double z, int rayDirection, int ray, bool firstStep)
{
    if (z >= clearanceHeight || !startFeedReduced) {
        currentFeed = 1.0f;
        return;
    }
    // The neighbouring ray already cut, where it reaches the cell's step.
    auto neighbourAt = [&](int atRow) {
        // The ray walked just before: for ray 10 that is 9 ascending and 11 descending.
        const int other = ray - rayDirection;
        if (other >= firstRay && other <= lastRay && RayReachesRow(other - firstRay, atRow)) {
            const int step = atRow + minFirstCell;
            if (other >= cellFirstRay[step] && other <= cellLastRay[step])
                return Height(atRow, other - firstRay);
        }
        // Without such a neighbour the cell's own ray stands in, so d equals z.
        return Height(atRow, column);
    };
    const double d = neighbourAt(row);
    double e = d;
    double f = z;
    // On a ray's first step prevRow still belongs to the ray before, so the previous depths stay
    // equal to the current ones.
    if (!firstStep && prevRow != INT_MIN) {
        e = neighbourAt(prevRow);
        f = RayReachesRow(column, prevRow) ? Height(prevRow, column) : z;
    }
    currentFeed = FeedForDepths(z, f, d, e, freshMaterial);
}

} // namespace kx
