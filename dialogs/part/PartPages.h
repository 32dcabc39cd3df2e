#pragma once

#include "dialogs/part/DlgPartSheet.h"

class wxListBox;

// The six pages of the part sheet. Each shows its part of the sheet's
// state and hands the user's clicks to it.
namespace kx {

class CPartGeneralPage : public CPartPageBase {
public:
    static constexpr int kTemplateId = 2013;
    explicit CPartGeneralPage(CDlgPartSheet& sheet);

    void SetPageDefaults() override;
    void UpdateData(bool save) override;
    // Validates every page of the sheet, then writes the General values.
    bool OnApply() override;
    void RefillOperationList();

protected:
    void OnInitDialog() override;
    void Write() override {}

private:
    void UpdateButtons();
    void OnMachineChange();
    void OnOperationClick();
    void OnListClick(wxMouseEvent& event);
    void OnAddOperation();
    void BeginRename(int index);
    // After a change of the list: the list and its buttons again.
    void ListChanged(bool changed);

    wxListBox* m_list = nullptr;
};

class CPartTransformPage : public CPartPageBase {
public:
    static constexpr int kTemplateId = 2014;
    explicit CPartTransformPage(CDlgPartSheet& sheet);

    void SetPageDefaults() override;
    void UpdateData(bool save) override;
    void OnSetActive() override;
    bool OnKillActive() override;

protected:
    void OnInitDialog() override;
    void Write() override;

private:
    void OnUniform();
};

class CPartSupportPage : public CPartPageBase {
public:
    static constexpr int kTemplateId = 2094;
    explicit CPartSupportPage(CDlgPartSheet& sheet);

    void SetPageDefaults() override;
    void UpdateData(bool save) override;

protected:
    void OnInitDialog() override;
    void Write() override;

private:
    void UpdateEnabling();
};

class CPartSegmentPage : public CPartPageBase {
public:
    static constexpr int kTemplateId = 2015;
    explicit CPartSegmentPage(CDlgPartSheet& sheet);

    void SetPageDefaults() override;
    void UpdateData(bool save) override;
    void OnSetActive() override;
    bool OnKillActive() override;

protected:
    void OnInitDialog() override;
    void Write() override;

private:
    // Enables the edits the method lets the user type in.
    void OnCustom();
};

class CPartAmbientPage : public CPartPageBase {
public:
    static constexpr int kTemplateId = 2016;
    explicit CPartAmbientPage(CDlgPartSheet& sheet);

    void SetPageDefaults() override;
    void UpdateData(bool save) override;
    void OnSetActive() override;
    void RefreshLevel();

protected:
    void OnInitDialog() override;
    void Write() override;
};

class CPartTranslatePage : public CPartPageBase {
public:
    static constexpr int kTemplateId = 2017;
    explicit CPartTranslatePage(CDlgPartSheet& sheet);

    void SetPageDefaults() override;
    void UpdateData(bool save) override;
    void OnSetActive() override;
    void UpdateControls();

protected:
    void OnInitDialog() override;
    void Write() override;
};

} // namespace kx
