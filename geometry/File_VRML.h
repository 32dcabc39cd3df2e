#pragma once

// VRML 1.0 and 2.0 files. File_VRML tells the versions apart by the first
// line and forwards to File_VRML01 or File_VRML02, which read the file into
// a transform tree (VRMLTransform) and add its triangles to the mesh, and
// write the mesh as one indexed face set. VRML lengths are metres.

#include "geometry/File_Geometry.h"
#include "geometry/VRML_Tokenizer.h"

#include <map>
#include <memory>
#include <unordered_set>
#include <vector>

namespace kx {

class ProgressReporter;
class VRMLCoordinates;
class VRMLFaceSet;
class VRMLTransform;
struct VRMLMatrix;

class File_VRML01 : public File_Geometry {
public:
    // The colour written when the caller gives none: R 120, G 180, B 230
    // as 0x00BBGGRR.
    static constexpr std::uint32_t kDefaultRenderedColor = 0xE6B478;
    // How deep nodes may be nested.
    static constexpr int kMaxNesting = 1000;

    File_VRML01(std::string path, const PartPlacement* part);

    // The file contains "#VRML V1.0" (this class) or "#VRML V2.0"
    // (File_VRML02) in any case.
    bool CheckFormat(bool& recognised) override;
    // The inches flag is not used: lengths are always metres.
    std::int32_t Write(IProgressObserver* observer, Geometry* mesh, bool inches, bool placed) override;
    std::int32_t Read(IProgressObserver* observer, Geometry* mesh, const TransformationMatrix* importTransformation,
                      bool inches) override;

    // The first info string (1.0) or title (2.0) that is an unquoted word;
    // empty otherwise.
    const std::string& GetInfoText() const { return infoText_; }
    // The diffuse colour of the written face set: the preferences' colour
    // of rendered geometry, as 0x00BBGGRR.
    void SetRenderedColor(std::uint32_t color) { renderedColor_ = color; }

protected:
    File_VRML01(std::string path, const PartPlacement* part, std::int32_t typeCode, const VRMLNodeTable& nodes);

    // The token list: only the tokens the node parser can use.
    std::int32_t CollectTokens(ProgressReporter& progress, int share);

    // Parsers over the token list. pos is in and out: each leaves it on the
    // last token it took, a body's parser on the "}" or "]" that ends it.
    virtual bool ParseNodes(VRMLTransform* node, std::int64_t& pos, std::int64_t last);
    // A node that brings geometry, of either version.
    bool ParseGeometryNode(VRMLTransform* node, std::int64_t& pos, std::int64_t last);
    bool ParseFaceSetFields(VRMLTransform* node, VRMLFaceSet* faceSet, std::int64_t& pos, std::int64_t last);

    // Shared steps of the parsers.
    bool IsVersion1() const { return nodeTable_ == &VRMLNodeTable::Version1(); }
    bool Fail(std::int32_t line, std::string reason);
    bool ParseBody(VRMLTransform* node, std::int64_t& pos, std::int64_t last);
    bool ParseGroupNode(VRMLTransform* parent, std::int64_t& pos, std::int64_t last);
    VRMLCoordinates* ParseCoordinates(VRMLTransform* node, std::int64_t& pos, std::int64_t last);
    bool ParseIndexList(VRMLFaceSet* faceSet, std::int64_t& pos, std::int64_t last);
    bool SkipList(std::int64_t& pos, std::int64_t last);
    // The number tokens from pos up to the first token of code end, so that
    // a list takes its room at once.
    std::size_t NumbersBefore(std::int64_t pos, std::int64_t last, std::int16_t end) const;
    bool SkipToCloseBrace(std::int64_t& pos, std::int64_t last);
    // A shape without triangles (Cone, Cylinder, Sphere): passed over, and
    // kept in the node so that each place it is drawn counts in the message
    // at the end of the read.
    bool SkipShape(VRMLTransform* node, std::int64_t& pos, std::int64_t last);
    // A Switch: every child is parsed (its DEF names stand) into a node of
    // its own, and only the chosen one is drawn.
    bool ParseSwitch(VRMLTransform* parent, std::int64_t& pos, std::int64_t last);
    // count numbers after the field at pos into values; false when they
    // are not there. A field given by IS is passed over with read false.
    bool ReadNumbers(std::int64_t& pos, std::int64_t last, int count, double* values, bool& read);
    // Three lengths in metres into target in millimetres.
    bool ReadLengths(std::int64_t& pos, std::int64_t last, double (&target)[3], bool& read);
    bool ReadAxisAngle(std::int64_t& pos, std::int64_t last, double (&target)[4], bool& read);
    void ReadInfoText(std::int64_t& pos, std::int64_t last);
    std::string_view DefNameBefore(std::int64_t pos) const;
    std::int16_t CodeAt(std::int64_t pos, std::int64_t last) const;
    std::string_view NameOf(std::int64_t pos) const;
    // The line of the token at pos, or of the nearest one.
    std::int32_t LineAt(std::int64_t pos) const;

