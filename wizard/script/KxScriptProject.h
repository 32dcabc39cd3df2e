#pragma once

#include "wizard/script/KxScriptModelBase.h"

namespace kx {
class CProject;
class KxProject;
class Part;
} // namespace kx

namespace kx::KxScript {

// The script view of the kernel's project: parts, the active part, the
// numeric value ids, loading, calculating and NC output. It calls the same
// project object methods as the main program and tells the main window what
// changed (WM_APP redraw, WM_APP+3 refill the tree).
class CKxScriptProject : public CKxScriptModelBase {
public:
    CKxScriptProject(CKxObjectModelFactory& factory, IMessageTarget* mainWindow, CProject* project);

    HRESULT GetIDsOfNames(const IID& iid, const char* const* names, std::uint32_t count, LCID lcid,
                          DISPID* ids) override;
    HRESULT Invoke(DISPID id, const IID& iid, LCID lcid, std::uint16_t flags, DISPPARAMS* params,
                   VARIANT* result, EXCEPINFO* exception, std::uint32_t* argumentError) override;
    SCRIPTMEMBERTABLE GetDispatchTable() const override { return MemberTable(); }
    static SCRIPTMEMBERTABLE MemberTable();

private:
    HRESULT parts(DISPPARAMS* params, VARIANT* result);
    HRESULT activePart(DISPPARAMS* params, VARIANT* result);
    HRESULT isGeometryPresent(DISPPARAMS* params, VARIANT* result);
    HRESULT calculateToolpaths(DISPPARAMS* params, VARIANT* result);
    HRESULT writeNCProgram(DISPPARAMS* params, VARIANT* result);
    HRESULT loadGeometry(DISPPARAMS* params, VARIANT* result);
    HRESULT calculateAllToolpaths(DISPPARAMS* params, VARIANT* result);
    HRESULT getProjectValueInt(DISPPARAMS* params, VARIANT* result);
    HRESULT getProjectValueDouble(DISPPARAMS* params, VARIANT* result);
    HRESULT getProjectValueString(DISPPARAMS* params, VARIANT* result);
    HRESULT setProjectValueInt(DISPPARAMS* params, VARIANT* result);
    HRESULT setProjectValueDouble(DISPPARAMS* params, VARIANT* result);
    HRESULT setProjectValueString(DISPPARAMS* params, VARIANT* result);
    HRESULT getGeometryInformationVisible(DISPPARAMS* params, VARIANT* result);
    HRESULT setGeometryInformationVisible(DISPPARAMS* params, VARIANT* result);
    HRESULT partSetGraphicaly(DISPPARAMS* params, VARIANT* result);
    HRESULT isCalculating(DISPPARAMS* params, VARIANT* result);
    HRESULT getActivePageGeometryInfoDlg(DISPPARAMS* params, VARIANT* result);
    HRESULT setActivePageGeometryInfoDlg(DISPPARAMS* params, VARIANT* result);
    HRESULT getNumberOfParts(DISPPARAMS* params, VARIANT* result);
    HRESULT setNumberOfParts(DISPPARAMS* params, VARIANT* result);
    HRESULT getActivePartIndex(DISPPARAMS* params, VARIANT* result);
    HRESULT setActivePartIndex(DISPPARAMS* params, VARIANT* result);
    HRESULT fileName(DISPPARAMS* params, VARIANT* result);
    HRESULT fileTitle(DISPPARAMS* params, VARIANT* result);
    HRESULT copyPart(DISPPARAMS* params, VARIANT* result);
    HRESULT movePart(DISPPARAMS* params, VARIANT* result);
    HRESULT addPart(DISPPARAMS* params, VARIANT* result);
    HRESULT removePart(DISPPARAMS* params, VARIANT* result);
    HRESULT updateScreen(DISPPARAMS* params, VARIANT* result);
    HRESULT geometryFilePath(DISPPARAMS* params, VARIANT* result);

    // The model project, or null.
    KxProject* Model() const;
    // The three index arguments of the value methods, of count arguments
    // in all: converted, at least 0, and within what the methods take.
    HRESULT ValueIndexes(DISPPARAMS* params, std::uint32_t count, std::int16_t& part, std::int16_t& operation,
                         std::int32_t& id) const;
    HRESULT ReadInt(int id, std::int32_t& value) const;
    HRESULT ReadIntValue(int id, VARIANT* result) const;
    // Writes a project value from a converted argument; on success the tree
    // is refilled, and with redraw the views redrawn.
    HRESULT WriteIntValue(int id, DISPPARAMS* params, bool redraw) const;
    HRESULT ReadString(int id, VARIANT* result) const;
    // The active view as the main window answers it.
    int ActiveView() const;
    // A new part like the active one (copy false: with the project's
    // defaults); DISP_E_EXCEPTION without machine or cutter to give it.
    HRESULT AppendPart(bool copy, VARIANT* result);
    void Refill() const;

    static const SCRIPTMEMBER kMembers[];

    CProject* project_;
    IMessageTarget* mainWindow_;
};

} // namespace kx::KxScript
