#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "geometry/BoundingBox.h"
#include "model/Operation.h"

namespace kx {

// Results of loading the picture of a bitmap operation.
enum BitmapLoadResult : int {
    BitmapLoaded = 0,
    BitmapNoFile = 1,
    BitmapNotFound = 2,
    BitmapCannotOpen = 3,
    BitmapInvalidFormat = 5,
    BitmapEmptyFile = 6,
    BitmapTypeNotSupported = 7,
    BitmapOutOfMemory = 12,
};

// Pixels next to each other in a picture row with the same grey byte, as one
// flat rectangle in the part's frame.
struct ReliefRun {
    double x0, x1, y0, y1, z;
};

// A grey-scale picture milled as a relief: every pixel a flat-topped column
// between the black and the white Z level. Everything but the source of the
// heights is the 3D operation's.
class OperationBitmap : public Operation {
public:
    static constexpr int kNoPicture = 32;
    static constexpr int kCylinderNotPositive = 35;
    static constexpr int kReliefNotWrappable = 37;

    OperationBitmap(const char* name, Part* part, Cutter* cutter);
    ~OperationBitmap() override;

    // ProjectItem
    std::string GetValidationMessage(int code) const override;
    // Operation_Base
    void CopyFrom(const Operation_Base& other) override;
    int Validate() override;
    bool HasInput() const override { return IsBitmapLoaded(); }
    // Operation
    double GetAmbientLevel() const override;
    void GetPartZRange(double* bottom, double* top) const override;
    bool SetSegment(int method, const FreeformSegment* record, bool force) override;

    // --- the picture
    int LoadBitmap(const std::string& path);
    // Loads the named picture (a dialog asks for one when the name is empty,
    // in the user interface), shows a load failure and validates.
    bool BrowseBitmapFile(const std::string& path);
    int ReloadBitmap();
    // Why the picture at path could not be loaded, naming the file; empty
    // for a load that did not fail.
    static std::string LoadErrorText(int code, const std::string& path);
    static std::string LoadErrorCaption();
    static void ShowLoadError(int code, const std::string& path);
    bool IsBitmapLoaded() const { return !greyData.empty(); }
    int GetBitmapWidth() const { return width; }
    int GetBitmapHeight() const { return height; }
    const std::string& GetBitmapFileName() const { return bitmapFileName; }
    int GetLastLoadResult() const { return lastLoadResult; }
    int GetFileResolution() const { return fileResolution; }
    // Grey 0..1 of a pixel; false without a picture or outside it.
    bool GetGreyValue(int x, int y, double* grey) const;
    const std::uint8_t* GetGreyRow(int y) const { return greyData.data() + std::size_t(y) * std::size_t(width); }

    // --- parameters
    int GetBitmapDimensionsType() const { return bitmapDimensionsType; }
    bool GetKeepAspectRatio() const { return keepAspectRatio; }
    int GetXPrecisionFactor() const { return xPrecisionFactor; }
    int GetYPrecisionFactor() const { return yPrecisionFactor; }
    double GetXBitmapSize() const { return xBitmapSize; }
    double GetYBitmapSize() const { return yBitmapSize; }
    int GetBitmapDPI() const { return bitmapDPI; }
    double GetXTranslation() const { return xTranslation; }
    double GetYTranslation() const { return yTranslation; }
    double GetZLevelWhite() const { return zLevelWhite; }
    double GetZLevelBlack() const { return zLevelBlack; }
    bool GetRelativeToPart() const { return relativeToPart; }
    double GetProjectionPrecision() const { return projectionPrecision; }
    int GetBitmapAmbientlevelMethod() const { return bitmapAmbientlevelMethod; }
    double GetBitmapAmbientlevel() const { return bitmapAmbientlevel; }
    double GetPixelWidth() const { return width > 0 ? xBitmapSize / width : 0.0; }
    double GetPixelHeight() const { return height > 0 ? yBitmapSize / height : 0.0; }
    const BoundingBox& GetBitmapBox() const { return bitmapBox; }

