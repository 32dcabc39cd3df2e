/*
 * Numbers the message texts of the geometry file readers, so that code can refer to a text by id
 * instead of carrying its wording.
 */
#pragma once

// String ids of the geometry files' own texts (resources/kernel/strings/
// geometryfiles.txt).
namespace kx {

// Every value is written out, so inserting an entry does not shift the ones after it. The
// numbering has gaps at 2466 to 2469 and at 2474. The enumerators convert to unsigned without a
// cast.
enum GeometryFileStringId : unsigned {
    kStrGeoStopAtLine = 2440,
    kStrGeoStopAtByte = 2441,
    kStrGeoStopInFile = 2442,
    kStrStlBadFacetEnd = 2443,
    kStrStlCountBeyondSize = 2444,
    kStrStlShortRecord = 2445,
    kStrCoordinateNotFinite = 2446,
    kStrStlNotRecognised = 2447,
    kStrDxfFaceIndex = 2448,
    kStrDxfMeshSize = 2449,
    kStrDxfNoSeqend = 2450,
    kStrVrmlUnterminated = 2451,
    kStrVrmlExpected = 2452,
    kStrVrmlNotClosed = 2453,
    kStrVrmlSecondField = 2454,
    kStrVrmlMatrixAfterFields = 2455,
    kStrVrmlNoCoordinates = 2456,
    kStrVrmlBoxForm = 2457,
    kStrVrmlNumberExpected = 2458,
    kStrVrmlIndexRange = 2459,
    kStrVrmlNestingTooDeep = 2460,
    kStrVrmlUnknownCoordinates = 2461,
    kStrVrmlNumberNotFinite = 2462,
    kStrVrmlNodeOutOfPlace = 2463,
    kStrVrmlNotVersion1Or2 = 2464,
    kStrVrmlNeedsMoreMemory = 2465,
    kStrVrmlShapesSkipped = 2470,
    kStrDxfInsertsLeftOut = 2471,
    kStrDxfInsertsNotPlaced = 2472,
    kStrGeoFileNamed = 2473,
    kStrStlDataAfterCount = 2475,
    kStrStlNotANumber = 2476,
    kStrStlNormalNotFinite = 2477,
};

} // namespace kx
