// Dialog templates (language module first, built-in second, faulty
// translations falling back), the one dialog font, and the remembered
// placement of CKXDialog.
#include <optional>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/dialog.h>
#include <wx/display.h>
#include <wx/frame.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/xrc/xmlres.h>

#include "common/RegistryHelpers.h"
#include "common/wx/DialogTemplates.h"
#include "common/wx/KXDialog.h"
#include "common/wx/WindowPlacement.h"
#include "harness/GuiTest.h"
#include "support/ScopedRegistry.h"

namespace {

using kxtest::RunModal;

using kxtest::ExpectDialogFontEverywhere;
using kxtest::LanguageModuleInUse;

// The two texts tell which copy of a template was loaded, since the test reads nothing but the
// IDC_LABEL control to find out where the dialog came from.
const char kBuiltinLabel[] = "Built-in";
const char kLanguageLabel[] = "From the language module";

// A window without IDC_LABEL gives a placeholder instead of a null dereference, so the comparison
// in the caller fails with a readable text and the test program goes on.
wxString LabelOf(wxWindow* dialog)
{
    auto* label = XRCCTRL(*dialog, "IDC_LABEL", wxStaticText);
    return label ? label->GetLabel() : wxString("(no label)");
}

// One lookup: the template asked for, whether the language module is in use meanwhile, and the
// label that proves which copy was shown.
struct LookupCase {
    const char* templateName;
    bool languageModule;
    const char* expectedLabel;
};

void PrintTo(const LookupCase& c, std::ostream* os)
{
    *os << c.templateName << (c.languageModule ? " with" : " without") << " the language module";
}

class TemplateLookup : public testing::TestWithParam<LookupCase> {};

TEST_P(TemplateLookup, ShowsTheRightTemplateInTheDialogFont)
{
    const LookupCase& c = GetParam();
    // The optional is filled only in the cases that need the module. It is declared before the
    // dialog, so it is destroyed after it and the module stays in use for the dialog's whole life.
    std::optional<LanguageModuleInUse> language;
    if (c.languageModule)
        language.emplace();
    // Both counters are compared by difference, so dialogs and errors from tests that ran earlier
    // do not matter.
    const int errorsBefore = kxtest::LoggedErrors();
    const int modalsBefore = kxtest::ModalDialogsEntered();

    kx::CKXDialog dialog(c.templateName, nullptr);
    bool seen = false;
    // RunModal gets two callables: the first opens the dialog and blocks, the second is handed the
    // dialog once it is up. EndModal with wxID_OK in the second is what makes DoModal return, and
    // that value comes back as the result.
    const int result = RunModal([&] { return dialog.DoModal(); }, [&](wxDialog& shown) {
        seen = true;
        EXPECT_EQ(&shown, &dialog);
        EXPECT_EQ(LabelOf(&shown), c.expectedLabel);
        ExpectDialogFontEverywhere(&shown);
        shown.EndModal(wxID_OK);
    });
    // Without this check a callback that never ran would go unnoticed, as the expectations inside
    // it would simply not be evaluated.
    EXPECT_TRUE(seen);
    EXPECT_EQ(result, wxID_OK);
    // A faulty translation is passed over quietly: no error box, no log.
    EXPECT_EQ(kxtest::ModalDialogsEntered(), modalsBefore + 1);
    EXPECT_EQ(kxtest::LoggedErrors(), errorsBefore);
}

INSTANTIATE_TEST_SUITE_P(
    Dialogs, TemplateLookup,
    testing::Values(
        LookupCase{"IDD_TEST_TRANSLATED", false, kBuiltinLabel},
        LookupCase{"IDD_TEST_TRANSLATED", true, kLanguageLabel},
        LookupCase{"IDD_TEST_PLAIN", true, kBuiltinLabel},
        LookupCase{"IDD_TEST_LANGUAGE_ONLY", true, kLanguageLabel},
        LookupCase{"IDD_TEST_BROKEN_FILE", true, kBuiltinLabel},
        LookupCase{"IDD_TEST_MISSING_CONTROL", true, kBuiltinLabel},
        LookupCase{"IDD_TEST_OTHER_CLASS", true, kBuiltinLabel},
        LookupCase{"IDD_TEST_UNKNOWN_CLASS", true, kBuiltinLabel},
        LookupCase{"IDD_TEST_NOT_A_DIALOG", true, kBuiltinLabel}),
    [](const testing::TestParamInfo<LookupCase>& info) {
        // Adding 4 skips the "IDD_" prefix, so IDD_TEST_PLAIN with the module becomes
        // TEST_PLAIN_WithLanguageModule. The suffix is needed because IDD_TEST_TRANSLATED appears
        // twice and googletest wants unique parameter names.
        return std::string(info.param.templateName + 4) +
               (info.param.languageModule ? "_WithLanguageModule" : "_BuiltInOnly");
    });

TEST(DialogTemplates, MissingEverywhereGivesNoWindow)
{
    // Taken before the first attempt and compared after the last one, so it covers all three
    // failures: none of them may enter a modal loop, not even for an error box.
    const int modalsBefore = kxtest::ModalDialogsEntered();
    // Present only in the language module, which is not loaded.
    kx::CKXDialog modal("IDD_TEST_LANGUAGE_ONLY", nullptr);
    EXPECT_EQ(modal.DoModal(), -1);
    EXPECT_EQ(modal.GetHandle(), nullptr);

    // From here on the language module is in use too, so the unknown name has been looked for in
    // both places before -1 or false is returned.
    LanguageModuleInUse language;
    kx::CKXDialog nowhere("IDD_NO_SUCH_TEMPLATE", nullptr);
    EXPECT_EQ(nowhere.DoModal(), -1);
    kx::CKXDialog modeless;
    EXPECT_FALSE(modeless.Create("IDD_NO_SUCH_TEMPLATE", nullptr));
    EXPECT_EQ(modeless.GetHandle(), nullptr);
    EXPECT_EQ(kxtest::ModalDialogsEntered(), modalsBefore);
}

TEST(DialogTemplates, ModelessDialogComesFromTheLanguageModuleInTheDialogFont)
{
    LanguageModuleInUse language;
    // Allocated with new because a modeless dialog is given up through Destroy, after which wx
    // deletes the object itself. A dialog on the stack would be deleted twice.
    auto* dialog = new kx::CKXDialog;
    ASSERT_TRUE(dialog->Create("IDD_TEST_TRANSLATED", nullptr));
    // Create only builds the window. Showing it is a separate step for the caller, and the label
    // and font are looked at after that.
    EXPECT_FALSE(dialog->IsShown());
    ASSERT_TRUE(kxtest::ShowAndWait(dialog));
    EXPECT_EQ(LabelOf(dialog), kLanguageLabel);
    ExpectDialogFontEverywhere(dialog);
    // A second Create on a dialog that has its window fails.
    EXPECT_FALSE(dialog->Create("IDD_TEST_PLAIN", nullptr));
    dialog->Destroy();
}

TEST(DialogTemplates, TemplateCentringAndPositionSurviveTheFontChange)
{
    kx::CKXDialog dialog("IDD_TEST_PLAIN", nullptr);
    // This callback does not end the dialog, so closing it is left to RunModal.
    RunModal([&] { return dialog.DoModal(); }, [&](wxDialog& shown) {
        EXPECT_EQ(shown.GetPosition(), wxPoint(60, 70));
        // The layout was redone for the dialog font: everything fits.
        EXPECT_GE(shown.GetSize().x, shown.GetBestSize().x);
        // The comparison is "at least" and not "equal", because a template may ask for more room
        // than its controls need. Only a dialog smaller than its best size would cut something
        // off.
        EXPECT_GE(shown.GetSize().y, shown.GetBestSize().y);
    });
}

// ---------------------------------------------------------------------------
// Placement

constexpr char kPlacementName[] = "TestDialogPlacement";

// The placement name is set in the constructor body, before any window exists. It names the value
// under "Settings" that StoredFields reads back, so both must use kPlacementName.
class PlacementDialog : public kx::CKXDialog {
public:
    PlacementDialog() : CKXDialog("IDD_TEST_PLACEMENT", nullptr) { m_placementName = kPlacementName; }
};

// The stored record, read field by field as little-endian 32-bit numbers.
std::vector<std::int32_t> StoredFields()
{
    std::vector<unsigned char> bytes;
    // A missing value gives an empty list, which the size assertion in the callers turns into a
    // clean failure before any field is indexed.
    if (!kx::KernelProfile().GetBinary("Settings", kPlacementName, bytes))
        return {};
    std::vector<std::int32_t> fields;
    // Four bytes make one field, lowest byte first: 2C 01 00 00 becomes 300. The top byte is
    // widened to unsigned before the shift by 24, so that FF FF FF FF comes out as -1 without
    // overflowing a signed int.
    for (std::size_t at = 0; at + 4 <= bytes.size(); at += 4)
        fields.push_back(static_cast<std::int32_t>(bytes[at] | bytes[at + 1] << 8 |
                                                   bytes[at + 2] << 16 |
                                                   static_cast<std::uint32_t>(bytes[at + 3]) << 24));
    if (bytes.size() % 4 != 0)
        fields.push_back(-12345); // marks a size that is no multiple of 4
    return fields;
}

// Builds the same layout that StoredFields takes apart: eleven fields of four bytes, 44 bytes in
// all, which is also the value of the first field. Field 2 is the show state and fields 7 to 10
// are left, top, right and bottom. Right and bottom lie one past the rectangle, so (100, 120, 400,
// 300) is written as 100, 120, 500, 420.
std::vector<unsigned char> Record(std::int32_t showCmd, const wxRect& normal)
{
    std::vector<unsigned char> bytes;
    auto put = [&](std::int32_t value) {
        // The value is made unsigned before shifting, so the fields holding -1 are split into four
        // FF bytes in a well-defined way.
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<unsigned char>(static_cast<std::uint32_t>(value) >> (8 * i)));
    };
    for (std::int32_t field : {44, 0, showCmd, -1, -1, -1, -1, normal.GetLeft(), normal.GetTop(),
                               normal.GetLeft() + normal.GetWidth(), normal.GetTop() + normal.GetHeight()})
        put(field);
    return bytes;
}