    void SetBitmapDimensionsType(int type);
    void SetPrecisionFactors(int x, int y);
    void SetBitmapSize(double x, double y);
    void SetBitmapDPI(int dpi);
    void SetTranslation(double x, double y);
    void SetZLevels(double white, double black);
    void SetProjectionPrecision(double precision);
    void SetRelativeToPart(bool relative);
    void SetKeepAspectRatio(bool keep);
    void SetBitmapAmbientLevel(int method, double level);
    void SetBitmapFileName(const std::string& path) { bitmapFileName = path; }

    void UpdateBitmapSize();
    // Unless the relief sits on the mesh, the segment's Z range becomes the
    // range of the two Z levels; null means the operation's own segment.
    void ApplyZLevelsToSegment(SegmentBox* box = nullptr);
    void ResetSegment();
    double GetCylinderRadius() const;

    // --- the relief as triangles
    // The height of a grey byte, in the part's frame.
    double GreyToZ(std::uint8_t grey) const;
    std::int64_t GetFacetCount() const;
    // The triangle index of the relief (two per pixel, the first row of the
    // picture at the largest Y) in grid coordinates. A first triangle merges
    // the following pixels of its row with the same grey byte; merged tells
    // how many following indices it stands for (the pixels' both triangles)
    // and the second triangle of the pixel closes the merged rectangle. The
    // run state makes a fetch depend on the one before: fetch in order.
    bool GetFacet(std::int64_t index, Facet& facet, int& merged, bool keepFrame = false);
    // Prepares the calculation's snapshots of the facet fetch.
    void PrepareFacets();
    // The height of a grey byte as the facet fetch gives it (after
    // PrepareFacets).
    double FacetZ(std::uint8_t grey) const { return facetZBlack + grey * facetZScale; }
    // The runs of pixels that meet the convex quadrilateral (corners in
    // order, in the part's frame), each run cut to the pixels of its row
    // that meet it (after PrepareFacets).
    void CollectRuns(const Point2D* quad, std::vector<ReliefRun>& runs) const;
    // The relief wrapped round the rotation axis, as the triangles of a
    // closed solid in the part's frame: a row at Y (from the picture's Y
    // translation) stands at the angle Y / r about X, r the cylinder radius,
    // a turn by the angle carrying +Z toward +Y; a pixel's height is its
    // distance from the axis. Every run of equal grey along a row is a patch
    // of its cylinder, cut into chords that lie less than chordError inside
    // it, closed by walls where the distance changes and, at the picture's
    // edges, down to the axis. Throws std::bad_alloc.
    void WrapRelief(double chordError, std::vector<Facet>& facets) const;
    // The number of triangles WrapRelief makes, counted from the runs of
    // equal grey along the rows without making any; saturates at the
    // largest int64.
    std::int64_t CountWrappedFacets(double chordError) const;

private:
    void InvalidateAndResize(bool resize);
    void DropPicture();
    // The chords each band of the wrapped relief is cut into; 0 when the
    // relief has no cylinder or no pixels.
    double WrapChords(double chordError) const;
    int ResolutionForSize() const;

    std::vector<std::uint8_t> greyData;
    BoundingBox bitmapBox;
    std::string bitmapFileName = "<none>";
    int width = 0;
    int height = 0;
    int bitmapDimensionsType = 2;
    bool keepAspectRatio = true;
    int xPrecisionFactor = 1;
    int yPrecisionFactor = 1;
    double xBitmapSize = 0.0;
    double yBitmapSize = 0.0;
    double xTranslation = 0.0;
    double yTranslation = 0.0;
    double zLevelWhite = 5.0;
    double zLevelBlack = 0.0;
    bool relativeToPart = false;
    double projectionPrecision = 1.0;
    int bitmapAmbientlevelMethod = 0;
    double bitmapAmbientlevel = 0.0;
    int bitmapDPI = -1;
    int fileResolution = -1;
    int lastLoadResult = 0;

    // Snapshots of the facet fetch.
    double facetPixelWidth = 0.0;
    double facetPixelHeight = 0.0;
    double facetShiftX = 0.0;
    double facetShiftY = 0.0;
    double facetZBlack = 0.0;
    double facetZScale = 0.0;
    SegmentBox facetSegment;
    double runExtension = 0.0;
};

} // namespace kx
