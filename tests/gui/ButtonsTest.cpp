// Image, hover and split buttons: where the image goes, when a face shows,
// and which part of the split button sends what.
#include <vector>

#include <gtest/gtest.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/panel.h>
#include <wx/timer.h>

#include "common/wx/ImageButtonWithStyle.h"
#include "harness/GuiTest.h"

namespace {

using namespace kx;
using kxtest::WaitFor;

// One row for PlaceImage: expected is the top left corner of the image, in the same coordinates as
// area, for the given alignment bits.
struct PlaceCase {
    wxRect area;
    wxSize image;
    long style;
    wxPoint expected;
};

TEST(ImagePlacement, FollowsTheAlignmentBits)
{
    // With no bits both axes centre: x is 10 + (100 - 16) / 2 = 52 and y is 20 + (50 - 8) / 2 =
    // 41. Left adds one pixel, 10 + 1 = 11, while right and bottom sit flush: 10 + 100 - 16 = 94
    // and 20 + 50 - 8 = 62. One bit leaves the other axis centred. For oversized images, -1 / 2
    // gives 0 and -3 / 2 gives -1, hence 5 and 4.
    const PlaceCase cases[] = {
        {{10, 20, 100, 50}, {16, 8}, 0, {52, 41}},
        {{10, 20, 100, 50}, {16, 8}, wxBU_LEFT | wxBU_BOTTOM, {11, 62}},
        {{10, 20, 100, 50}, {16, 8}, wxBU_RIGHT | wxBU_TOP, {94, 20}},
        {{10, 20, 100, 50}, {16, 8}, wxBU_LEFT, {11, 41}},
        {{10, 20, 100, 50}, {16, 8}, wxBU_BOTTOM, {52, 62}},
        // Odd room splits toward the top left.
        {{0, 0, 9, 9}, {4, 4}, 0, {2, 2}},
        // An image larger than the area: the division truncates toward zero.
        {{5, 5, 15, 15}, {16, 16}, 0, {5, 5}},
        {{5, 5, 14, 14}, {17, 17}, 0, {4, 4}},
    };
    for (const PlaceCase& c : cases)
        EXPECT_EQ(PlaceImage(c.area, c.image, c.style), c.expected)
            << "area " << c.area.x << "," << c.area.y << " " << c.area.width << "x" << c.area.height
            << " style " << c.style;
}

// One exact colour without mask or alpha, so Extent can find the image again by comparing pixels.
wxBitmap SolidBitmap(int width, int height, const wxColour& colour)
{
    wxImage image(width, height);
    image.SetRGB(wxRect(0, 0, width, height), colour.Red(), colour.Green(), colour.Blue());
    return wxBitmap(image);
}

// Draws the button through its own Render into a bitmap of its client size, so the result does not
// depend on what covers the window on screen.
wxImage Snapshot(CImageButtonWithStyle* button)
{
    const wxSize size = button->GetClientSize();
    wxBitmap bitmap(size.x, size.y);
    {
        // The inner scope ends the DC before the bitmap is read; until then the bitmap is still
        // selected into it.
        wxMemoryDC dc(bitmap);
        button->Render(dc);
    }
    return bitmap.ConvertToImage();
}

// The bounding box of the pixels of colour.
wxRect Extent(const wxImage& image, const wxColour& colour)
{
    // Stays empty when no pixel matches, which the disabled button's test relies on.
    wxRect box;
    // The match is exact: a pixel one level off in a single channel does not count, so a greyed or
    // blended image is not found.
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x)
            if (image.GetRed(x, y) == colour.Red() && image.GetGreen(x, y) == colour.Green() &&
                image.GetBlue(x, y) == colour.Blue())
                box = box.IsEmpty() ? wxRect(x, y, 1, 1) : box.Union(wxRect(x, y, 1, 1));
    return box;
}

// Pixels outside the rectangle that differ from colour.
int OthersOutside(const wxImage& image, const wxRect& inside, const wxColour& colour)
{
    // Zero means that the surroundings are plain background; a border, a face or a focus rectangle
    // in another colour raises the count.
    int count = 0;
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x)
            if (!inside.Contains(x, y) &&
                (image.GetRed(x, y) != colour.Red() || image.GetGreen(x, y) != colour.Green() ||
                 image.GetBlue(x, y) != colour.Blue()))
                ++count;
    return count;
}