// Each call builds a new dialog, so the rectangle it returns can come only from the store or from
// the template. It is read while the dialog is up, and a caller that does not care about the
// minimised state passes nothing.
wxRect OpenPlacementDialog(bool* iconized = nullptr)
{
    PlacementDialog dialog;
    wxRect rect;
    RunModal([&] { return dialog.DoModal(); }, [&](wxDialog& shown) {
        rect = shown.GetRect();
        if (iconized)
            *iconized = shown.IsIconized();
    });
    return rect;
}

TEST(DialogPlacement, FirstWhereTheTemplatePutsItThenWhereItWasClosed)
{
    // Declared outside the inner block, so it covers both the dialog that stores its placement and
    // the later one that reads it.
    kxtest::ScopedRegistry registry;
    const wxRect moved(300, 200, 420, 260);
    {
        PlacementDialog dialog;
        RunModal([&] { return dialog.DoModal(); }, [&](wxDialog& shown) {
            EXPECT_EQ(shown.GetPosition(), wxPoint(40, 50));
            shown.SetSize(moved);
            // A window manager may apply the new size later. Ending the dialog before the
            // rectangle has arrived could store the old one.
            EXPECT_TRUE(kxtest::WaitFor([&] { return shown.GetRect() == moved; }));
            shown.EndModal(wxID_OK);
        });
        // Stored as soon as the dialog was closed.
        const std::vector<std::int32_t> fields = StoredFields();
        ASSERT_EQ(fields.size(), 11u);
        EXPECT_EQ(fields[0], 44);
        EXPECT_EQ(fields[2], 1); // normal state
        // Left and top are as set, while right and bottom are sums: 300 + 420 = 720 and 200 + 260
        // = 460.
        EXPECT_EQ((std::vector<std::int32_t>(fields.begin() + 7, fields.end())),
                  (std::vector<std::int32_t>{300, 200, 720, 460}));
    }
    registry.reload();
    // The first dialog is gone by now, so its rectangle can reach the second one only through what
    // was stored.
    EXPECT_EQ(OpenPlacementDialog(), moved);
}

