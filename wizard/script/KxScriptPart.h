#pragma once

#include "wizard/script/KxScriptModelBase.h"

namespace kx {
class CProject;
class BoxSolid;
class Drawing_Scene;
} // namespace kx

namespace kx::KxScript {

// The script view of one part: name, machine, placement of the mesh,
// segment, ambient level, support blocks, the flags the part sheet edits,
// and (KxScriptPartViews.cpp) its operations and its four views. Properties
// are written through the project's value ids, so a script write passes the
// same checks as any other. The object finds its part by the part's serial
// number at every call.
class CKxScriptPart : public CKxScriptModelBase {
public:
    CKxScriptPart(CKxObjectModelFactory& factory, IMessageTarget* mainWindow, CProject* project, Part* part);

    HRESULT GetIDsOfNames(const IID& iid, const char* const* names, std::uint32_t count, LCID lcid,
                          DISPID* ids) override;
    HRESULT Invoke(DISPID id, const IID& iid, LCID lcid, std::uint16_t flags, DISPPARAMS* params,
                   VARIANT* result, EXCEPINFO* exception, std::uint32_t* argumentError) override;
    SCRIPTMEMBERTABLE GetDispatchTable() const override { return MemberTable(); }
    static SCRIPTMEMBERTABLE MemberTable();

    // The part while it is in the project; null otherwise and for good once
    // the object has detached itself.
    Part* LivePart() const;
    bool AnswersTo(const Part* part) const;

private:
    // Reads of the part's values by dispatch id (they equal the value ids).
    template <int Id>
    HRESULT Read(DISPPARAMS* params, VARIANT* result);
    // Writes through the project's value methods by dispatch id.
    template <int Id>
    HRESULT Write(DISPPARAMS* params, VARIANT* result);
    // Support block values by dispatch id; the argument is the side.
    template <int Id>
    HRESULT Block(DISPPARAMS* params, VARIANT* result);
    HRESULT ReadValue(int id, VARIANT* result);
    HRESULT WriteValue(int id, DISPPARAMS* params);
    HRESULT BlockValue(int id, DISPPARAMS* params, VARIANT* result);

    HRESULT setRotation(DISPPARAMS* params, VARIANT* result);
    HRESULT setScale(DISPPARAMS* params, VARIANT* result);
    HRESULT setTranslation(DISPPARAMS* params, VARIANT* result);
    HRESULT setSegment(DISPPARAMS* params, VARIANT* result);
    HRESULT setCustomSupportBlock(DISPPARAMS* params, VARIANT* result);
    HRESULT getCenterAroundRotationAxis(DISPPARAMS* params, VARIANT* result);
    HRESULT setCenterAroundRotationAxis(DISPPARAMS* params, VARIANT* result);
    HRESULT setSupportBlockShape(DISPPARAMS* params, VARIANT* result);
    HRESULT updateSupportBlock(DISPPARAMS* params, VARIANT* result);
    HRESULT setMirror(DISPPARAMS* params, VARIANT* result);
    HRESULT setAmbientlevel(DISPPARAMS* params, VARIANT* result);

    // Operations and views (KxScriptPartViews.cpp).
    HRESULT operations(DISPPARAMS* params, VARIANT* result);
    HRESULT copyOperation(DISPPARAMS* params, VARIANT* result);
    HRESULT moveOperation(DISPPARAMS* params, VARIANT* result);
    HRESULT addOperation(DISPPARAMS* params, VARIANT* result);
    HRESULT removeOperation(DISPPARAMS* params, VARIANT* result);
    HRESULT add2DOperation(DISPPARAMS* params, VARIANT* result);
    HRESULT addBitmapOperation(DISPPARAMS* params, VARIANT* result);
    HRESULT setWindowLayout(DISPPARAMS* params, VARIANT* result);
    HRESULT showDrawingObject(DISPPARAMS* params, VARIANT* result);
    HRESULT setViewpointRotation(DISPPARAMS* params, VARIANT* result);
    HRESULT setViewpointPanning(DISPPARAMS* params, VARIANT* result);
    HRESULT setViewpointZooming(DISPPARAMS* params, VARIANT* result);
    HRESULT setViewpoint(DISPPARAMS* params, VARIANT* result);

    // Three numbers handed to a placement setter of the part, then the
    // bounding box and a redraw; each is first checked as the value id
    // firstId + its index checks it.
    HRESULT Place(DISPPARAMS* params, VARIANT* result, void (Part::*set)(double, double, double), int firstId);
    // The one argument of a member that takes an operation's index:
    // converted and within the part's operations.
    HRESULT OperationIndex(DISPPARAMS* params, std::int32_t& index) const;
    // Adds an operation of a kind (0 2D, 1 3D, 2 bitmap) with the last
    // operation's cutter.
    HRESULT AddOperation(int kind, VARIANT* result);
    // The scene of a view argument (converted, 0 to 3, with a scene).
    HRESULT SceneOf(const VARIANT& view, Drawing_Scene*& scene) const;
    // The scene of argument 0 and the numbers of the count - 1 arguments
    // after it, checked in that order.
    HRESULT SceneAndNumbers(DISPPARAMS* params, std::uint32_t count, Drawing_Scene*& scene, double* numbers) const;
    // The block of a side argument (converted, 1 to 4).
    HRESULT BlockOf(const VARIANT& side, BoxSolid*& block) const;
    // The part's index in the project as the value methods take it.
    std::int16_t Index() const;
    // WM_APP+3 then WM_APP.
    void Refill() const;

    static const SCRIPTMEMBER kMembers[];

    CProject* project_;
    IMessageTarget* mainWindow_;
    std::uint64_t partSerial_;
};

} // namespace kx::KxScript
