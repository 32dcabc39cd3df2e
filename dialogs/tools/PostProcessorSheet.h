#pragma once

#include <string>
#include <vector>

#include "common/wx/KXPropertySheet.h"
#include "dialogs/tools/PostProcessorPageStates.h"

class wxCommandEvent;
class wxHelpEvent;
class wxInitDialogEvent;

namespace kx {

class PostProcessor;
class CPostpGeneralPage;
class CPostpFeedratePage;

// "PostProcessor": the seven pages on one postprocessor. OK writes what the
// shown pages hold into it; a page that refuses keeps the sheet open on it.
class CPostProcessorSheet : public CKXPropertySheet {
public:
    static constexpr int kFirstTemplateId = 2036;

    // fileName is the caller's: the General page shows it and writes it
    // back on OK; it can be changed only when fileNameEditable (a new
    // postprocessor).
    CPostProcessorSheet(PostProcessor& post, std::string* fileName, bool fileNameEditable, wxWindow* parent,
                        std::size_t firstPage);

    CPostpGeneralPage& GeneralPage() const { return *m_general; }
    CPostpFeedratePage& FeedratePage() const { return *m_feedrate; }

private:
    void OnHelp(wxCommandEvent& event);

    CPostpGeneralPage* m_general;
    CPostpFeedratePage* m_feedrate;
};

// The base of the seven pages: its values live in a state of its own,
// moved in and out of the controls by the bindings the page declares; any
// change of a control takes the values and shows the example line again.
class CPostPageBase : public CKXPropertyPage {
public:
    CPostPageBase(PostProcessor& post, const char* templateName, int templateId, unsigned captionId);

    void OnSetActive() override;
    // Takes the controls' values; a number out of its range keeps the page
    // with a message.
    bool OnKillActive() override;
    bool TransferDataToWindow() override;

    // Takes the controls' values; when they pass their ranges, enables the
    // controls and shows the example again.
    void Refresh();
    // Shows the example text, with its "^\N" and "^\V" marks, under
    // "Example:".
    virtual void UpdateExample();
    // What takes the place of "^\V" in the example.
    virtual std::string GetExampleValue() const { return {}; }

protected:
    void BindText(const char* name, std::string* value) { m_bindings.push_back({Text, {name}, value}); }
    void BindCheck(const char* name, bool* value) { m_bindings.push_back({Check, {name}, value}); }
    void BindRadios(std::vector<const char*> names, int* index) { m_bindings.push_back({Radio, std::move(names), index}); }
    void BindChoice(const char* name, int* index) { m_bindings.push_back({Choice, {name}, index}); }
    // A factor shown with decimals decimals.
    void BindFactor(const char* name, double* value, int decimals)
    {
        m_bindings.push_back({Factor, {name}, value, decimals});
    }
    // The number fields, each exchanged through an integer validator with
    // its range.
    void BindIntegers(std::vector<IntegerField> fields) { m_integers = std::move(fields); }

    // The page's controls as their state allows; called after every
    // exchange.
    virtual void EnableControls() {}
    // Fills lists before the first exchange.
    virtual void FillLists() {}
    void EnableNamed(std::initializer_list<const char*> names, bool enable);
    CPostProcessorSheet* Sheet() const;

    PostProcessor& m_post;
    std::string m_example;

private:
    enum Kind { Text, Check, Radio, Choice, Factor };
    struct Binding {
        Kind kind;
        std::vector<const char*> names;
        void* value;
        int decimals = 0;
    };

    // Takes the controls' values into the state; false (with its message
    // when tell) for a number out of its range.
    bool Exchange(bool tell);
    void OnInitPage(wxInitDialogEvent& event);
    void OnControl(wxCommandEvent& event);
    void OnHelpKey(wxHelpEvent& event);

    int m_templateId;
    std::vector<Binding> m_bindings;
    std::vector<IntegerField> m_integers;
    bool m_filling = false;
};

class CPostpGeneralPage : public CPostPageBase {
public:
    CPostpGeneralPage(PostProcessor& post, std::string* fileName, bool fileNameEditable);

    bool OnApply() override;
    const GeneralPageState& State() const { return m_state; }

protected:
    void EnableControls() override;

private:
    GeneralPageState m_state;
    std::string* m_fileName;
};

class CPostpStartEndPage : public CPostPageBase {
public:
    explicit CPostpStartEndPage(PostProcessor& post);

    bool OnApply() override;

private:
    StartEndPageState m_state;
};

class CPostpMovementPage : public CPostPageBase {
public:
    explicit CPostpMovementPage(PostProcessor& post);

    bool OnApply() override;
    void UpdateExample() override;

protected:
    void FillLists() override;

private:
    MovementPageState m_state;
};

class CPostpRapidPage : public CPostPageBase {
public:
    explicit CPostpRapidPage(PostProcessor& post);

    bool OnApply() override;
    void UpdateExample() override;

protected:
    void EnableControls() override;

private:
    RapidPageState m_state;
};

// The Feedrate and Spindlespeed pages share their layout and rules.
class CPostpRatePage : public CPostPageBase {
public:
    bool OnApply() override;
    void UpdateExample() override;
    std::string GetExampleValue() const override { return m_state.ExampleValue(); }
    const RatePageState& State() const { return m_state; }

protected:
    CPostpRatePage(PostProcessor& post, RatePageState::Kind kind, const char* templateName, int templateId,
                   unsigned captionId);
    void EnableControls() override;

    RatePageState m_state;
};

class CPostpFeedratePage : public CPostpRatePage {
public:
    explicit CPostpFeedratePage(PostProcessor& post);

protected:
    void FillLists() override;
};

class CPostpSpindlespeedPage : public CPostpRatePage {
public:
    explicit CPostpSpindlespeedPage(PostProcessor& post);
};

class CPostpToolchangePage : public CPostPageBase {
public:
    explicit CPostpToolchangePage(PostProcessor& post);

    bool OnApply() override;
    void UpdateExample() override;
    std::string GetExampleValue() const override { return "1"; }

protected:
    void EnableControls() override;

private:
    ToolchangePageState m_state;
};

} // namespace kx