TEST(DialogPlacement, ModelessDialogRemembersWhereItWasDestroyed)
{
    kxtest::ScopedRegistry registry;
    auto* dialog = new PlacementDialog;
    ASSERT_TRUE(dialog->Create("IDD_TEST_PLACEMENT", nullptr));
    ASSERT_TRUE(kxtest::ShowAndWait(dialog));
    dialog->Move(222, 111);
    dialog->Destroy();
    // No event loop runs between Destroy and this read. The placement must therefore be written
    // during Destroy itself, not when wx deletes the window later.
    const std::vector<std::int32_t> fields = StoredFields();
    ASSERT_EQ(fields.size(), 11u);
    EXPECT_EQ(fields[7], 222);
    EXPECT_EQ(fields[8], 111);
}

// A frame whose minimised and maximised states are its own record, so the
// placement pair can be watched without a window manager to carry them out.
class RecordedStateFrame : public wxFrame {
public:
    explicit RecordedStateFrame(const wxRect& rect)
        : wxFrame(nullptr, wxID_ANY, "State", rect.GetPosition(), rect.GetSize())
    {
    }
    bool IsIconized() const override { return iconized; }
    // Only requests to minimise are counted. The flag alone could not tell a window that was never
    // minimised from one that was minimised and brought back.
    void Iconize(bool iconize) override
    {
        iconized = iconize;
        iconizeRequests += iconize ? 1 : 0;
    }
    bool IsMaximized() const override { return maximized; }
    // Only the flag changes here, not the size. The full size that goes with maximising is
    // reported separately by the tests.
    void Maximize(bool maximize) override { maximized = maximize; }

