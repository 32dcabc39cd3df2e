// The pictures of the templates' picture slots and of the side-view
// editors' tool buttons: every one a template names is there at 1x and 2x,
// at the slot's size, built in, and shown once the window is made.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <wx/image.h>
#include <wx/statbmp.h>
#include <wx/xml/xml.h>
#include <wx/xrc/xmlres.h>

#include "common/wx/TemplatePictures.h"
#include "dialogs/operation/DlgCreateMillingTime.h"
#include "dialogs/operation/OperationStrategyState.h"
#include "dialogs/sideview/GraphicalEditorDialog.h"
#include "harness/GuiTest.h"
#include "model/Cutter.h"
#include "model/KxProject.h"
#include "model/MillingMachine.h"
#include "support/ScriptedUserInterface.h"

namespace {

using namespace kx;

const std::filesystem::path kTemplates = KX_SOURCE_DIR "/resources/kernel/xrc";

// One picture a template asks for: its resource name (PICTURE_<id> or
// GLYPH_<control id>), its file stem and the size of its slot.
struct Slot {
    std::string where;
    std::string resource;
    std::string stem;
    wxSize size;
};

void CollectSlots(const wxXmlNode* node, const std::string& file, std::vector<Slot>& slots)
{
    static const std::regex picture("IDC_PICTURE_([0-9]+)");
    for (const wxXmlNode* child = node->GetChildren(); child; child = child->GetNext()) {
        if (child->GetName() != "object") {
            continue;
        }
        const std::string name = child->GetAttribute("name").ToStdString();
        const wxString cls = child->GetAttribute("class");
        std::smatch match;
        if (cls == "wxStaticBitmap" && std::regex_match(name, match, picture)) {
            wxSize size(-1, -1);
            for (const wxXmlNode* p = child->GetChildren(); p; p = p->GetNext())
                if (p->GetName() == "size")
                    std::sscanf(p->GetNodeContent().utf8_str(), "%d,%d", &size.x, &size.y);
            slots.push_back({file + " " + name, "PICTURE_" + match[1].str(), "picture_" + match[1].str(), size});
        } else if (cls == "wxBitmapToggleButton") {
            const int id = CGraphicalEditorDialog::ControlIdOf(name);
            slots.push_back({file + " " + name, "GLYPH_" + std::to_string(id), "glyph_" + std::to_string(id),
                             wxSize(22, 22)});
        }
        CollectSlots(child, file, slots);
    }
}

std::vector<Slot> AllSlots()
{
    std::vector<Slot> slots;
    for (const auto& entry : std::filesystem::directory_iterator(kTemplates)) {
        if (entry.path().extension() != ".xrc")
            continue;
        wxXmlDocument document;
        if (document.Load(wxString::FromUTF8(entry.path().string())))
            CollectSlots(document.GetRoot(), entry.path().filename().string(), slots);
    }
    return slots;
}

// Pictures that show something: more than one colour, and some of it
// opaque on the transparent ground.
bool ShowsSomething(const wxImage& image)
{
    std::set<unsigned long> colours;
    int opaque = 0;
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x) {
            const unsigned char a = image.HasAlpha() ? image.GetAlpha(x, y) : 255;
            opaque += a > 128;
            colours.insert((unsigned long)image.GetRed(x, y) << 24 | image.GetGreen(x, y) << 16 |
                           image.GetBlue(x, y) << 8 | a);
        }
    return colours.size() > 1 && opaque * 50 > image.GetWidth() * image.GetHeight();
}

// The pixels opaque in both whose colours differ by more than rounding.
int OpaquePixelsOff(const wxImage& a, const wxImage& b)
{
    int off = 0;
    for (int y = 0; y < a.GetHeight(); ++y)
        for (int x = 0; x < a.GetWidth(); ++x) {
            if ((a.HasAlpha() && a.GetAlpha(x, y) < 250) || (b.HasAlpha() && b.GetAlpha(x, y) < 250))
                continue;
            off += std::abs(a.GetRed(x, y) - b.GetRed(x, y)) > 8 || std::abs(a.GetGreen(x, y) - b.GetGreen(x, y)) > 8 ||
                   std::abs(a.GetBlue(x, y) - b.GetBlue(x, y)) > 8;
        }
    return off;
}

class TemplatePictures : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        wxInitAllImageHandlers();
        wxXmlResource::Get()->InitAllHandlers();
        ASSERT_TRUE(wxXmlResource::Get()->Load(wxString::FromUTF8((kTemplates / "Pictures.xrc").string())));
    }
};