class Buttons : public testing::Test {
protected:
    void SetUp() override
    {
        // The frame owns the panel and the panel owns the buttons made in the tests, so destroying
        // the frame in TearDown frees them too.
        frame_ = new wxFrame(nullptr, wxID_ANY, "Buttons", wxPoint(20, 20), wxSize(400, 300));
        panel_ = new wxPanel(frame_);
        // A strong green, far from the red of kImage, lets the tests tell bare panel, button face
        // and image apart by colour.
        panel_->SetBackgroundColour(wxColour(10, 200, 10));
    }
    void TearDown() override { frame_->Destroy(); }

    const wxColour kImage{250, 0, 0};
    wxFrame* frame_ = nullptr;
    wxPanel* panel_ = nullptr;
};

TEST_F(Buttons, ImageSitsWhereTheStyleSays)
{
    // On a 60 by 40 button the content runs from 3 to 57 across and from 3 to 37 down, so the
    // image starts at x 3 + 1 = 4 and y 37 - 6 = 31.
    auto* button = new CImageButtonWithStyle(panel_, 101, SolidBitmap(8, 6, kImage), wxPoint(10, 10),
                                             wxSize(60, 40), wxBU_LEFT | wxBU_BOTTOM);
    ASSERT_TRUE(kxtest::ShowAndWait(frame_));
    const wxRect image = Extent(Snapshot(button), kImage);
    // One pixel right of the content's left edge, on its bottom edge; the
    // content is the face less 3 pixels.
    EXPECT_EQ(image, wxRect(4, 40 - 3 - 6, 8, 6));
}

TEST_F(Buttons, DisabledButtonShowsItsImageInTheDisabledLook)
{
    auto* button = new CImageButtonWithStyle(panel_, 101, SolidBitmap(8, 6, kImage), wxPoint(10, 10),
                                             wxSize(60, 40));
    ASSERT_TRUE(kxtest::ShowAndWait(frame_));
    // Taken before Disable, as the reference for where the greyed image must appear.
    const wxRect enabled = Extent(Snapshot(button), kImage);
    EXPECT_EQ(enabled.GetSize(), wxSize(8, 6));
    button->Disable();
    const wxImage disabled = Snapshot(button);
    EXPECT_TRUE(Extent(disabled, kImage).IsEmpty()) << "the image is no longer in its colours";
    // Still drawn, in the same place: its pixels all alike and unlike the face around it.
    const auto colourAt = [&](int x, int y) {
        return wxColour(disabled.GetRed(x, y), disabled.GetGreen(x, y), disabled.GetBlue(x, y));
    };
    // The image's top left pixel serves as the sample. The extent of that colour equals the old
    // rectangle only if it reaches the image's edges and does not occur elsewhere on the button.
    const wxColour drawn = colourAt(enabled.x, enabled.y);
    EXPECT_EQ(Extent(disabled, drawn), enabled);
    EXPECT_NE(colourAt(enabled.x - 2, enabled.y), drawn);
}

TEST_F(Buttons, HoverButtonShowsAFaceOnlyUnderThePointerAndNeverAFocusRectangle)
{
    const wxColour background = panel_->GetBackgroundColour();
    // The comparison button: it shows that OthersOutside does notice a face, so the zero expected
    // of the hover button means something.
    auto* plain = new CImageButtonWithStyle(panel_, 101, SolidBitmap(8, 6, kImage), wxPoint(10, 10),
                                            wxSize(60, 40));
    auto* hover = new CHoverImageButtonWithStyle(panel_, 102, SolidBitmap(8, 6, kImage),
                                                 wxPoint(10, 100), wxSize(60, 40));
    ASSERT_TRUE(kxtest::ShowAndWait(frame_));
    // Both buttons have the same size, image and default style, so this rectangle masks the image
    // in either snapshot.
    const wxRect image = Extent(Snapshot(hover), kImage);
    ASSERT_EQ(image.GetSize(), wxSize(8, 6));
    EXPECT_GT(OthersOutside(Snapshot(plain), image, background), 0) << "a plain button has a face";

    // The pointer may start anywhere, so it is first parked off the hover button, which covers 10
    // to 70 across and 100 to 140 down.
    kxtest::MoveTo(panel_, wxPoint(300, 250));
    // The button needs the real focus here, or the missing focus rectangle would prove nothing.
    hover->SetFocus();
    ASSERT_TRUE(WaitFor([&] { return hover->HasFocus(); }));
    EXPECT_EQ(OthersOutside(Snapshot(hover), image, background), 0) << "no face, no focus rectangle";

    kxtest::MoveTo(hover, wxPoint(30, 20));
    // The button learns of the pointer through events, so a new snapshot is taken on each poll
    // until the face turns up.
    EXPECT_TRUE(WaitFor([&] { return OthersOutside(Snapshot(hover), image, background) > 0; }))
        << "under the pointer the face shows";
    kxtest::MoveTo(panel_, wxPoint(300, 250));
    EXPECT_TRUE(WaitFor([&] { return OthersOutside(Snapshot(hover), image, background) == 0; }));
}

