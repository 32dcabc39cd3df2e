#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "dialogs/operation/BitmapSheetState.h"
#include "dialogs/operation/DlgOperationSheet.h"

class wxSpinEvent;

// The sheets of a bitmap operation: the full sheet with the picture's
// General page and the 3D pages, and the settings-only sheet with the
// picture's size, placement and Z levels. The settings-only sheet opened
// from the full one works on the full sheet's states.
namespace kx {

class CDlgBitmapBitmapXYPage;
class CDlgBitmapBitmapZPage;
class CDlgBitmapGeneralPage;
class OperationBitmap;

class CDlgBitmapOperationSheet : public CDlgOperationSheet {
public:
    enum Mode { kFull = 0, kSettings = 1 };

    // project: the operation's project object, null for the default
    // operation (defaults set).
    CDlgBitmapOperationSheet(OperationBitmap& operation, CProject* project, bool defaults, int mode,
                             std::size_t startPage, wxWindow* parent);
    // A sheet of mode over other's states; parent owns it and is disabled
    // while it runs.
    CDlgBitmapOperationSheet(CDlgBitmapOperationSheet& other, int mode, wxWindow* parent, std::size_t startPage);
    ~CDlgBitmapOperationSheet() override;

    BitmapSheetState& Bitmap() const { return *m_bitmap; }
    int Mode() const { return m_mode; }
    CDlgBitmapGeneralPage* BitmapGeneralPage() const { return m_bitmapGeneral; }

    // "Bitmap Operation Parameters - 'name'" or "Bitmap Settings".
    void UpdateTitle(const std::string& name) override;
    void RefreshPrecisionLists() override;

protected:
    OperationSheetState::ExtraButton ExtraKind() const override;
    int HelpTopic() const override;

private:
    void AddPages();

    std::unique_ptr<BitmapSheetState> m_own;
    BitmapSheetState* m_bitmap;
    int m_mode;
    CDlgBitmapGeneralPage* m_bitmapGeneral = nullptr;
};

// The base of the bitmap operation's own pages: they read the operation
// again when it changed outside them, and their apply leaves the drawing
// as it is (the General page suspends it).
class CBitmapOperationPageBase : public CDlgOperationPageBase {
public:
    CBitmapOperationPageBase(const wxString& templateName, unsigned captionId, int templateId,
                             CDlgBitmapOperationSheet& sheet);

    // The page's values from the operation again.
    virtual void LoadFromOperation() = 0;
    bool ValidatePage() override { return true; }
    bool OnApply() override { return FinishApply(); }

protected:
    CDlgBitmapOperationSheet& BitmapSheet() const { return m_bitmapSheet; }
    BitmapSheetState& Bitmap() const { return m_bitmapSheet.Bitmap(); }

private:
    CDlgBitmapOperationSheet& m_bitmapSheet;
};

class CDlgBitmapBitmapXYPage : public CBitmapOperationPageBase {
public:
    explicit CDlgBitmapBitmapXYPage(CDlgBitmapOperationSheet& sheet);

    void LoadFromOperation() override;
    void SetPageDefaults() override;
    bool ValidatePage() override;
    bool UpdateData(bool save) override;
    bool OnKillActive() override;
    bool OnApply() override;

protected:
    void OnInitDialog() override;

private:
    BitmapXYState& XY() const { return Bitmap().XY(); }
    void ApplyEnableRules();
    // Takes the controls, recomputes the size and shows it.
    void Recompute();
    void OnSpin(bool x, int delta);
    void OnSize(bool x);
    void OnAlign();
    // The field the failed check points at takes the focus.
    void FocusFailing();
};

class CDlgBitmapBitmapZPage : public CBitmapOperationPageBase {
public:
    explicit CDlgBitmapBitmapZPage(CDlgBitmapOperationSheet& sheet);

    void LoadFromOperation() override;
    void SetPageDefaults() override;
    bool UpdateData(bool save) override;
    bool OnKillActive() override;
    bool OnApply() override;

protected:
    void OnInitDialog() override;

private:
    BitmapZState& Z() const { return Bitmap().Z(); }
    void OnRelative();
};

} // namespace kx
