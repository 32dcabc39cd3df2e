/*
 * Reads VRML 1.0 and 2.0 files into a triangle mesh in millimetres. File_VRML detects the version
 * and forwards to File_VRML01 or to File_VRML02, which differs in its node table and ParseNodes. A
 * read runs in a fixed order: CollectTokens filters the text into tokens, ParseNodes turns them
 * into a tree of nodes and geometry records, BuildTree checks the records and computes matrices,
 * EnoughMemoryFor sizes the result, and two passes add the triangles. The parsing methods share
 * the token list and a position, which they leave on the last token used. Failures are recorded
 * with SetStop and passed up as false.
 */
#include "geometry/File_VRML.h"

#include "common/Texts.h"
#include "geometry/Geometry.h"
#include "geometry/GeometryStrings.h"
#include "geometry/GeometryTextReader.h"
#include "geometry/TransformationMatrix.h"
#include "geometry/VRMLTransform.h"
#include "common/ProgressObserver.h"
#include "platform/MemoryStatus.h"

#include <algorithm>
#include <cmath>
#include <bit>
#include <cstring>
#include <iterator>
#include <stdexcept>
#include <unordered_map>

namespace kx {

namespace {

// VRML lengths are metres and the mesh holds millimetres. Lengths and translations are multiplied
// by this; scale factors, axes and angles are not.
constexpr double kMillimetresPerMetre = 1000.0;

// Counts the levels of ParseNodes that are open. The destructor takes the level back on every way
// out, so the early returns of the parser cannot leave the count too high.
class DepthGuard {
public:
    explicit DepthGuard(int& depth) : depth_(depth) { ++depth_; }
    ~DepthGuard() { --depth_; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;

private:
    // Refers to the reader's own counter, so nested guards add up in one place.
    int& depth_;
};

// Copies element for element, so both matrix types must have the same layout: translation in row
// 3, as the matrix field in ParseNodes fills it.
VRMLMatrix FromTransformationMatrix(const TransformationMatrix& t)
{
    VRMLMatrix m;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            m.m[i][j] = t.Get(i, j);
    return m;
}

// The way back, with the same layout; all sixteen elements of t are overwritten.
void ToTransformationMatrix(const VRMLMatrix& m, TransformationMatrix& t)
{
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            t.Set(i, j, m.m[i][j]);
}

// The twelve triangles of a box: corner signs of x, y, z, then the normal.
constexpr signed char kBoxTriangles[12][4][3] = {
    {{-1, -1, -1}, {-1, 1, -1}, {1, 1, -1}, {0, 0, -1}},  {{-1, -1, -1}, {1, 1, -1}, {1, -1, -1}, {0, 0, -1}},
    {{-1, -1, 1}, {1, 1, 1}, {-1, 1, 1}, {0, 0, 1}},      {{-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {0, 0, 1}},
    {{-1, -1, -1}, {1, -1, -1}, {1, -1, 1}, {0, -1, 0}},  {{-1, -1, -1}, {1, -1, 1}, {-1, -1, 1}, {0, -1, 0}},
    {{-1, 1, -1}, {1, 1, 1}, {1, 1, -1}, {0, 1, 0}},      {{-1, 1, -1}, {-1, 1, 1}, {1, 1, 1}, {0, 1, 0}},
    {{-1, -1, -1}, {-1, -1, 1}, {-1, 1, 1}, {-1, 0, 0}},  {{-1, -1, -1}, {-1, 1, 1}, {-1, 1, -1}, {-1, 0, 0}},
    {{1, -1, -1}, {1, 1, 1}, {1, -1, 1}, {1, 0, 0}},      {{1, -1, -1}, {1, 1, -1}, {1, 1, 1}, {1, 0, 0}},
};

// Appends twelve triangles to the box's own mesh, centred on the origin. BuildTree calls it once
// for each owned box; a second call would append the same twelve again.
void BuildBox(VRMLBox& box)
{
    // Half edges in millimetres, which the corner signs then multiply: a sizeX of 0.02 gives 10,
    // so the box runs from -10 to 10 in x.
    const double h[3] = {kMillimetresPerMetre * box.sizeX / 2.0, kMillimetresPerMetre * box.sizeY / 2.0,
                         kMillimetresPerMetre * box.sizeZ / 2.0};
    for (const auto& t : kBoxTriangles)
        box.AddFacetByCoordinates(t[0][0] * h[0], t[0][1] * h[1], t[0][2] * h[2], t[1][0] * h[0], t[1][1] * h[1],
                                  t[1][2] * h[2], t[2][0] * h[0], t[2][1] * h[1], t[2][2] * h[2], t[3][0], t[3][1],
                                  t[3][2], true);
}

// Every node defined in the tree (each reached once, through its owned
// entry), root first.
VRMLITEM DroppedNode(std::int32_t line)
{
    // Makes the token that takes the place of a node whose own tokens were thrown away.
    // ParseSwitch still counts it as a child: with a dropped node, then a Cube, and whichChild 1,
    // it is the Cube that is drawn.
    VRMLITEM item;
    item.code = kVrmlDroppedNode;
    item.line = line;
    return item;
}

// Lists the nodes breadth first by walking a list that grows during the walk. Links made by USE
// are not followed, which is why a node that is used several times still appears once.
std::vector<VRMLTransform*> OwnedNodes(VRMLTransform& root)
{
    std::vector<VRMLTransform*> nodes{&root};
    for (std::size_t i = 0; i < nodes.size(); ++i)
        for (const VRMLTRANSFORM& child : nodes[i]->children)
            if (child.owned)
                nodes.push_back(child.node);
    return nodes;
}

} // namespace

// ------------------------------------------------------------- File_VRML01

File_VRML01::File_VRML01(std::string path, const PartPlacement* part)
    : File_VRML01(std::move(path), part, kTypeVRML1, VRMLNodeTable::Version1())
{
}

// Only the address of the node table is kept, so the table must outlive the reader. The type code
// set here also decides which signature CheckFormat looks for.
File_VRML01::File_VRML01(std::string path, const PartPlacement* part, std::int32_t typeCode,
                         const VRMLNodeTable& nodes)
    : File_Geometry(std::move(path), part), nodeTable_(&nodes)
{
    typeCode_ = typeCode;
    defaultExtension_ = "wrl";
}

// The result and recognised agree here, unlike in File_VRML::CheckFormat, where another VRML
// version returns true with recognised false.
bool File_VRML01::CheckFormat(bool& recognised)
{
    recognised = Contains(typeCode_ == kTypeVRML2 ? "#VRML V2.0" : "#VRML V1.0", true);
    return recognised;
}

// Returns false so that a parsing method can record the message and leave in one statement. The
// callers above it pass the false on without touching the message.
bool File_VRML01::Fail(std::int32_t line, std::string reason)
{
    SetStop(line, 0, std::move(reason));
    return false;
}

// Gives -1 outside 0..last, so callers can look ahead without a bounds test of their own. The
// limit may lie before the end of the token list: for the child of a Switch it is the child's last
// token.
std::int16_t File_VRML01::CodeAt(std::int64_t pos, std::int64_t last) const
{
    return pos >= 0 && pos <= last ? tokens_[static_cast<std::size_t>(pos)].code : std::int16_t{-1};
}

// Used for messages. There is no range check, so pos must be the place of a real token; a token
// without text of its own is named by its keyword.
std::string_view File_VRML01::NameOf(std::int64_t pos) const
{
    const VRMLITEM& token = tokens_[static_cast<std::size_t>(pos)];
    return token.HasText() ? TextOf(token) : VRMLKeywordText(token.code);
}

// Clamps the position, because a parser may stand one past the last token when it has to report a
// line. With no tokens the line is 0.
std::int32_t File_VRML01::LineAt(std::int64_t pos) const
{
    if (tokens_.empty())
        return 0;
    const std::int64_t last = static_cast<std::int64_t>(tokens_.size()) - 1;
    return tokens_[static_cast<std::size_t>(std::clamp<std::int64_t>(pos, 0, last))].line;
}

// CollectTokens folds "DEF name" into a single token that carries the name and stands directly
// before the node type, so one step back is enough. The result is empty for a node without a name.
std::string_view File_VRML01::DefNameBefore(std::int64_t pos) const
{
    if (pos > 0 && tokens_[static_cast<std::size_t>(pos - 1)].code == kVrmlDEF)
        return TextOf(tokens_[static_cast<std::size_t>(pos - 1)]);
    return {};
}

// ------------------------------------------------------- collecting tokens

std::int32_t File_VRML01::CollectTokens(ProgressReporter& progress, int share)
{
    // One pass over the stream: a token is either released into tokens_ or discarded, and c is the
    // number of the next one to look at. Whatever is dropped here never reaches ParseNodes, so
    // what must still count as a child leaves a DroppedNode behind.
    tokens_.clear();
    texts_.clear();
    defNames_.clear();
    // Room for the numbers of a file written as the writers write them, so
    // that the list seldom moves; the rest of the tokens are few.
    numbers_ = VRMLNumbers();
    // A file of 8,000,000 bytes gets room for 1,000,016 numbers. The 16 gives tiny files some room
    // too.
    numbers_.Reserve(static_cast<std::size_t>(fileSize_ / 8) + 16, static_cast<std::size_t>(fileSize_ / 16) + 16);
    // Far fewer tokens than bytes are expected, as a run of numbers can be one number list token:
    // 256,000 bytes reserve 1,016 tokens.
    tokens_.reserve(static_cast<std::size_t>(fileSize_ / 256) + 16);
    GeometryTextReader reader(*this);
    VRMLTokenStream stream(reader, texts_, numbers_);
    // Stretches the file size so that its end is reported as share percent. With a share of 50 a
    // file of 1,000 bytes counts as 2,000, and position 1,000 is 50 percent.
    const double scaledSize = static_cast<double>(fileSize_) * 100.0 / share;

    // The line is that of the token that opened the block, not the end of the file where the
    // tokens ran out.
    const auto unterminated = [&](std::int32_t line) {
        defNames_.clear();
        SetStop(line, 0, FormatText(LoadStr(kStrVrmlUnterminated), {line}));
        return kGeometryReadMalformed;
    };
    // Drops tokens from c on up to the one that closes open (nesting
    // counted); false when the tokens end first.
    const auto skipBlock = [&stream](std::int64_t& c, std::int16_t open) {
        // Call with c on the opening token: depth is tested after each discard, so a start on
        // another token would stop after that one. It relies on the closing code being the opening
        // code plus one, for braces as for brackets.
        int depth = 0;
        for (;;) {
            const VRMLITEM* token = stream.Get(c);
            if (!token)
                return false;
            if (token->code == open)
                ++depth;
            else if (token->code == open + 1)
                --depth;
            stream.Discard(c++);
            if (depth == 0)
                return true;
        }
    };

    // The stream numbers its tokens from 1.
    std::int64_t c = 1;
    double nextReport = 0.0;
    while (VRMLITEM* token = stream.Get(c)) {
        // Code and line are copied because the token itself may be discarded before they are
        // needed for a message or a DroppedNode.
        const std::int16_t code = token->code;
        const std::int32_t line = token->line;
        if (code == kVrmlIdentifier) {
            const VRMLITEM* next = stream.Get(c + 1);
            if (next && (next->code == kVrmlOpenBracket || next->code == kVrmlOpenBrace)) {
                // An unknown field with its list, or a node of an unknown
                // type (a prototype's) with its block.
                const std::int16_t open = next->code;
                stream.Discard(c++);
                if (!skipBlock(c, open))
                    return unterminated(line);
                // Only a block in braces is a node and needs a token in its place. A bracketed
                // list belongs to a field and leaves nothing behind.
                if (open == kVrmlOpenBrace)
                    tokens_.push_back(DroppedNode(line));
            } else {
                // An identifier on its own is kept because ReadInfoText takes the token after the
                // text field when it has this code.
                tokens_.push_back(stream.Release(c++));
            }
        } else if (code == kVrmlDEF) {
            // "DEF Wheel Separator {" becomes a DEF token carrying "Wheel", then Separator and the
            // brace. If the node type is not in the table, both DEF and name go, and the next turn
            // of the loop deals with the node itself.
            stream.Discard(c);
            VRMLITEM* name = stream.Get(c + 1);
            const VRMLITEM* after = stream.Get(c + 2);
            if (name && name->code == kVrmlIdentifier && after && nodeTable_->Has(after->code)) {
                name->code = kVrmlDEF;
                // Only names of nodes that are kept get in here, so a USE of a node that was
                // dropped is recognised below and dropped as well.
                defNames_.emplace(TextOf(*name));
                tokens_.push_back(stream.Release(c + 1));
            } else {
                stream.Discard(c + 1);
            }
            c += 2;
        } else if (code == kVrmlROUTE) {
            // The statement is taken as four tokens: ROUTE, the source, TO and the target.
            for (int k = 0; k < 4; ++k)
                stream.Discard(c++);
        } else if (code == kVrmlUSE) {
            stream.Discard(c);
            VRMLITEM* name = stream.Get(c + 1);
            // A known name is folded with its USE into one token, like DEF. An unknown one leaves
            // a DroppedNode, so that the numbers of the children after it in a Switch do not
            // shift.
            if (name && name->code == kVrmlIdentifier && defNames_.count(std::string(TextOf(*name)))) {
                name->code = kVrmlUSE;
                tokens_.push_back(stream.Release(c + 1));
            } else if (name) {
                stream.Discard(c + 1);
                tokens_.push_back(DroppedNode(line));
            }
            c += 2;
        } else if (token->IsNodeType()) {
            if (nodeTable_->Has(code)) {
                tokens_.push_back(stream.Release(c++));
            } else {
                // A node this reader does not take: up to its "{", then the
                // block.
                for (;;) {
                    const VRMLITEM* skipped = stream.Get(c);
                    if (!skipped)
                        return unterminated(line);
                    // The brace is left in the stream, because skipBlock has to start on it.
                    if (skipped->code == kVrmlOpenBrace)
                        break;
                    stream.Discard(c++);
                }
                if (!skipBlock(c, kVrmlOpenBrace))
                    return unterminated(line);
                tokens_.push_back(DroppedNode(line));
            }
        } else {
            // Numbers, field names, strings, brackets and the remaining
            // keywords.
            tokens_.push_back(stream.Release(c++));
        }
        // Progress moves by whole percents: it is looked at only once the
        // file position may have reached the next one.
        const double position = static_cast<double>(reader.Position());
        if (position < nextReport)
            continue;
        // The position, less one byte, at which the next whole percent is reached. With scaledSize
        // 2,000 and position 130 the read is at 6.5 percent, so the next look comes at 7 * 2,000 /
        // 100 - 1 = 139.
        nextReport = (std::floor(position * 100.0 / scaledSize) + 1.0) * scaledSize / 100.0 - 1.0;
        if (!progress.ReportFraction(position, scaledSize)) {
            defNames_.clear();
            return kGeometryReadCancelled;
        }
    }
    // The names only serve to check USE during this pass; the tree has its own look-up by name.
    defNames_.clear();
    return kGeometryReadDone;
}

// ----------------------------------------------------------------- reading

std::int32_t File_VRML01::Read(IProgressObserver* observer, Geometry* mesh,
                               const TransformationMatrix* importTransformation, bool)
{
    // Clears what an earlier read with the same object left, so that an old message or list of
    // skipped shapes cannot show up in this result.
    ResetStop();
    infoText_.clear();
    skippedShapes_.clear();
    // Anything but zero is a failure to open and goes back to the caller as it is.
    if (const std::int32_t result = OpenForReading(kGeometryReadTooLarge))
        return result;
    ProgressReporter progress(observer);
    BeginReading(progress, GetFilePath());
    // The mesh may already hold triangles. Whether this file gave any is judged at the end by
    // comparing with this count.
    const std::int64_t facetsBefore = mesh->GetNumberOfFacets();

    std::int32_t result = CollectTokens(progress, 50);
    if (result != kGeometryReadDone) {
        tokens_.clear();
        // A cancelled read ends without Finish; a malformed one still completes the progress
        // display.
        if (result != kGeometryReadCancelled)
            progress.Finish();
        Close();
        return result;
    }

    importTransformation_ = importTransformation;
    progress.Observer().SetMessage(kMessageVrmlTree, GetFilePath(), {});
    // The root stands for the whole file and has no parent. It is local, so the tree and the
    // records it owns go away when the read ends.
    VRMLTransform root(nullptr);
    std::int64_t pos = 0;
    depth_ = 0;
    // ParseNodes is virtual, so this call picks the grammar of the version. With no tokens the
    // last position is -1, the loop does not run and the tree stays empty.
    const bool parsed = ParseNodes(&root, pos, static_cast<std::int64_t>(tokens_.size()) - 1);
    progress.Report(75);
    // The tree no longer needs the tokens, and the later messages about indices use the lines a
    // face set keeps itself. Freeing them before the mesh is built keeps the two from taking
    // memory at the same time.
    tokens_.clear();
    tokens_.shrink_to_fit();
    texts_.clear();
    numbers_ = VRMLNumbers();

    if (!parsed) {
        result = kGeometryReadNoData;
    } else {
        progress.Report(80);
        progress.Observer().SetMessage(kMessageVrmlGeometry, GetFilePath(), {});
        if (!BuildTree(root, progress)) {
            // EnoughMemoryFor needs the triangle counts and boxes that BuildTree makes, so it can
            // only run after it. The variable facets stays in scope for the Reserve in the last
            // branch.
            result = kGeometryReadNoData;
        } else if (std::uint64_t facets = 0; !EnoughMemoryFor(root, facets)) {
            result = kGeometryReadMalformed;
        } else {
            // Only an empty mesh is sized ahead.
            if (mesh->GetNumberOfFacets() == 0 && mesh->GetNumberOfPoints() == 0)
                mesh->Reserve(static_cast<std::int64_t>(facets));
            const VRMLMatrix parent = importTransformation_ ? FromTransformationMatrix(*importTransformation_)
                                                            : VRMLMatrix();
            try {
                // The two passes divide the drawn placements between them: this one takes those
                // reached through at least one reference, the next those reached by owned links
                // alone. Both start from the same parent matrix.
                AddReferencedFacets(root, *mesh, parent);
                progress.Report(95);
                AddOwnedFacets(root, *mesh, parent);
                progress.Report(99);
            } catch (const std::domain_error& e) {
                SetStop(0, 0, e.what());
                result = kGeometryReadMalformed;
            }
        }
        if (result == kGeometryReadDone && !skippedShapes_.empty()) {
            // The read stays a success; the user learns what was left out.
            std::string list;
            // The counts are of placements, not of nodes in the file: one Sphere that is drawn in
            // three places is listed with a 3.
            for (const auto& [code, count] : skippedShapes_) {
                if (!list.empty())
                    list += ", ";
                list += std::to_string(count) + " " + std::string(VRMLKeywordText(code));
            }
            SetStop(0, 0, FormatText(LoadStr(kStrVrmlShapesSkipped), {list}));
        }
    }

    progress.Finish();
    Close();
    if (result != kGeometryReadDone)
        return result;
    // A file with nothing but skipped shapes therefore ends as "no data", with the message about
    // the shapes still set.
    return mesh->GetNumberOfFacets() > facetsBefore ? kGeometryReadDone : kGeometryReadNoData;
}

// Prepares the tree in three steps whose order matters: shared records are copied, then the owned
// ones are checked or built, then the matrices are made. The copies have to come first because
// CheckFaceSet clears the bad values and line starts that a copy needs for its own check.
bool File_VRML01::BuildTree(VRMLTransform& root, ProgressReporter& progress)
{
    const std::vector<VRMLTransform*> nodes = OwnedNodes(root);

    // A face set or box that a USE shares gets a copy of its own.
    for (VRMLTransform* node : nodes) {
        for (VRMLGEOMETRY& entry : node->geometries) {
            // Entries that are not owned come from USE. Kinds other than face sets and boxes stay
            // shared.
            if (entry.owned)
                continue;
            if (entry.geometry->GetKind() == Geometry::kKindIndexedFaceSet) {
                const auto* source = static_cast<const VRMLFaceSet*>(entry.geometry);
                auto copy = std::make_unique<VRMLFaceSet>();
                // The copy takes the indices but shares the coordinate set by pointer. Triangles
                // are not copied, as they are counted or built for each record below.
                copy->coordinateSet = source->coordinateSet;
                copy->indices = source->indices;
                copy->badValues = source->badValues;
                copy->lineStarts = source->lineStarts;
                // The root keeps the copy, while the entry is marked as owned so that the loop
                // below treats it like a record of this node.
                entry = {root.AdoptRecord(std::move(copy)), true};
            } else if (entry.geometry->GetKind() == Geometry::kKindBox) {
                const auto* source = static_cast<const VRMLBox*>(entry.geometry);
                auto copy = std::make_unique<VRMLBox>();
                copy->sizeX = source->sizeX;
                copy->sizeY = source->sizeY;
                copy->sizeZ = source->sizeZ;
                entry = {root.AdoptRecord(std::move(copy)), true};
            }
        }
    }
    progress.Report(85);

    for (VRMLTransform* node : nodes) {
        for (VRMLGEOMETRY& entry : node->geometries) {
            if (!entry.owned)
                continue;
            if (entry.geometry->GetKind() == Geometry::kKindIndexedFaceSet) {
                // The message with its line has been set by CheckFaceSet; one bad index fails the
                // whole read.
                if (!CheckFaceSet(*static_cast<VRMLFaceSet*>(entry.geometry)))
                    return false;
            } else if (entry.geometry->GetKind() == Geometry::kKindBox) {
                BuildBox(*static_cast<VRMLBox*>(entry.geometry));
            }
        }
    }
    progress.Report(90);

    // Must be done before NodeMatrix is used by the two adding passes, which read the finished
    // matrix of each node.
    for (VRMLTransform* node : nodes)
        node->BuildMatrix();
    progress.Report(91);
    return true;
}

namespace {

// Calls triangle(first, a, b) for each triangle of the fans the face set's
// faces make: a face whose first two indices are not -1 becomes, for each
// further index l, the triangle (index before l, l, first index).
template <class Triangle>
void ForEachFanTriangle(const HugePageVector<std::int32_t>& index, Triangle&& triangle)
{
    // The callback gets positions in the index list, not point numbers. For 0 1 2 3 -1 it is
    // called with (0, 1, 2) and (0, 2, 3). A face of fewer than three indices gives no call, and
    // the last face may end with the list instead of a -1.
    std::size_t first = 0;
    while (first < index.size()) {
        std::size_t end = first;
        while (end < index.size() && index[end] != -1)
            ++end;
        for (std::size_t l = first + 2; l < end; ++l)
            triangle(first, l - 1, l);
        first = end + 1;
    }
}

} // namespace

// Checks the indices against the coordinate set and counts the triangles. This waits until the
// tree is complete because in 2.0 the indices may stand before the coordinates in the file.
bool File_VRML01::CheckFaceSet(VRMLFaceSet& faceSet)
{
    const VRMLCoordinates* coordinates = faceSet.coordinateSet;
    faceSet.triangles = 0;
    // Without coordinates the face set is valid but empty. The zero count is what keeps the later
    // functions from following the null pointer.
    if (!coordinates)
        return true;
    const std::int64_t points = coordinates->PointCount();
    // Every index of a face that makes triangles must name a point of the
    // set.
    const auto& index = faceSet.indices;
    // The n-th kBadIndex in the list has its value as written in badValues[n], so this must count
    // bad indices in faces that are let pass too.
    std::size_t bad = 0;  // bad indices passed
    std::size_t first = 0;
    while (first < index.size()) {
        std::size_t end = first;
        while (end < index.size() && index[end] != -1)
            ++end;
        for (std::size_t i = first; i < end; ++i) {
            // A usable index is below the point count: with 8 points 7 passes and 8 does not.
            if (index[i] != VRMLFaceSet::kBadIndex && index[i] < points)
                continue;
            // A face of a single index is let pass, good or bad. From two indices on the face is
            // checked, although only three make a triangle.
            if (end - first < 2) {
                bad += index[i] == VRMLFaceSet::kBadIndex;
                continue;
            }
            // A bad index no longer has its number in the list, so the message takes it from
            // badValues.
            const double value = index[i] == VRMLFaceSet::kBadIndex ? faceSet.badValues[bad] : index[i];
            // A number past the integer range is named as it was written;
            // casting it would be undefined.
            const bool integral = std::fabs(value) < 9.0e18 && value == std::trunc(value);
            const std::string message =
                integral ? FormatText(LoadStr(kStrVrmlIndexRange), {static_cast<long long>(value), static_cast<long long>(points)})
                         : FormatText(LoadStr(kStrVrmlIndexRange), {value, static_cast<long long>(points)});
            return Fail(faceSet.LineOf(i), message);
        }
        // A fan of n corners has n - 2 triangles, so five indices add 3. ForEachFanTriangle makes
        // the same number of calls, which the memory estimate relies on.
        if (end - first >= 3)
            faceSet.triangles += static_cast<std::int64_t>(end - first - 2);
        first = end + 1;
    }
    // Both only serve the messages above. LineOf has nothing to work from after this, so later
    // steps cannot name a line.
    faceSet.badValues.clear();
    faceSet.lineStarts.clear();
    faceSet.lineStarts.shrink_to_fit();
    return true;
}

void File_VRML01::BuildFaceSetMesh(VRMLFaceSet& faceSet)
{
    // Builds the face set's own triangles, before any placement, and only when a reference needs
    // them. A second reference finds them there and returns; a zero count also covers a missing
    // coordinate set.
    if (faceSet.GetNumberOfFacets() > 0 || faceSet.triangles == 0)
        return;
    const auto& coordinates = faceSet.coordinateSet->coordinates;
    const auto& index = faceSet.indices;
    const auto point = [&](std::size_t i) {
        // Three numbers per point: index 4 reads coordinates 12, 13 and 14.
        const std::size_t k = 3 * static_cast<std::size_t>(index[i]);
        return Point3D(kMillimetresPerMetre * coordinates[k], kMillimetresPerMetre * coordinates[k + 1],
                       kMillimetresPerMetre * coordinates[k + 2]);
    };
    ForEachFanTriangle(index, [&](std::size_t first, std::size_t a, std::size_t b) {
        // The fan's first corner comes last. That is only a rotation of the corners, so the
        // direction of the triangle is kept, and AddFaceSetFacets uses the same order.
        faceSet.AddFacetByPoints(point(a), point(b), point(first), 0.0, 0.0, 0.0, true);
    });
}

namespace {

// Adds a record's triangles to the mesh through the matrix; normal says how
// the normal is found.
enum class NormalFrom { Matrix, Vertices };

// Works on the triangles a record already holds, so boxes and face sets must have been built
// before. The facet is a copy; the record stays unplaced and can be added again with another
// matrix.
void AddRecordFacets(const Geometry& record, const VRMLMatrix& m, NormalFrom normalFrom, Geometry& mesh)
{
    const std::int64_t count = record.GetNumberOfFacets();
    if (count == 0)
        return;
    TransformationMatrix matrix;
    ToTransformationMatrix(m, matrix);
    Facet facet;
    for (std::int64_t i = 0; i < count; ++i) {
        record.GetFacet(i, facet);
        for (Point3D& v : facet.vertex)
            matrix.Transform(v);
        if (normalFrom == NormalFrom::Matrix)
            matrix.TransformNormal(facet.normal.x, facet.normal.y, facet.normal.z);
        else
            facet.ComputeNormal(true);
        // Finite input can still overflow when it is scaled and placed, hence the test after the
        // matrix. The exception is caught in Read.
        if (!facet.HasFiniteVertices())
            throw std::domain_error(FormatText(LoadStr(kStrCoordinateNotFinite), {"inf"}));
        mesh.AddFacet(facet, true);
    }
}

// Equal points of a coordinate set (after the matrix) under one number, the
// index of the first of them: open addressing over the coordinates' bits.
std::vector<std::int32_t> EqualPointClasses(const std::vector<Point3D>& points)
{
    // For the points A, B, A the result is 0, 1, 0. Points are entered in order, so the number of
    // a class is the lowest index in it.
    std::vector<std::int32_t> classes(points.size());
    std::size_t size = 16;
    int shift = 4;
    // The table is a power of two of at least twice the points, so it is at most half full and the
    // probing below finds a free slot. 100 points give 256 slots and a shift of 8.
    while (size < 2 * points.size()) {
        size *= 2;
        ++shift;
    }
    std::vector<std::int32_t> table(size, -1);
    const auto bits = [](double v) {
        // The comparison below treats -0 and 0 as equal, so their bits must hash alike too, or
        // equal points could start at different slots and get two classes.
        v += 0.0;  // -0 and 0 are equal
        std::uint64_t b;
        std::memcpy(&b, &v, sizeof b);
        return b;
    };
    for (std::size_t i = 0; i < points.size(); ++i) {
        const Point3D& p = points[i];
        // Coordinates of whole millimetres leave the low bits empty: mix
        // every bit into the high ones, which choose the slot.
        std::uint64_t h = bits(p.x) ^ std::rotl(bits(p.y), 21) ^ std::rotl(bits(p.z), 42);
        h ^= h >> 33;
        h *= 0xFF51AFD7ED558CCDull;
        h ^= h >> 33;
        h *= 0xC4CEB9FE1A85EC53ull;
        h ^= h >> 33;
        // Takes the top shift bits, which is a number below the table size: with a shift of 8 it
        // is 0 to 255.
        std::size_t slot = static_cast<std::size_t>(h >> (64 - shift));
        for (;;) {
            const std::int32_t other = table[slot];
            if (other < 0) {
                table[slot] = static_cast<std::int32_t>(i);
                classes[i] = static_cast<std::int32_t>(i);
                break;
            }
            const Point3D& q = points[static_cast<std::size_t>(other)];
            // Compares the coordinates themselves, since different points can share a slot. A
            // point with a NaN equals nothing and gets a class of its own.
            if (q.x == p.x && q.y == p.y && q.z == p.z) {
                classes[i] = other;
                break;
            }
            // Goes on to the next slot and wraps at the end; the mask works because the size is a
            // power of two.
            slot = (slot + 1) & (size - 1);
        }
    }
    return classes;
}

// Adds the triangles of a face set straight from its indices, with the
// normal of the placed vertices. The mesh's merge rule (an equal vertex among
// the newest kMergeWindow ones is taken) is followed exactly, without its
// search: once the window holds only vertices of this face set, the newest
// vertex made for a point (or for an equal one) is the one the search would
// find, when it is still in the window.
void AddFaceSetFacets(const VRMLFaceSet& faceSet, const VRMLMatrix& m, Geometry& mesh)
{
    // Also covers a face set without coordinates, which the lines below could not handle.
    if (faceSet.triangles == 0)
        return;
    TransformationMatrix matrix;
    ToTransformationMatrix(m, matrix);
    const auto& coordinates = faceSet.coordinateSet->coordinates;
    // The matrix is applied once per point here, not once per corner of each triangle.
    std::vector<Point3D> points(coordinates.size() / 3);
    for (std::size_t i = 0; i < points.size(); ++i) {
        Point3D& p = points[i];
        p.Set(kMillimetresPerMetre * coordinates[3 * i], kMillimetresPerMetre * coordinates[3 * i + 1],
              kMillimetresPerMetre * coordinates[3 * i + 2]);
        matrix.Transform(p);
    }
    const std::vector<std::int32_t> classes = EqualPointClasses(points);
    // The last mesh vertex made for each class, kept under the number of the class; -1 until this
    // face set has made one.
    std::vector<std::int64_t> newest(points.size(), -1);
    const std::int64_t window = Geometry::kMergeWindow;
    // Mesh vertices below this number came from earlier records and are not known to newest.
    const std::int64_t start = mesh.GetNumberOfPoints();
    const auto& index = faceSet.indices;
    Facet facet;
    ForEachFanTriangle(index, [&](std::size_t first, std::size_t a, std::size_t b) {
        const std::size_t corner[3] = {static_cast<std::size_t>(index[a]), static_cast<std::size_t>(index[b]),
                                       static_cast<std::size_t>(index[first])};
        for (int k = 0; k < 3; ++k)
            facet.vertex[k] = points[corner[k]];
        facet.ComputeNormal(true);
        if (!facet.HasFiniteVertices())
            throw std::domain_error(FormatText(LoadStr(kStrCoordinateNotFinite), {"inf"}));
        const std::int64_t count = mesh.GetNumberOfPoints();
        // While the window still reaches vertices from before start, only the real search can find
        // them. If the window were 100 and start 40, the search would be used until the mesh has
        // 140 points.
        const bool searched = count - window < start;
        std::int64_t vertex[3];
        for (int k = 0; k < 3; ++k) {
            const Point3D& p = facet.vertex[k];
            if (searched) {
                vertex[k] = mesh.LookUpVertex(p.x, p.y, p.z, Geometry::kMergeWindow);
            } else {
                const std::int64_t made = newest[static_cast<std::size_t>(classes[corner[k]])];
                // A vertex that has left the window is not taken, as the search would not see it
                // either. The -1 of a class without a vertex fails the test too, because count -
                // window is at least start, hence not negative, here.
                vertex[k] = made >= count - window ? made : -1;
            }
        }
        // Vertices are added only after all three look-ups. Equal corners of one triangle
        // therefore do not find each other, and all three are judged against the same window.
        for (int k = 0; k < 3; ++k) {
            if (vertex[k] >= 0)
                continue;
            const Point3D& p = facet.vertex[k];
            mesh.AddVertex(p.x, p.y, p.z, true);
            // Relies on AddVertex having appended the vertex. Recording it in newest is needed in
            // the searching phase too, since the later triangles depend on it.
            vertex[k] = mesh.GetNumberOfPoints() - 1;
            newest[static_cast<std::size_t>(classes[corner[k]])] = vertex[k];
        }
        mesh.AddIndexedFacet(vertex[0], vertex[1], vertex[2], facet.normal.x, facet.normal.y, facet.normal.z);
    });
}

// The node's own matrix applies first, then that of its parents. Without a transformation of its
// own, the node passes the parent's matrix on unchanged.
VRMLMatrix NodeMatrix(const VRMLTransform& node, const VRMLMatrix& parent)
{
    return node.hasTransform ? VRMLMatrix::Product(node.matrix, parent) : parent;
}

// The shapes left out, in the order of the message.
constexpr std::int16_t kSkippedShapeTypes[] = {kVrmlCone, kVrmlCylinder, kVrmlSphere};
constexpr std::size_t kSkippedShapeKinds = std::size(kSkippedShapeTypes);

// Triangles and bytes of mesh a record adds each time it is added, and the
// shapes it leaves out.
struct MeshNeed {
    std::uint64_t facets = 0;
    std::uint64_t bytes = 0;
    // One counter for each entry of kSkippedShapeTypes, at the same index.
    std::uint64_t skipped[kSkippedShapeKinds] = {};
};

// Only meaningful after BuildTree, which counts the triangles of face sets and builds the boxes. A
// skipped shape costs no memory and only sets its counter to 1.
MeshNeed NeedOf(const Geometry& record)
{
    MeshNeed need;
    std::uint64_t points = 0;
    if (record.GetKind() == VRMLSkippedShape::kKind) {
        const std::int16_t type = static_cast<const VRMLSkippedShape&>(record).nodeType;
        for (std::size_t k = 0; k < kSkippedShapeKinds; ++k)
            need.skipped[k] = kSkippedShapeTypes[k] == type ? 1 : 0;
        return need;
    }
    if (record.GetKind() == Geometry::kKindIndexedFaceSet) {
        const auto& faceSet = static_cast<const VRMLFaceSet&>(record);
        need.facets = static_cast<std::uint64_t>(faceSet.triangles);
        points = faceSet.coordinateSet ? static_cast<std::uint64_t>(faceSet.coordinateSet->PointCount()) : 0;
    } else {
        need.facets = static_cast<std::uint64_t>(record.GetNumberOfFacets());
        points = static_cast<std::uint64_t>(record.GetNumberOfPoints());
    }
    // Triangles cannot use more than three points each, so a set of 1,000 points with 12 triangles
    // is counted with 36.
    points = std::min(points, 3 * need.facets);
    need.bytes = need.facets * sizeof(INDEXFACET) + points * sizeof(POINT3D);
    return need;
}

} // namespace

// Sums what the drawn tree will add to the mesh and compares it with the free physical memory. It
// also fills facets and skippedShapes_, both of them even when it returns false.
bool File_VRML01::EnoughMemoryFor(VRMLTransform& root, std::uint64_t& facets)
{
    // Sums stop growing far beyond any memory, so they cannot wrap.
    constexpr std::uint64_t kCeiling = std::uint64_t{1} << 62;
    const auto add = [](MeshNeed& sum, const MeshNeed& more) {
        // Neither sum exceeds the ceiling, so kCeiling - a cannot wrap and the test is made before
        // adding.
        const auto grow = [](std::uint64_t& a, std::uint64_t b) { a = b > kCeiling - a ? kCeiling : a + b; };
        grow(sum.facets, more.facets);
        grow(sum.bytes, more.bytes);
        for (std::size_t k = 0; k < kSkippedShapeKinds; ++k)
            grow(sum.skipped[k], more.skipped[k]);
    };
    // What a whole subtree adds, each node counted once however often it is
    // referenced (the references multiply it); children a Switch does not
    // choose add nothing.
    std::unordered_map<const VRMLTransform*, MeshNeed> subtree;
    // A stack of nodes, each with the number of its next child, takes the place of recursion, as
    // the tree can be very deep. A node is summed when all its drawn children have been.
    std::vector<std::pair<VRMLTransform*, std::size_t>> pending{{&root, 0}};
    while (!pending.empty()) {
        // Both values are copied because the emplace_back below may move the stack's storage.
        VRMLTransform* node = pending.back().first;
        const std::size_t next = pending.back().second;
        // A node met again through another reference already has its sum. This keeps nested
        // references cheap: 40 levels that each use the one below twice stand for 2^40 placements
        // but only 40 sums.
        if (subtree.count(node)) {
            pending.pop_back();
        } else if (next < node->children.size()) {
            // The counter is moved on before the child is pushed, since back() is a different
            // entry afterwards.
            ++pending.back().second;
            if (node->children[next].drawn)
                pending.emplace_back(node->children[next].node, 0);
        } else {
            MeshNeed sum;
            for (const VRMLGEOMETRY& entry : node->geometries)
                add(sum, NeedOf(*entry.geometry));
            for (const VRMLTRANSFORM& child : node->children)
                if (child.drawn)
                    add(sum, subtree[child.node]);
            // Stored once and added by each parent link: a node of 10 triangles that is linked
            // three times adds 30.
            subtree[node] = sum;
            pending.pop_back();
        }
    }
    const MeshNeed total = subtree[&root];
    skippedShapes_.clear();
    for (std::size_t k = 0; k < kSkippedShapeKinds; ++k)
        if (total.skipped[k] > 0)
            skippedShapes_[kSkippedShapeTypes[k]] = total.skipped[k];
    facets = total.facets;
    const MemoryStatus memory = QueryMemoryStatus();
    // Only the memory of the finished mesh is weighed, and a need exactly equal to what is free
    // still passes.
    if (total.bytes <= memory.availablePhysical)
        return true;
    constexpr std::uint64_t kMegabyte = 1024 * 1024;
    // The need is rounded up and the free memory down, so the message cannot show a need smaller
    // than what is free: 1,048,577 bytes are shown as 2 megabytes.
    SetStop(0, 0,
            FormatText(LoadStr(kStrVrmlNeedsMoreMemory),
                       {static_cast<long long>(total.facets),
                        static_cast<long long>((total.bytes + kMegabyte - 1) / kMegabyte),
                        static_cast<long long>(memory.availablePhysical / kMegabyte)}));
    return false;
}

// Walks the whole drawn tree but adds records only at or below a link that is not owned. A node
// that is used in two places is visited once for each, with a matrix of its own each time.
void File_VRML01::AddReferencedFacets(VRMLTransform& root, Geometry& mesh, const VRMLMatrix& parent)
{
    // Depth first without recursion: chains of references may run far
    // deeper than the nesting of the file.
    struct Visit {
        VRMLTransform* node;
        // The product of the matrices above the node, without the node's own.
        VRMLMatrix parent;
        // Becomes true at the first reference on the way down and stays true below it, so owned
        // children of a used node are added as well.
        bool all;
    };
    std::vector<Visit> pending{{&root, parent, false}};
    while (!pending.empty()) {
        // Copied before it is popped, as the pushes below reuse the stack.
        const Visit visit = pending.back();
        pending.pop_back();
        const VRMLMatrix m = NodeMatrix(*visit.node, visit.parent);
        if (visit.all) {
            for (auto entry = visit.node->geometries.rbegin(); entry != visit.node->geometries.rend(); ++entry) {
                // A reference turns the record's own normals with the matrix.
                if (entry->geometry->GetKind() == Geometry::kKindIndexedFaceSet)
                    BuildFaceSetMesh(*static_cast<VRMLFaceSet*>(entry->geometry));
                AddRecordFacets(*entry->geometry, m, NormalFrom::Matrix, mesh);
            }
        }
        // The last child is visited first.
        for (const VRMLTRANSFORM& child : visit.node->children)
            if (child.drawn)
                pending.push_back({child.node, m, visit.all || !child.owned});
    }
}

// Follows owned links only, so a node is visited at most once. The placements through references
// are left to AddReferencedFacets, and a change to the condition in one of them needs the matching
// change in the other.
void File_VRML01::AddOwnedFacets(VRMLTransform& root, Geometry& mesh, const VRMLMatrix& parent)
{
    // Without recursion: transformations in a row nest as deep as the file
    // is long.
    struct Visit {
        VRMLTransform* node;
        VRMLMatrix parent;
    };
    std::vector<Visit> pending{{&root, parent}};
    while (!pending.empty()) {
        const Visit visit = pending.back();
        pending.pop_back();
        const VRMLMatrix m = NodeMatrix(*visit.node, visit.parent);
        for (auto entry = visit.node->geometries.rbegin(); entry != visit.node->geometries.rend(); ++entry) {
            // Face sets are added from their indices, without building a mesh of their own first.
            // Other records go through their triangles, with normals computed from the placed
            // vertices.
            if (entry->geometry->GetKind() == Geometry::kKindIndexedFaceSet)
                AddFaceSetFacets(*static_cast<const VRMLFaceSet*>(entry->geometry), m, mesh);
            else
                AddRecordFacets(*entry->geometry, m, NormalFrom::Vertices, mesh);
        }
        // The last owned child is visited first.
        for (const VRMLTRANSFORM& child : visit.node->children)
            if (child.owned && child.drawn)
                pending.push_back({child.node, m});
    }
}

// ---------------------------------------------------------- shared parsing

bool File_VRML01::ReadNumbers(std::int64_t& pos, std::int64_t last, int count, double* values, bool& read)
{
    // Expects pos on the field name and leaves it on the last number, because the callers' loops
    // step on from there: for a field of three numbers at 10 it ends at 13.
    const std::int64_t field = pos;
    const std::int32_t line = tokens_[static_cast<std::size_t>(field)].line;
    read = false;
    // "IS name" refers to a parameter of a prototype, so there is no value to take. Both tokens
    // are passed over and read stays false, which tells the caller to keep its default.
    if (CodeAt(field + 1, last) == kVrmlIS) {
        pos = field + 2;
        return true;
    }
    for (int k = 0; k < count; ++k) {
        const std::int64_t p = field + 1 + k;
        if (CodeAt(p, last) != kVrmlNumber)
            return Fail(line, FormatText(LoadStr(kStrVrmlNumberExpected), {count, NameOf(field)}));
        values[k] = tokens_[static_cast<std::size_t>(p)].number;
        // Stops infinite values here, before they can spread through the matrices.
        if (!std::isfinite(values[k]))
            return Fail(line, FormatText(LoadStr(kStrVrmlNumberNotFinite), {NameOf(field)}));
    }
    pos = field + count;
    read = true;
    return true;
}

// Goes through a local array, so the target keeps its default when the field has no value of its
// own.
bool File_VRML01::ReadLengths(std::int64_t& pos, std::int64_t last, double (&target)[3], bool& read)
{
    double values[3];
    if (!ReadNumbers(pos, last, 3, values, read))
        return false;
    if (read)
        for (int k = 0; k < 3; ++k)
            target[k] = values[k] * kMillimetresPerMetre;
    return true;
}

// Takes the three axis numbers and the angle as they stand; there is no unit to convert.
bool File_VRML01::ReadAxisAngle(std::int64_t& pos, std::int64_t last, double (&target)[4], bool& read)
{
    double values[4];
    if (!ReadNumbers(pos, last, 4, values, read))
        return false;
    if (read)
        std::copy(values, values + 4, target);
    return true;
}

void File_VRML01::ReadInfoText(std::int64_t& pos, std::int64_t last)
{
    // The first text in the file wins; later ones are only passed over.
    if (infoText_.empty() && CodeAt(pos + 1, last) == kVrmlIdentifier)
        infoText_ = TextOf(tokens_[static_cast<std::size_t>(pos + 1)]);
    // Stops on the closing brace without consuming it, since ParseBody checks for it after
    // ParseNodes returns.
    while (pos <= last && CodeAt(pos, last) != kVrmlCloseBrace)
        ++pos;
}

// Takes pos from the node's type to its closing brace. ParseNodes returns at a bracket or the end
// of the tokens as well, so the brace has to be checked here; the message names the line where the
// node began.
bool File_VRML01::ParseBody(VRMLTransform* node, std::int64_t& pos, std::int64_t last)
{
    const std::int64_t head = pos;
    const std::int32_t line = tokens_[static_cast<std::size_t>(head)].line;
    if (CodeAt(pos + 1, last) != kVrmlOpenBrace)
        return Fail(line, FormatText(LoadStr(kStrVrmlExpected), {"{", NameOf(head)}));
    pos += 2;
    if (!ParseNodes(node, pos, last))
        return false;
    if (CodeAt(pos, last) != kVrmlCloseBrace)
        return Fail(line, FormatText(LoadStr(kStrVrmlNotClosed), {NameOf(head)}));
    return true;
}

// Gives the group a node of its own, so that transformations inside it end with it and do not
// reach the nodes that follow.
bool File_VRML01::ParseGroupNode(VRMLTransform* parent, std::int64_t& pos, std::int64_t last)
{
    VRMLTransform* node = parent->AddChild();
    node->SetName(DefNameBefore(pos));
    return ParseBody(node, pos, last);
}

// Stores the numbers in metres, as written; they are converted when points are made. The node owns
// the record and the returned pointer only refers to it. Null means that a failure has been
// recorded.
VRMLCoordinates* File_VRML01::ParseCoordinates(VRMLTransform* node, std::int64_t& pos, std::int64_t last)
{
    const std::int64_t head = pos;
    const std::int32_t line = tokens_[static_cast<std::size_t>(head)].line;
    if (CodeAt(pos + 1, last) != kVrmlOpenBrace) {
        Fail(line, FormatText(LoadStr(kStrVrmlExpected), {"{", NameOf(head)}));
        return nullptr;
    }
    auto record = std::make_unique<VRMLCoordinates>();
    record->SetName(std::string(DefNameBefore(pos)));
    // Counts the numbers first, so that large sets are not moved while they grow.
    record->coordinates.reserve(NumbersBefore(pos + 2, last, kVrmlCloseBrace));
    std::int64_t p = pos + 2;
    const auto take = [&](double value, std::int32_t valueLine) {
        if (!std::isfinite(value))
            return Fail(valueLine, FormatText(LoadStr(kStrVrmlNumberNotFinite), {NameOf(head)}));
        record->coordinates.push_back(value);
        return true;
    };
    // Takes whatever numbers stand before the brace and passes over the field name and the
    // brackets around them.
    for (; p <= last && CodeAt(p, last) != kVrmlCloseBrace; ++p) {
        const VRMLITEM& token = tokens_[static_cast<std::size_t>(p)];
        if (token.code == kVrmlNumberList) {
            if (!numbers_.ForEach(token.list, take))
                return nullptr;
        } else if (token.code == kVrmlNumber && !take(token.number, token.line)) {
            return nullptr;
        }
    }
    if (p > last) {
        Fail(line, FormatText(LoadStr(kStrVrmlNotClosed), {NameOf(head)}));
        return nullptr;
    }
    pos = p;
    // The address is taken before the move, because record is empty after it.
    VRMLCoordinates* coordinates = record.get();
    node->AddGeometry(std::move(record));
    return coordinates;
}

// Appends to the indices already there, since a second face set in a 1.0 node adds to the first.
// Range is not checked here but in CheckFaceSet, when the coordinates are known.
bool File_VRML01::ParseIndexList(VRMLFaceSet* faceSet, std::int64_t& pos, std::int64_t last)
{
    const std::int64_t head = pos;
    const std::int32_t line = tokens_[static_cast<std::size_t>(head)].line;
    if (CodeAt(pos + 1, last) == kVrmlIS) {
        pos += 2;
        return true;
    }
    if (CodeAt(pos + 1, last) != kVrmlOpenBracket)
        return Fail(line, FormatText(LoadStr(kStrVrmlExpected), {"[", NameOf(head)}));
    // The one extra place is for the -1 that may have to be added at the end.
    faceSet->indices.reserve(faceSet->indices.size() + NumbersBefore(pos + 2, last, kVrmlCloseBracket) + 1);
    std::size_t lines = 1;
    for (std::int64_t p = pos + 2; p <= last && CodeAt(p, last) != kVrmlCloseBracket; ++p)
        if (CodeAt(p, last) == kVrmlNumberList)
            lines += numbers_.LineCount(tokens_[static_cast<std::size_t>(p)].list);
    faceSet->lineStarts.reserve(faceSet->lineStarts.size() + lines);
    std::int64_t p = pos + 2;
    const auto take = [&](double value, std::int32_t valueLine) {
        if (!std::isfinite(value))
            return Fail(valueLine, FormatText(LoadStr(kStrVrmlNumberNotFinite), {NameOf(head)}));
        // The line goes along with the index, so that CheckFaceSet can name it after the tokens
        // have been freed.
        faceSet->AddIndex(value, valueLine);
        return true;
    };
    for (; p <= last && CodeAt(p, last) != kVrmlCloseBracket; ++p) {
        const VRMLITEM& token = tokens_[static_cast<std::size_t>(p)];
        if (token.code == kVrmlNumberList) {
            if (!numbers_.ForEach(token.list, take))
                return false;
        } else if (token.code == kVrmlNumber && !take(token.number, token.line)) {
            return false;
        }
    }
    if (p > last)
        return Fail(line, FormatText(LoadStr(kStrVrmlExpected), {"]", NameOf(head)}));
    // Closes the last face when the file does not. Without it, a list 0 1 2 followed by the 3 4 5
    // of a second face set would become one face of six corners.
    if (faceSet->indices.empty() || faceSet->indices.back() != -1)
        faceSet->AddIndex(-1.0, tokens_[static_cast<std::size_t>(p)].line);
    pos = p;
    return true;
}

// Only used to reserve room. A number list token counts with its size, a single number as one.
std::size_t File_VRML01::NumbersBefore(std::int64_t pos, std::int64_t last, std::int16_t end) const
{
    std::size_t count = 0;
    for (; pos <= last && tokens_[static_cast<std::size_t>(pos)].code != end; ++pos) {
        const VRMLITEM& token = tokens_[static_cast<std::size_t>(pos)];
        count += token.code == kVrmlNumber                                  ? 1
                 : token.code == kVrmlNumberList ? numbers_.Size(token.list) : 0;
    }
    return count;
}

// Leaves pos on the bracket that matches the first one, or on the name after IS.
bool File_VRML01::SkipList(std::int64_t& pos, std::int64_t last)
{
    const std::int64_t head = pos;
    const std::int32_t line = tokens_[static_cast<std::size_t>(head)].line;
    if (CodeAt(pos + 1, last) == kVrmlIS) {
        pos += 2;
        return true;
    }
    if (CodeAt(pos + 1, last) != kVrmlOpenBracket)
        return Fail(line, FormatText(LoadStr(kStrVrmlExpected), {"[", NameOf(head)}));
    int depth = 0;
    for (std::int64_t p = pos + 1; p <= last; ++p) {
        const std::int16_t code = CodeAt(p, last);
        if (code == kVrmlOpenBracket) {
            ++depth;
        } else if (code == kVrmlCloseBracket && --depth == 0) {
            pos = p;
            return true;
        }
    }
    return Fail(line, FormatText(LoadStr(kStrVrmlExpected), {"]", NameOf(head)}));
}

// Nothing is drawn for the shape, but its record stays in the tree so that EnoughMemoryFor can
// count it, and has a name so that a USE of it counts too.
bool File_VRML01::SkipShape(VRMLTransform* node, std::int64_t& pos, std::int64_t last)
{
    auto shape = std::make_unique<VRMLSkippedShape>(tokens_[static_cast<std::size_t>(pos)].code);
    // Must come before SkipToCloseBrace, which moves pos away from the DEF token.
    shape->SetName(std::string(DefNameBefore(pos)));
    if (!SkipToCloseBrace(pos, last))
        return false;
    node->AddGeometry(std::move(shape));
    return true;
}

// Gives each child a node of its own, in file order, so that the position in children is the
// number the chosen field refers to. Which of them is drawn is settled at the closing brace.
bool File_VRML01::ParseSwitch(VRMLTransform* parent, std::int64_t& pos, std::int64_t last)
{
    const std::int64_t head = pos;
    const std::int32_t line = tokens_[static_cast<std::size_t>(head)].line;
    if (CodeAt(pos + 1, last) != kVrmlOpenBrace)
        return Fail(line, FormatText(LoadStr(kStrVrmlExpected), {"{", NameOf(head)}));
    VRMLTransform* node = parent->AddChild();
    node->SetName(DefNameBefore(pos));
    const bool version1 = IsVersion1();
    // No child is drawn unless one is chosen; in 1.0, -3 draws them all.
    constexpr double kAllChildren = -3.0;
    // A double because ReadNumbers fills doubles. It is compared exactly, so a value such as 1.5
    // chooses no child.
    double chosen = -1.0;
    bool inChoice = false;  // within the brackets of a 2.0 choice list

    // A child from its first token (a DEF name, its node type, a USE or a
    // dropped node) to its last, into a node of its own.
    const auto parseChild = [&](std::int64_t& p) {
        // A DEF token stands before the type, so the type is one further on. A USE or a dropped
        // node is a single token and ends where it starts.
        std::int64_t end = std::min(p + (CodeAt(p, last) == kVrmlDEF ? 1 : 0), last);
        if (CodeAt(end, last) != kVrmlUSE && CodeAt(end, last) != kVrmlDroppedNode &&
            CodeAt(end + 1, last) == kVrmlOpenBrace) {
            const std::int64_t type = end;
            int depth = 0;
            // Looks for the brace that closes the child. With a DEF at 10, Cube at 11, its brace
            // at 12, width at 13, the number at 14 and the closing brace at 15, the child ends at
            // 15.
            for (++end; end <= last; ++end) {
                const std::int16_t code = CodeAt(end, last);
                if (code == kVrmlOpenBrace)
                    ++depth;
                else if (code == kVrmlCloseBrace && --depth == 0)
                    break;
            }
            if (end > last)
                return Fail(tokens_[static_cast<std::size_t>(type)].line,
                            FormatText(LoadStr(kStrVrmlNotClosed), {NameOf(type)}));
        }
        // The limit end keeps ParseNodes from running on into the next child. The node is added
        // even when nothing comes out of the tokens, so the numbering holds.
        if (!ParseNodes(node->AddChild(), p, end))
            return false;
        p = end;
        return true;
    };

    for (pos += 2; pos <= last; ++pos) {
        const std::int16_t code = CodeAt(pos, last);
        bool read = false;
        if (code == kVrmlCloseBrace && !inChoice) {
            // Done last because the choice may stand after the children. With three children and a
            // choice of 1 only the middle one is drawn; the initial -1 matches none.
            if (!(version1 && chosen == kAllChildren))
                for (std::size_t i = 0; i < node->children.size(); ++i)
                    node->children[i].drawn = static_cast<double>(i) == chosen;
            return true;
        }
        if (code == (version1 ? kVrmlWhichChild : kVrmlWhichChoice)) {
            if (!ReadNumbers(pos, last, 1, &chosen, read))
                return false;
        } else if (!version1 && code == kVrmlChoice) {
            // Steps onto the bracket if there is one. A single child without brackets is met by
            // the next turn of the loop.
            inChoice = CodeAt(pos + 1, last) == kVrmlOpenBracket;
            pos += inChoice ? 1 : 0;
        } else if (inChoice && code == kVrmlCloseBracket) {
            inChoice = false;
        } else if (code == kVrmlDEF || code == kVrmlUSE || code == kVrmlDroppedNode ||
                   tokens_[static_cast<std::size_t>(pos)].IsNodeType()) {
            if (version1 && chosen == kAllChildren) {
                // Like a group: transformations apply to the children after
                // them.
                if (!ParseNodes(node, pos, last))
                    return false;
                // ParseNodes has taken the rest of the Switch, so pos should now be on its closing
                // brace.
                if (CodeAt(pos, last) != kVrmlCloseBrace)
                    return Fail(line, FormatText(LoadStr(kStrVrmlNotClosed), {NameOf(head)}));
                return true;
            }
            if (!parseChild(pos))
                return false;
        }
    }
    return Fail(line, FormatText(LoadStr(kStrVrmlNotClosed), {NameOf(head)}));
}

// Stops at the first closing brace and does not count nested ones, which suits shapes that hold
// only plain fields.
bool File_VRML01::SkipToCloseBrace(std::int64_t& pos, std::int64_t last)
{
    const std::int64_t head = pos;
    while (pos <= last && CodeAt(pos, last) != kVrmlCloseBrace)
        ++pos;
    if (pos > last)
        return Fail(tokens_[static_cast<std::size_t>(head)].line,
                    FormatText(LoadStr(kStrVrmlNotClosed), {NameOf(head)}));
    return true;
}

// --------------------------------------------------------------- VRML 1.0

bool File_VRML01::ParseNodes(VRMLTransform* node, std::int64_t& pos, std::int64_t last)
{
    // Handles tokens from pos until a closing brace or bracket, where it returns with pos on it,
    // or until past last. It does not tell the two apart; the caller checks which one it got.
    DepthGuard guard(depth_);
    if (depth_ > kMaxNesting)
        return Fail(LineAt(pos), FormatText(LoadStr(kStrVrmlNestingTooDeep), {kMaxNesting}));
    for (; pos <= last; ++pos) {
        const VRMLITEM& token = tokens_[static_cast<std::size_t>(pos)];
        const std::int32_t line = token.line;
        double values[16];
        bool read = false;
        switch (token.code) {
        case kVrmlGroup:
        case kVrmlSeparator:
        case kVrmlTransformSeparator:
            if (!ParseGroupNode(node, pos, last))
                return false;
            break;
        case kVrmlTransform:
        case kVrmlMatrixTransform:
        case kVrmlTranslation:
        case kVrmlRotation:
        case kVrmlScale: {
            // A transformation applies to what follows it in its group, after
            // the ones before it: the rest of the group goes into a node of
            // its own below the current one. The loop goes on in that node
            // rather than recursing, so transformations in a row nest
            // without limit.
            VRMLTransform* following = node->AddChild();
            // The body fills the fields of the new node, which then becomes the current one. For
            // Translation, Rotation, Cube the nodes nest in that order, so the cube is rotated
            // first and translated after.
            if (!ParseBody(following, pos, last))
                return false;
            node = following;
            break;
        }
        case kVrmlInfo:
            // Info gets no node of its own; its text is picked up by the string field case below.
            if (!ParseBody(node, pos, last))
                return false;
            break;
        case kVrmlSwitch:
            if (!ParseSwitch(node, pos, last))
                return false;
            break;
        case kVrmlCoordinate3:
            if (!ParseCoordinates(node, pos, last))
                return false;
            break;
        case kVrmlCenter:
            // A second field is recognised by a value that is no longer the default.
            if (node->centre[0] != 0.0 || node->centre[1] != 0.0 || node->centre[2] != 0.0)
                return Fail(line, FormatText(LoadStr(kStrVrmlSecondField), {NameOf(pos)}));
            if (!ReadLengths(pos, last, node->centre, read))
                return false;
            // The flag is only set when numbers were read, so a field given by IS leaves the node
            // without a transformation.
            node->hasTransform = node->hasTransform || read;
            break;
        case kVrmlMatrix:
            // A matrix replaces the whole transformation, so it is refused once another field of
            // the node has been read.
            if (node->hasTransform)
                return Fail(line, LoadStr(kStrVrmlMatrixAfterFields));
            if (!ReadNumbers(pos, last, 16, values, read))
                return false;
            if (read) {
                node->hasTransform = true;
                node->matrixGiven = true;
                // The sixteen numbers come row by row. The first three of the last row are the
                // translation and are turned into millimetres: a 0.5 as the thirteenth number
                // gives 500 in m[3][0].
                for (int i = 0; i < 4; ++i)
                    for (int j = 0; j < 4; ++j)
                        node->matrix.m[i][j] = values[4 * i + j] * (i == 3 && j < 3 ? kMillimetresPerMetre : 1.0);
            }
            break;
        case kVrmlRotationField:
            if (!ReadAxisAngle(pos, last, node->rotation, read))
                return false;
            node->hasTransform = node->hasTransform || read;
            break;
        case kVrmlScaleFactor:
            if (node->scale[0] != 1.0 || node->scale[1] != 1.0 || node->scale[2] != 1.0)
                return Fail(line, FormatText(LoadStr(kStrVrmlSecondField), {NameOf(pos)}));
            if (!ReadNumbers(pos, last, 3, node->scale, read))
                return false;
            node->hasTransform = node->hasTransform || read;
            break;
        case kVrmlScaleOrientation:
            if (!ReadAxisAngle(pos, last, node->scaleOrientation, read))
                return false;
            node->hasTransform = node->hasTransform || read;
            break;
        case kVrmlTranslationField:
            if (node->translation[0] != 0.0 || node->translation[1] != 0.0 || node->translation[2] != 0.0)
                return Fail(line, FormatText(LoadStr(kStrVrmlSecondField), {NameOf(pos)}));
            if (!ReadLengths(pos, last, node->translation, read))
                return false;
            node->hasTransform = node->hasTransform || read;
            break;
        case kVrmlStringField:
            // ReadInfoText has moved pos to the closing brace, so returning hands it to ParseBody
            // as an ordinary end of the body.
            ReadInfoText(pos, last);
            return true;
        case kVrmlCloseBrace:
        case kVrmlCloseBracket:
            return true;
        case kVrmlUSE:
            // A name may belong to a record or to a node, and records are tried first. The link is
            // marked as not owned: BuildTree copies such a record, and AddReferencedFacets adds
            // such a node. A name that neither look-up finds adds nothing.
            if (Geometry* record = node->FindGeometry(TextOf(token), VRMLTransform::kAnyKind))
                node->geometries.push_back({record, false});
            else if (VRMLTransform* used = node->FindNode(TextOf(token)))
                node->children.push_back({used, false});
            break;
        default:
            // Tokens that are not node types, such as fields without a case here and their values,
            // are passed over.
            if (token.IsNodeType() && !ParseGeometryNode(node, pos, last))
                return false;
            break;
        }
    }
    return true;
}

// Reads one shape from its type to its closing brace and gives the record to the node. On failure
// pos has no defined place, as the whole read ends.
bool File_VRML01::ParseGeometryNode(VRMLTransform* node, std::int64_t& pos, std::int64_t last)
{
    // Each version's node table lets only its own box through: Cube in 1.0,
    // Box in 2.0.
    const VRMLITEM& head = tokens_[static_cast<std::size_t>(pos)];
    switch (head.code) {
    case kVrmlCone:
    case kVrmlCylinder:
    case kVrmlSphere:
        return SkipShape(node, pos, last);
    case kVrmlIndexedFaceSet: {
        if (CodeAt(pos + 1, last) != kVrmlOpenBrace)
            return Fail(head.line, FormatText(LoadStr(kStrVrmlExpected), {"{", NameOf(pos)}));
        // In 1.0 a second face set in one node adds its faces to the first,
        // and the coordinates are those the node holds so far; in 2.0 each
        // face set stands alone and names its coordinates in its body.
        const bool version1 = IsVersion1();
        VRMLFaceSet* faceSet = version1 ? node->LastFaceSet() : nullptr;
        // Owns a new face set until its fields are read, so that a failure on the way frees it. It
        // stays empty when the faces go into an existing one.
        std::unique_ptr<VRMLFaceSet> added;
        if (!faceSet) {
            added = std::make_unique<VRMLFaceSet>();
            added->SetName(std::string(DefNameBefore(pos)));
            faceSet = added.get();
        }
        if (version1) {
            // In 1.0 the coordinates must stand before the face set, so their absence is an error
            // here. In 2.0 a face set may stay without them and is then empty.
            faceSet->coordinateSet = static_cast<VRMLCoordinates*>(node->FindCoordinates());
            if (!faceSet->coordinateSet)
                return Fail(head.line, LoadStr(kStrVrmlNoCoordinates));
        }
        // Skips the type and the brace. ParseFaceSetFields counts on exactly these two tokens when
        // it looks up the line of the node.
        std::int64_t p = pos + 2;
        if (!ParseFaceSetFields(node, faceSet, p, last))
            return false;
        pos = p;
        if (added)
            node->AddGeometry(std::move(added));
        return true;
    }
    case kVrmlCube: {
        auto box = std::make_unique<VRMLBox>();
        box->SetName(std::string(DefNameBefore(pos)));
        const std::int64_t start = pos;
        for (++pos; pos <= last && CodeAt(pos, last) != kVrmlCloseBrace; ++pos) {
            const std::int16_t code = CodeAt(pos, last);
            // Width, height and depth are x, y and z. Any other token, the opening brace among
            // them, gives null and is passed over; a size that is not given keeps the value
            // VRMLBox starts with.
            double* size = code == kVrmlWidth ? &box->sizeX : code == kVrmlHeight ? &box->sizeY
                           : code == kVrmlDepth ? &box->sizeZ : nullptr;
            bool read = false;
            if (size && !ReadNumbers(pos, last, 1, size, read))
                return false;
        }
        if (pos > last)
            return Fail(head.line, FormatText(LoadStr(kStrVrmlNotClosed), {NameOf(start)}));
        node->AddGeometry(std::move(box));
        return true;
    }
    case kVrmlBox: {
        // Exactly Box { size x y z }.
        if (CodeAt(pos + 1, last) != kVrmlOpenBrace || CodeAt(pos + 2, last) != kVrmlSize ||
            CodeAt(pos + 3, last) != kVrmlNumber || CodeAt(pos + 4, last) != kVrmlNumber ||
            CodeAt(pos + 5, last) != kVrmlNumber || CodeAt(pos + 6, last) != kVrmlCloseBrace)
            return Fail(head.line, LoadStr(kStrVrmlBoxForm));
        double size[3];
        // A separate position is used so that pos stays on the type, where DefNameBefore needs it
        // for the name below.
        std::int64_t p = pos + 2;
        bool read = false;
        if (!ReadNumbers(p, last, 3, size, read))
            return false;
        auto box = std::make_unique<VRMLBox>();
        box->SetName(std::string(DefNameBefore(pos)));
        box->sizeX = size[0];
        box->sizeY = size[1];
        box->sizeZ = size[2];
        node->AddGeometry(std::move(box));
        // From the type over the brace, the size field and three numbers to the closing brace is
        // six tokens.
        pos += 6;
        return true;
    }
    default:
        return Fail(head.line, FormatText(LoadStr(kStrVrmlNodeOutOfPlace), {NameOf(pos)}));
    }
}

// Starts after the opening brace and ends on the closing one. Fields without a case are passed
// over token by token.
bool File_VRML01::ParseFaceSetFields(VRMLTransform* node, VRMLFaceSet* faceSet, std::int64_t& pos,
                                     std::int64_t last)
{
    const std::int32_t line = tokens_[static_cast<std::size_t>(pos - 2)].line;
    for (; pos <= last; ++pos) {
        switch (CodeAt(pos, last)) {
        case kVrmlCoordinate: {
            // Only the node table of 2.0 lets a Coordinate node through.
            VRMLCoordinates* coordinates = ParseCoordinates(node, pos, last);
            if (!coordinates)
                return false;
            faceSet->coordinateSet = coordinates;
            break;
        }
        case kVrmlCoord:
            // A 1.0 face set takes the coordinates of its node and passes
            // the field over.
            if (IsVersion1())
                break;
            // USE and its name are one token here, so a single step reaches it. The look-up asks
            // for coordinate records only, which is what makes the cast valid.
            if (CodeAt(pos + 1, last) == kVrmlUSE) {
                ++pos;
                const std::string_view name = TextOf(tokens_[static_cast<std::size_t>(pos)]);
                faceSet->coordinateSet =
                    static_cast<VRMLCoordinates*>(node->FindGeometry(name, Geometry::kKindCoordinates));
                if (!faceSet->coordinateSet)
                    return Fail(tokens_[static_cast<std::size_t>(pos)].line,
                                FormatText(LoadStr(kStrVrmlUnknownCoordinates), {name}));
            } else if (CodeAt(pos + 1, last) == kVrmlNULL) {
                // Leaves the coordinate set null, which CheckFaceSet accepts as a face set without
                // triangles. When a Coordinate node follows instead, the next turn of the loop
                // takes it.
                ++pos;
            }
            break;
        case kVrmlCoordIndex:
            if (!ParseIndexList(faceSet, pos, last))
                return false;
            break;
        case kVrmlNormalIndex:
            // The list has to be skipped as a whole. The normals come from the vertices, so its
            // indices are not needed.
            if (!SkipList(pos, last))
                return false;
            break;
        case kVrmlCloseBrace:
            return true;
        default:
            break;
        }
    }
    return Fail(line, FormatText(LoadStr(kStrVrmlNotClosed), {"IndexedFaceSet"}));
}

// --------------------------------------------------------------- VRML 2.0

File_VRML02::File_VRML02(std::string path, const PartPlacement* part)
    : File_VRML01(std::move(path), part, kTypeVRML2, VRMLNodeTable::Version2())
{
}

// The 2.0 grammar, which the shared helpers of File_VRML01 reach through the virtual call. A
// Transform node carries its fields itself and they apply to all its children, so the current node
// does not change in the loop as it does in 1.0.
bool File_VRML02::ParseNodes(VRMLTransform* node, std::int64_t& pos, std::int64_t last)
{
    DepthGuard guard(depth_);
    if (depth_ > kMaxNesting)
        return Fail(LineAt(pos), FormatText(LoadStr(kStrVrmlNestingTooDeep), {kMaxNesting}));
    for (; pos <= last; ++pos) {
        const VRMLITEM& token = tokens_[static_cast<std::size_t>(pos)];
        const std::int32_t line = token.line;
        bool read = false;
        switch (token.code) {
        case kVrmlCoordinate:
            if (!ParseCoordinates(node, pos, last))
                return false;
            break;
        case kVrmlGroup:
        case kVrmlShape:
        case kVrmlTransform:
            // A Shape gets a node as well, without a transformation of its own.
            if (!ParseGroupNode(node, pos, last))
                return false;
            break;
        case kVrmlWorldInfo:
            if (!ParseBody(node, pos, last))
                return false;
            break;
        case kVrmlSwitch:
            if (!ParseSwitch(node, pos, last))
                return false;
            break;
        case kVrmlCenter:
            // Unlike in 1.0, a repeated field is no error; the later value replaces the earlier
            // one.
            if (!ReadLengths(pos, last, node->centre, read))
                return false;
            node->hasTransform = node->hasTransform || read;
            break;
        case kVrmlChildren:
            // A list of nodes; a single node without brackets is taken by
            // this loop as it comes.
            if (CodeAt(pos + 1, last) == kVrmlOpenBracket) {
                // Starts behind the bracket and parses into the same node, so the children come
                // directly under the node whose fields place them. ParseNodes ends on the closing
                // bracket, and the loop steps over it.
                pos += 2;
                if (!ParseNodes(node, pos, last))
                    return false;
                if (CodeAt(pos, last) != kVrmlCloseBracket)
                    return Fail(line, FormatText(LoadStr(kStrVrmlExpected), {"]", "children"}));
            }
            break;
        case kVrmlGeometry:
            // Only records are looked up here, and an unknown name leaves the shape empty. A
            // geometry node written out in full is met by the next turn of the loop.
            if (CodeAt(pos + 1, last) == kVrmlUSE) {
                ++pos;
                if (Geometry* record = node->FindGeometry(TextOf(tokens_[static_cast<std::size_t>(pos)]),
                                                          VRMLTransform::kAnyKind))
                    node->geometries.push_back({record, false});
            } else if (CodeAt(pos + 1, last) == kVrmlNULL) {
                ++pos;
            }
            break;
        case kVrmlRotationField:
            if (!ReadAxisAngle(pos, last, node->rotation, read))
                return false;
            node->hasTransform = node->hasTransform || read;
            break;
        case kVrmlScaleField:
            if (!ReadNumbers(pos, last, 3, node->scale, read))
                return false;
            node->hasTransform = node->hasTransform || read;
            break;
        case kVrmlScaleOrientation:
            // Does not set hasTransform, because the orientation of the scale axes has no effect
            // without a scale, and a scale sets the flag itself.
            if (!ReadAxisAngle(pos, last, node->scaleOrientation, read))
                return false;
            break;
        case kVrmlTranslationField:
            if (!ReadLengths(pos, last, node->translation, read))
                return false;
            node->hasTransform = node->hasTransform || read;
            break;
        case kVrmlTitle:
            ReadInfoText(pos, last);
            return true;
        case kVrmlCloseBrace:
        case kVrmlCloseBracket:
            return true;
        case kVrmlUSE:
            // Looks for nodes only; records are used through the geometry and coord fields.
            if (VRMLTransform* used = node->FindNode(TextOf(token)))
                node->children.push_back({used, false});
            break;
        default:
            if (token.IsNodeType() && !ParseGeometryNode(node, pos, last))
                return false;
            break;
        }
    }
    return true;
}

// --------------------------------------------------------------- File_VRML

File_VRML::File_VRML(std::string path, const PartPlacement* part) : File_Geometry(std::move(path), part)
{
    defaultExtension_ = "wrl";
}

// Detects the version once and makes the matching reader. For other versions and other files
// inner_ stays empty and only the type code tells the two apart.
std::unique_ptr<File_VRML> File_VRML::Open(std::string path, const PartPlacement* part)
{
    std::unique_ptr<File_VRML> file(new File_VRML(std::move(path), part));
    file->typeCode_ = file->DetectVersion();
    if (file->typeCode_ == kTypeVRML1)
        file->inner_ = std::make_unique<File_VRML01>(file->GetFilePath(), part);
    else if (file->typeCode_ == kTypeVRML2)
        file->inner_ = std::make_unique<File_VRML02>(file->GetFilePath(), part);
    return file;
}

// Looks at the first two words only: "#VRML V2.0 utf8" gives kTypeVRML2, while "#VRML" with an
// unknown or missing second word counts as another version. It opens and closes the file itself,
// so it must not be called during a read.
std::int32_t File_VRML::DetectVersion()
{
    if (!OpenReadText())
        return kTypeNotRecognised;
    std::string word;
    std::int32_t type = kTypeNotRecognised;
    if (ReadToken(word) && word == "#VRML") {
        type = kTypeVRMLOtherVersion;
        if (ReadToken(word)) {
            if (word == "V1.0")
                type = kTypeVRML1;
            else if (word == "V2.0")
                type = kTypeVRML2;
        }
    }
    Close();
    return type;
}

// The return value says whether the file is VRML, and recognised whether its version can be read.
// Another version gives true with recognised false. The file is looked at again, but inner_ is
// still the reader chosen by Open.
bool File_VRML::CheckFormat(bool& recognised)
{
    switch (DetectVersion()) {
    case kTypeVRML1:
    case kTypeVRML2: {
        bool innerRecognised = false;
        recognised = true;
        return inner_ && inner_->CheckFormat(innerRecognised);
    }
    case kTypeVRMLOtherVersion:
        recognised = false;
        return true;
    default:
        recognised = false;
        return false;
    }
}

std::int32_t File_VRML::Write(IProgressObserver* observer, Geometry* mesh, bool inches, bool placed)
{
    // No inner reader means that the version was not recognised, so there is no form to write in.
    if (!inner_)
        return kGeometryWriteFailed;
    return inner_->Write(observer, mesh, inches, placed);
}

// Forwards to the inner reader and then copies back what callers ask this object for: the file
// size and the stop message. The inches flag is not used, as VRML lengths are taken as metres.
std::int32_t File_VRML::Read(IProgressObserver* observer, Geometry* mesh,
                             const TransformationMatrix* importTransformation, bool)
{
    importTransformation_ = importTransformation;
    ResetStop();
    if (!inner_) {
        // Without an inner reader nothing else would set a message to explain the failure.
        SetStop(0, 0, LoadStr(kStrVrmlNotVersion1Or2));
        return kGeometryReadNoData;
    }
    const std::int32_t result = inner_->Read(observer, mesh, importTransformation, false);
    fileSize_ = static_cast<std::int32_t>(inner_->GetReadFileSize());
    // A successful read may have a message too: the shapes it left out.
    TakeStopFrom(*inner_);
    return result;
}

} // namespace kx