// Runs action once the split button's menu is open, from inside the menu's
// own loop; fails the test when the menu never opens.
class WhenMenuOpens {
public:
    // Create it before the click: the timer must already be running when the menu's loop takes
    // over.
    WhenMenuOpens(CComboButton* button, std::function<void()> action)
        : button_(button), action_(std::move(action))
    {
        timer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
            if (!button_->IsMenuOpen()) {
                // The timer is one-shot and is started again only while the menu is closed, so the
                // action runs at most once.
                timer_.StartOnce(20);
                return;
            }
            // Tests wait for opened() together with a closed menu; a closed menu alone would also
            // be true before it had opened.
            opened_ = true;
            // Let the menu come on screen before keys go to it.
            kxtest::WaitUntilDrawn(button_);
            action_();
        });
        timer_.StartOnce(20);
    }
    // Ends the polling if the menu stayed closed, since the callback uses this object and the
    // button.
    ~WhenMenuOpens() { timer_.Stop(); }
    bool opened() const { return opened_; }

private:
    CComboButton* button_;
    std::function<void()> action_;
    wxTimer timer_;
    bool opened_ = false;
};

class SplitButton : public Buttons {
protected:
    void SetUp() override
    {
        // Creates frame_ and panel_, which the lines below need.
        Buttons::SetUp();
        button_ = new CComboButton(panel_, 4711, SolidBitmap(5, 3, kImage), wxPoint(20, 20),
                                   wxSize(120, 30));
        button_->SetChoices({"Add 3D", "Add 2D", "Add bitmap"});
        button_->SetChosenIndex(0);
        button_->SetCaption("Add 3D");
        // Button events are command events and travel up to the parent, so the panel can record
        // the id of the sender.
        panel_->Bind(wxEVT_BUTTON, [this](wxCommandEvent& event) { clicks_.push_back(event.GetId()); });
        ASSERT_TRUE(kxtest::ShowAndWait(frame_));
    }

    CComboButton* button_ = nullptr;
    std::vector<int> clicks_;
};

TEST_F(SplitButton, MainPartClicksWithTheButtonsId)
{
    // Here the menu should stay closed. If it opens, the test fails and Escape closes it, so the
    // run does not hang in the menu's loop.
    WhenMenuOpens guard(button_, [] {
        ADD_FAILURE() << "the main part opened the menu";
        kxtest::PressKey(WXK_ESCAPE);
    });
    // Twenty pixels from the right edge still belongs to the main part; the tests below click five
    // pixels from it to reach the arrow.
    kxtest::ClickAt(button_, wxPoint(button_->GetClientSize().x - 20, 15));
    EXPECT_TRUE(WaitFor([&] { return clicks_.size() == 1; }));
    EXPECT_EQ(clicks_, std::vector<int>{4711});
    EXPECT_EQ(button_->GetChosenIndex(), 0);
}

TEST_F(SplitButton, ArrowPartPicksAChoiceWithoutAClick)
{
    // The first Down highlights "Add 3D", the second "Add 2D", and Return picks it, which is index
    // 1.
    WhenMenuOpens pick(button_, [] {
        kxtest::PressKey(WXK_DOWN);
        kxtest::PressKey(WXK_DOWN);
        kxtest::PressKey(WXK_RETURN);
    });
    kxtest::ClickAt(button_, wxPoint(button_->GetClientSize().x - 5, 15));
    ASSERT_TRUE(WaitFor([&] { return pick.opened() && !button_->IsMenuOpen(); }));
    EXPECT_EQ(button_->GetChosenIndex(), 1);
    EXPECT_EQ(button_->GetCaption(), "Add 2D");
    EXPECT_TRUE(clicks_.empty()) << "choosing sends nothing";
}

TEST_F(SplitButton, DismissedMenuChangesNothing)
{
    // Escape leaves the menu without a pick, so index and caption must still be those from SetUp.
    WhenMenuOpens dismiss(button_, [] { kxtest::PressKey(WXK_ESCAPE); });
    kxtest::ClickAt(button_, wxPoint(button_->GetClientSize().x - 5, 15));
    ASSERT_TRUE(WaitFor([&] { return dismiss.opened() && !button_->IsMenuOpen(); }));
    EXPECT_EQ(button_->GetChosenIndex(), 0);
    EXPECT_EQ(button_->GetCaption(), "Add 3D");
    EXPECT_TRUE(clicks_.empty());
}

} // namespace