    bool iconized = false;
    bool maximized = false;
    int iconizeRequests = 0;
};

// One window state at closing, the number stored for it (1 normal, 2 minimised, 3 maximised) and
// whether the next window is maximised.
struct StateCase {
    const char* what;
    bool iconized, maximized;
    std::int32_t storedShow;
    bool restoredMaximized;
};

TEST(WindowPlacementPair, KeepsTheStateButNeverBringsAWindowBackMinimised)
{
    const StateCase cases[] = {
        {"normal", false, false, 1, false},
        {"minimised", true, false, 2, false},
        {"maximised", false, true, 3, true},
    };
    const wxRect normal(110, 90, 320, 210);
    for (const StateCase& c : cases) {
        SCOPED_TRACE(c.what);
        kxtest::ScopedRegistry registry;
        auto* closed = new RecordedStateFrame(normal);
        closed->iconized = c.iconized;
        closed->maximized = c.maximized;
        EXPECT_TRUE(kx::SaveWindowPlacement(closed, kPlacementName));
        closed->Destroy();
        const std::vector<std::int32_t> fields = StoredFields();
        ASSERT_EQ(fields.size(), 11u);
        EXPECT_EQ(fields[2], c.storedShow);
        EXPECT_EQ((std::vector<std::int32_t>(fields.begin() + 7, fields.end())),
                  (std::vector<std::int32_t>{110, 90, 430, 300}));

        // The new frame starts with a different rectangle, so finding the old one afterwards
        // proves that it was restored. Stored, that rectangle reads 110, 90, 430, 300.
        auto* opened = new RecordedStateFrame(wxRect(10, 10, 50, 40));
        EXPECT_TRUE(kx::RestoreWindowPlacement(opened, kPlacementName));
        EXPECT_EQ(opened->GetRect(), normal);
        // Matters for the minimised case: 2 is in the record, yet the frame gets its normal
        // rectangle and is never asked to minimise.
        EXPECT_EQ(opened->iconizeRequests, 0);
        EXPECT_FALSE(opened->iconized);
        EXPECT_EQ(opened->maximized, c.restoredMaximized);
        opened->Destroy();
    }
    EXPECT_FALSE(kx::SaveWindowPlacement(nullptr, kPlacementName));
    EXPECT_FALSE(kx::RestoreWindowPlacement(nullptr, kPlacementName));
}

// What the window manager tells a window while it maximises it, in the
// order it chooses, and what the user does next.
// MaximisedSize is always the work area of the screen.
enum class Step { Maximise, MaximisedSize, Restore, MoveTo };