    // Writing.
    std::int32_t WriteMesh(IProgressObserver* observer, Geometry* mesh, bool placed, bool version2);

    const VRMLNodeTable* nodeTable_;
    std::vector<VRMLITEM> tokens_;
    std::vector<std::string> texts_;  // of the tokens that have one
    VRMLNumbers numbers_;             // of the number list tokens
    std::string_view TextOf(const VRMLITEM& token) const { return texts_[token.text]; }
    std::string infoText_;
    std::unordered_set<std::string> defNames_;  // names a DEF gave so far
    std::uint32_t renderedColor_ = kDefaultRenderedColor;
    int depth_ = 0;
    std::map<std::int16_t, std::uint64_t> skippedShapes_;  // placements, by node type

private:
    // After a successful parse: the triangles of the tree into the mesh.
    bool BuildTree(VRMLTransform& root, ProgressReporter& progress);
    // Checks the face set's indices and counts its triangles.
    bool CheckFaceSet(VRMLFaceSet& faceSet);
    // The face set's triangles in its own mesh, for the references that
    // turn its normals with their matrices.
    static void BuildFaceSetMesh(VRMLFaceSet& faceSet);
    // Counts what the tree will add, each reference to a shared node
    // counted again, before anything is added: false, with the stop
    // reason, when the mesh would need more memory than is free. facets:
    // how many triangles will be added; the shapes left out go to
    // skippedShapes_.
    bool EnoughMemoryFor(VRMLTransform& root, std::uint64_t& facets);
    void AddReferencedFacets(VRMLTransform& root, Geometry& mesh, const VRMLMatrix& parent);
    void AddOwnedFacets(VRMLTransform& root, Geometry& mesh, const VRMLMatrix& parent);
};

class File_VRML02 : public File_VRML01 {
public:
    File_VRML02(std::string path, const PartPlacement* part);

    std::int32_t Write(IProgressObserver* observer, Geometry* mesh, bool inches, bool placed) override;

protected:
    bool ParseNodes(VRMLTransform* node, std::int64_t& pos, std::int64_t last) override;
};

// Tells VRML 1.0 from 2.0 by the first line and forwards to a reader of that
// version.
class File_VRML : public File_Geometry {
public:
    // Runs the version test; the type code becomes kTypeVRML1, kTypeVRML2,
    // kTypeNotRecognised or kTypeVRMLOtherVersion (no inner file for the
    // last two).
    static std::unique_ptr<File_VRML> Open(std::string path, const PartPlacement* part);

    bool CheckFormat(bool& recognised) override;
    std::int32_t Write(IProgressObserver* observer, Geometry* mesh, bool inches, bool placed) override;
    // Never in inches: VRML lengths are metres.
    std::int32_t Read(IProgressObserver* observer, Geometry* mesh, const TransformationMatrix* importTransformation,
                      bool inches) override;

    File_VRML01* Inner() const { return inner_.get(); }

private:
    File_VRML(std::string path, const PartPlacement* part);
    std::int32_t DetectVersion();

    std::unique_ptr<File_VRML01> inner_;
};

} // namespace kx
