#include "model/KxProject.h"

#include <algorithm>
#include <stdexcept>

#include "common/Texts.h"
#include "geometry/Geometry.h"
#include "model/Operation_Base.h"
#include "model/Part.h"

namespace kx {

KxProject::KxProject(const std::string& path_, const std::string& defaultPartName_,
                     const std::string& defaultOperationName_, MillingMachine* machine, Cutter* cutter,
                     bool keepTemplates_, IProgressObserver* progressObserver_)
    : progressObserver(progressObserver_), path(path_), keepTemplates(keepTemplates_),
      defaultPartName(defaultPartName_), defaultOperationName(defaultOperationName_)
{
    parts.reserve(5);
    mesh = std::make_unique<Geometry>();
    mesh->SetName("KorvantixObject");
    flipNormals = false;
    skipBackfaces = false;
    AddPart(machine, cutter);
    modified = true;
    validationResult = -1;
    optionFlags = 0;
}

KxProject::~KxProject()
{
    while (!parts.empty()) {
        Part* part = parts.back();
        parts.pop_back();
        activePart = std::min(activePart, static_cast<int>(parts.size()) - 1);
        delete part;
    }
}

Part* KxProject::GetPart(int index) const
{
    if (index < 0 || index >= GetPartCount())
        throw std::out_of_range("part index out of range");
    return parts[index];
}

Part* KxProject::GetActivePart() const
{
    return GetPart(activePart);
}

bool KxProject::IsGeometryLoaded() const
{
    return mesh && mesh->GetNumberOfFacets() > 0;
}

// --- part list

int KxProject::AddPart(MillingMachine* machine, Cutter* cutter)
{
    auto* part = new Part(defaultPartName.c_str(), defaultOperationName.c_str(), this, machine, cutter,
                          keepTemplates);
    std::string name = part->GetName();
    MakeUniquePartName(name);
    part->SetName(name);
    parts.push_back(part);
    const int index = GetPartCount() - 1;
    SetActivePartIndex(index);
    modified = true;
    return index;
}

void KxProject::RemoveActiveSupportBlock()
{
    if (activePart >= 0 && activePart < GetPartCount())
        parts[activePart]->GetSupportBlock().RemoveFromGeometry(mesh.get());
}

void KxProject::SetActivePartIndex(int index)
{
    Part* wanted = GetPart(index);
    if (mesh && !(index == 0 && GetPartCount() == 1) && activePart >= 0 && activePart < GetPartCount() &&
        wanted != parts[activePart])
        RemoveActiveSupportBlock();
    activePart = index;
    GetActivePart()->UpdateSupportBlock(false);
}

void KxProject::SetActivePart(Part* part)
{
    if (mesh && activePart >= 0 && activePart < GetPartCount() && part != parts[activePart])
        RemoveActiveSupportBlock();
    activePart = std::max(IndexOfPart(part), 0);
    if (!parts.empty())
        GetActivePart()->UpdateSupportBlock(false);
}

bool KxProject::RemovePart(int index)
{
    if (index < 0 || index >= GetPartCount())
        return false;
    const int active = activePart;
    if (index <= active)
        RemoveActiveSupportBlock();
    Part* part = parts[index];
    // No chain of another part may keep pointing into the removed part.
    for (int i = 0; i < part->GetNumberOfOperations(); ++i)
        part->GetOperation(i)->RemoveFromChain();
    parts.erase(parts.begin() + index);
    const int count = GetPartCount();
    if (index < active)
        activePart = active - 1;
    else if (index == active)
        activePart = std::min(active, count - 1);
    if (part == rememberedFirstPart) {
        if (count > 0)
            OnFirstPartChanged();
        rememberedFirstPart = nullptr;
    }
    delete part;
    if (index <= active && count > 0)
        GetActivePart()->UpdateSupportBlock(false);
    modified = true;
    return true;
}

bool KxProject::MovePart(int from, int to)
{
    if (std::min(from, to) < 0 || std::max(from, to) >= GetPartCount())
        return false;
    if (from == to)
        return true;
    Part* activeBefore = activePart >= 0 && activePart < GetPartCount() ? parts[activePart] : nullptr;
    Part* moving = parts[from];
    parts.erase(parts.begin() + from);
    parts.insert(parts.begin() + to, moving);
    if (activeBefore)
        activeBefore->GetSupportBlock().RemoveFromGeometry(mesh.get());
    const int a = activePart;
    if (from == a)
        activePart = to;
    else if (from < a && a <= to)
        activePart = a - 1;
    else if (to <= a && a < from)
        activePart = a + 1;
    GetActivePart()->UpdateSupportBlock(false);
    return true;
}

int KxProject::IndexOfPart(const Part* part) const
{
    for (int i = GetPartCount() - 1; i >= 0; --i)
        if (parts[i] == part)
            return i;
    return -1;
}

Part* KxProject::FindPartByName(const std::string& text) const
{
    for (int i = GetPartCount() - 1; i >= 0; --i)
        if (parts[i]->GetName() == text)
            return parts[i];
    return GetPart(0);
}

bool KxProject::PartNameExists(const std::string& text) const
{
    return std::any_of(parts.begin(), parts.end(), [&](const Part* p) { return p->GetName() == text; });
}

void KxProject::MakeUniquePartName(std::string& text) const
{
    const std::string base = text;
    for (int n = 1; PartNameExists(text); ++n)
        text = FormatText("%s [#%i]", {base, n});
}

// --- the first part's shared support blocks

void KxProject::UpdateSupportBlocks(bool reset)
{
    if (parts.empty())
        return;
    Part* active = GetActivePart();
    RemoveActiveSupportBlock();
    active->UpdateBoundingBox(false, false);
    for (int i = 0; i < GetPartCount(); ++i) {
        Part* part = parts[i];
        if (i != 0 && part->GetSupportBlockType() != SupportBlock_FirstPart)
            continue;
        part->UpdateSupportBlock(reset);
        if (part == active) {
            RemoveActiveSupportBlock();
            active->UpdateBoundingBox(false, false);
        }
    }
    active->UpdateSupportBlock(reset);
}

void KxProject::RememberFirstPart()
{
    rememberedFirstPart = parts.empty() ? nullptr : parts[0];
    sharedBlockUsed = std::any_of(parts.begin(), parts.end(), [](const Part* p) {
        return p->GetSupportBlockType() == SupportBlock_FirstPart;
    });
    staleAnswerCached = false;
    staleAnswer = false;
}

bool KxProject::IsSharedSupportBlockStale()
{
    if (staleAnswerCached)
        return staleAnswer;
    return sharedBlockUsed && !parts.empty() && parts[0] != rememberedFirstPart &&
           parts[0]->GetSupportBlockType() != SupportBlock_FirstPart;
}

void KxProject::OnFirstPartChanged()
{
    if (parts.empty() || parts[0] == rememberedFirstPart)
        return;
    staleAnswer = IsSharedSupportBlockStale();
    staleAnswerCached = true;
    Part* first = parts[0];
    if (first->GetSupportBlockType() == SupportBlock_FirstPart && rememberedFirstPart) {
        // The new first part takes over the blocks the others shared.
        first->StoreSupportBlockType(rememberedFirstPart->GetSupportBlockType());
        first->GetSupportBlock() = rememberedFirstPart->GetSupportBlock();
        rememberedFirstPart->StoreSupportBlockType(SupportBlock_FirstPart);
    }
    UpdateSupportBlocks(true);
}

// --- geometry flags and resets

void KxProject::FlipNormals()
{
    mesh->InvertFacets();
    flipNormals = !flipNormals;
    ResetAllZGrids();
    ResetAllToolpaths();
    modified = true;
}

void KxProject::SetSkipBackfaces(bool skip)
{
    if (skip == skipBackfaces)
        return;
    skipBackfaces = skip;
    modified = true;
    ResetAllZGrids();
    ResetAllToolpaths();
}

void KxProject::ResetAllZGrids()
{
    for (Part* part : parts)
        part->ResetZGrids();
}

void KxProject::ResetAllToolpaths()
{
    for (int i = GetPartCount() - 1; i >= 0; --i)
        parts[i]->ResetToolpaths();
}

// --- state

void KxProject::SetSaved(bool saved)
{
    modified = !saved;
    for (Part* part : parts)
        part->SetSaved(saved);
}

bool KxProject::IsModified() const
{
    return modified || std::any_of(parts.begin(), parts.end(), [](const Part* p) { return p->IsModified(); });
}

bool KxProject::IsCalculating() const
{
    return std::any_of(parts.begin(), parts.end(), [](const Part* p) { return p->IsCalculating(); });
}

bool KxProject::AllPartsBitmapOnly() const
{
    return std::all_of(parts.begin(), parts.end(), [](const Part* p) { return p->AreAllOperationsBitmap(); });
}

bool KxProject::AllParts2DOnly() const
{
    return std::all_of(parts.begin(), parts.end(), [](const Part* p) { return p->AreAllOperations2D(); });
}

// --- chains

Operation_Base* KxProject::FindOperationLinkingTo(const Operation_Base* operation) const
{
    if (operation == nullptr)
        return nullptr;
    for (const Part* part : parts)
        for (int i = 0; i < part->GetNumberOfOperations(); ++i) {
            Operation_Base* candidate = part->GetOperation(i);
            if (candidate->GetChainOperation() == operation)
                return candidate;
        }
    return nullptr;
}

Operation_Base* KxProject::GetChainStart(Operation_Base* operation) const
{
    Operation_Base* predecessor = FindOperationLinkingTo(operation);
    if (predecessor == nullptr)
        return operation && operation->IsChained() ? operation : nullptr;
    Operation_Base* current = predecessor;
    // Chains never loop, but a project file could still describe one: stop
    // after visiting every operation once.
    int budget = 0;
    for (const Part* part : parts)
        budget += part->GetNumberOfOperations();
    while ((predecessor = FindOperationLinkingTo(current)) != nullptr && budget-- > 0)
        current = predecessor;
    return current;
}

} // namespace kx