// The window manager's report of a new size or state, as wx hands it on.
void Report(RecordedStateFrame* frame, Step step, const wxRect& rect)
{
    switch (step) {
    case Step::Maximise: {
        // The flag is set before the event goes out, so a handler that asks IsMaximized already
        // sees the new state. HandleWindowEvent runs the handlers at once, so they are done when
        // Report returns.
        frame->maximized = true;
        wxMaximizeEvent event(frame->GetId());
        event.SetEventObject(frame);
        frame->HandleWindowEvent(event);
        return;
    }
    case Step::Restore:
        // The flag is cleared first, then the case falls through to the size report, so the
        // restored size arrives at a frame that is no longer maximised.
        frame->maximized = false;
        [[fallthrough]];
    case Step::MaximisedSize:
    case Step::MoveTo: {
        // The maximised size is the work area of the screen.
        const wxRect to = step == Step::MaximisedSize ? wxDisplay(0u).GetClientArea() : rect;
        // The frame takes the new rectangle before the event is sent, because a handler may ask
        // the frame for it. The event itself carries only the size.
        frame->SetSize(to);
        wxSizeEvent event(to.GetSize(), frame->GetId());
        event.SetEventObject(frame);
        frame->HandleWindowEvent(event);
        return;
    }
    }
}

// A sequence of reports and the record expected after it. The rectangle of a step is left empty
// for Maximise, which ignores it, and for MaximisedSize, which uses the work area.
struct MaximiseCase {
    const char* what;
    std::vector<std::pair<Step, wxRect>> steps;
    std::int32_t storedShow;
    wxRect storedNormal;
};

void PrintTo(const MaximiseCase& c, std::ostream* os)
{
    *os << c.what;
}

class MaximisedPlacement : public testing::TestWithParam<MaximiseCase> {};

const wxRect kNormal(110, 90, 320, 210);

TEST_P(MaximisedPlacement, KeepsTheRectangleFromBeforeMaximising)
{
    const MaximiseCase& c = GetParam();
    kxtest::ScopedRegistry registry;
    auto* closed = new RecordedStateFrame(wxRect(10, 10, 50, 40));
    // Nothing stored yet: the window keeps its place and is followed.
    EXPECT_FALSE(kx::RestoreWindowPlacement(closed, kPlacementName));
    Report(closed, Step::MoveTo, kNormal);
    for (const auto& [step, rect] : c.steps)
        Report(closed, step, rect);
    EXPECT_TRUE(kx::SaveWindowPlacement(closed, kPlacementName));
    closed->Destroy();
    const std::vector<std::int32_t> fields = StoredFields();
    ASSERT_EQ(fields.size(), 11u);
    EXPECT_EQ(fields[2], c.storedShow);
    // GetRight and GetBottom name the last pixel inside, hence the added 1: for kNormal they are
    // 429 and 299, and 430 and 300 are stored.
    const wxRect& n = c.storedNormal;
    EXPECT_EQ((std::vector<std::int32_t>(fields.begin() + 7, fields.end())),
              (std::vector<std::int32_t>{n.GetLeft(), n.GetTop(), n.GetRight() + 1, n.GetBottom() + 1}));

    // The next start: maximised again, and when the window manager has
    // made it full size, it still goes back to the stored rectangle.
    auto* opened = new RecordedStateFrame(wxRect(10, 10, 50, 40));
    EXPECT_TRUE(kx::RestoreWindowPlacement(opened, kPlacementName));
    EXPECT_EQ(opened->GetRect(), c.storedNormal);
    EXPECT_EQ(opened->maximized, c.storedShow == 3);
    // The full size is reported before the second save. If that size were taken for the normal
    // one, the record would now hold the work area instead of the earlier rectangle.
    if (c.storedShow == 3)
        Report(opened, Step::MaximisedSize, {});
    EXPECT_TRUE(kx::SaveWindowPlacement(opened, kPlacementName));
    opened->Destroy();
    const std::vector<std::int32_t> again = StoredFields();
    ASSERT_EQ(again.size(), 11u);
    EXPECT_EQ(std::vector<std::int32_t>(again.begin() + 7, again.end()),
              std::vector<std::int32_t>(fields.begin() + 7, fields.end()));
}