TEST_F(TemplatePictures, EverySlotHasItsPictureAtItsSizeAndTwiceIt)
{
    const std::vector<Slot> slots = AllSlots();
    // The sheet pages, the dialogs and the editors' buttons all have some.
    ASSERT_GT(slots.size(), 80u);
    for (const Slot& slot : slots) {
        SCOPED_TRACE(slot.where);
        ASSERT_GT(slot.size.x, 0);
        for (int scale : {1, 2}) {
            const std::filesystem::path file =
                kTemplates / "pictures" / (slot.stem + (scale == 2 ? "@2x" : "") + ".png");
            const wxImage image(wxString::FromUTF8(file.string()), wxBITMAP_TYPE_PNG);
            ASSERT_TRUE(image.IsOk()) << file;
            EXPECT_EQ(image.GetSize(), slot.size * scale) << file;
            EXPECT_TRUE(ShowsSomething(image)) << file;
        }
        // Built in under its name, the 2x drawing itself rather than the 1x
        // one blown up.
        const wxBitmapBundle bundle = BuiltinPicture(slot.resource);
        ASSERT_TRUE(bundle.IsOk()) << slot.resource;
        EXPECT_EQ(bundle.GetDefaultSize(), slot.size);
        const wxImage twice = bundle.GetBitmap(slot.size * 2).ConvertToImage();
        ASSERT_EQ(twice.GetSize(), slot.size * 2);
        const wxImage drawn(wxString::FromUTF8((kTemplates / "pictures" / (slot.stem + "@2x.png")).string()));
        EXPECT_LT(OpaquePixelsOff(twice, drawn), twice.GetWidth() * twice.GetHeight() / 100) << slot.resource;
    }
}

// The pixels of two pictures of one size that differ, transparency
// included.
int PixelsOff(const wxImage& a, const wxImage& b)
{
    int off = 0;
    for (int y = 0; y < a.GetHeight(); ++y)
        for (int x = 0; x < a.GetWidth(); ++x) {
            const int alpha = std::abs((a.HasAlpha() ? a.GetAlpha(x, y) : 255) - (b.HasAlpha() ? b.GetAlpha(x, y) : 255));
            off += alpha > 8 || std::abs(a.GetRed(x, y) - b.GetRed(x, y)) > 8 ||
                   std::abs(a.GetGreen(x, y) - b.GetGreen(x, y)) > 8 || std::abs(a.GetBlue(x, y) - b.GetBlue(x, y)) > 8;
        }
    return off;
}

TEST_F(TemplatePictures, EachStrategyHasAPictureOfItsOwnPath)
{
    // One picture for the codes of each strategy, the circular one's
    // spiral apart; every code of the page has one.
    std::map<int, std::set<int>> codesOf;
    for (int code = 0; code <= 15; ++code)
        for (bool spiral : {false, true}) {
            const int picture = PictureOfStrategy(code, spiral);
            ASSERT_GT(picture, 0) << code;
            codesOf[picture].insert(PanelOfCode(code) * 2 + (PanelOfCode(code) == kPanelCircular && spiral));
        }
    EXPECT_EQ(PictureOfStrategy(16, false), 0);
    ASSERT_EQ(codesOf.size(), 9u) << "eight strategies and the circular spiral";
    for (const auto& [picture, strategies] : codesOf)
        EXPECT_EQ(strategies.size(), 1u) << picture << " serves more than one strategy";

    // Each drawn, built in at the page's slot size, and unlike the others.
    std::map<int, wxImage> images;
    for (const auto& entry : codesOf) {
        const int picture = entry.first;
        const wxBitmapBundle bundle = BuiltinPicture(wxString::Format("PICTURE_%d", picture));
        ASSERT_TRUE(bundle.IsOk()) << picture;
        EXPECT_EQ(bundle.GetDefaultSize(), wxSize(120, 100)) << picture;
        images[picture] = bundle.GetBitmap(wxSize(120, 100)).ConvertToImage();
        EXPECT_TRUE(ShowsSomething(images[picture])) << picture;
    }
    for (auto a = images.begin(); a != images.end(); ++a)
        for (auto b = std::next(a); b != images.end(); ++b)
            EXPECT_GT(PixelsOff(a->second, b->second), 120 * 100 / 50) << a->first << " and " << b->first << " look alike";
}

TEST_F(TemplatePictures, AMissingPictureGivesNoneRatherThanAnotherOne)
{
    EXPECT_FALSE(BuiltinPicture("PICTURE_1").IsOk());
}

TEST_F(TemplatePictures, ADialogShowsThePictureOfItsSlot)
{
    ASSERT_TRUE(wxXmlResource::Get()->Load(wxString::FromUTF8((kTemplates / "DlgCreateMillingTime.xrc").string())));
    kxtest::ScriptedUserInterface ui;
    MillingMachine machine;
    Cutter cutter;
    KxProject project("", "part", "operation", &machine, &cutter, false, nullptr);
    CDlgCreateMillingTime dialog(project.GetPart(0), 0, false, nullptr);
    wxSize shown;
    bool onScreen = false;
    kxtest::RunModal([&] { return dialog.DoModal(); },
                     [&](wxDialog& dlg) {
                         if (auto* slot = dynamic_cast<wxStaticBitmap*>(dlg.FindWindow(XRCID("IDC_PICTURE_2105")))) {
                             shown = slot->GetBitmap().IsOk() ? slot->GetBitmap().GetSize() : wxSize();
                             onScreen = slot->IsShownOnScreen();
                         }
                         dlg.EndModal(wxID_OK);
                     });
    EXPECT_TRUE(onScreen);
    EXPECT_EQ(shown, wxSize(64, 64));
}

} // namespace