// The hard row is "size before state": the work-area size arrives while IsMaximized is still false
// and must not replace kNormal. After a restore, 1 is stored with the last rectangle reported.
INSTANTIATE_TEST_SUITE_P(
    Frames, MaximisedPlacement,
    testing::Values(
        MaximiseCase{"state before size", {{Step::Maximise, {}}, {Step::MaximisedSize, {}}}, 3, kNormal},
        MaximiseCase{"size before state", {{Step::MaximisedSize, {}}, {Step::Maximise, {}}}, 3, kNormal},
        MaximiseCase{"moved, then maximised",
                     {{Step::MoveTo, wxRect(200, 150, 300, 200)}, {Step::MaximisedSize, {}}, {Step::Maximise, {}}},
                     3,
                     wxRect(200, 150, 300, 200)},
        MaximiseCase{"maximised and restored",
                     {{Step::Maximise, {}}, {Step::MaximisedSize, {}}, {Step::Restore, kNormal}},
                     1,
                     kNormal},
        MaximiseCase{"restored and moved",
                     {{Step::Maximise, {}},
                      {Step::MaximisedSize, {}},
                      {Step::Restore, kNormal},
                      {Step::MoveTo, wxRect(60, 70, 330, 220)}},
                     1,
                     wxRect(60, 70, 330, 220)}));

// A raw record and the rectangle the dialog should open with. An empty expected rectangle means
// the record must be ignored.
struct StoredCase {
    const char* what;
    std::vector<unsigned char> stored;
    wxRect expected;
};

void PrintTo(const StoredCase& c, std::ostream* os)
{
    *os << c.what;
}

class StoredPlacement : public testing::TestWithParam<StoredCase> {};

TEST_P(StoredPlacement, IsAppliedOnlyWhenSound)
{
    kxtest::ScopedRegistry registry;
    const StoredCase& c = GetParam();
    ASSERT_TRUE(kx::KernelProfile().WriteBinary("Settings", kPlacementName, c.stored));
    // Starts as true, so the check at the end passes only if the callback has really run and
    // written the state.
    bool iconized = true;
    const wxRect rect = OpenPlacementDialog(&iconized);
    // A default wxRect has width 0 and marks the records to be refused. For those only the
    // position is compared, as the test fixes no size for the template.
    if (c.expected.GetWidth() > 0)
        EXPECT_EQ(rect, c.expected);
    else
        EXPECT_EQ(rect.GetPosition(), wxPoint(40, 50)) << "the template's position";
    EXPECT_FALSE(iconized);
}

// Works on its own copy. Cutting to 43 bytes leaves a record one byte short of 44, while the
// TooLong row adds a byte to reach 45.
std::vector<unsigned char> Cut(std::vector<unsigned char> bytes, std::size_t size)
{
    bytes.resize(size);
    return bytes;
}

INSTANTIATE_TEST_SUITE_P(
    Dialogs, StoredPlacement,
    testing::Values(
        StoredCase{"ClosedNormal", Record(1, wxRect(100, 120, 400, 300)), wxRect(100, 120, 400, 300)},
        // Closed minimised: back in its normal state at its normal place.
        StoredCase{"ClosedMinimised", Record(2, wxRect(130, 90, 380, 250)), wxRect(130, 90, 380, 250)},
        // Left on a display that is gone: brought onto the screen, same size.
        StoredCase{"OffTheScreen", Record(1, wxRect(5000, 4000, 300, 200)), wxRect(0, 0, 300, 200)},
        StoredCase{"TooShort", Cut(Record(1, wxRect(100, 120, 400, 300)), 43), wxRect()},
        StoredCase{"TooLong", [] {
                       auto bytes = Record(1, wxRect(100, 120, 400, 300));
                       bytes.push_back(0);
                       return bytes;
                   }(), wxRect()},
        StoredCase{"EmptyRectangle", Record(1, wxRect(100, 120, 0, 300)), wxRect()},
        StoredCase{"Empty", {}, wxRect()}),
    [](const testing::TestParamInfo<StoredCase>& info) { return std::string(info.param.what); });

} // namespace
