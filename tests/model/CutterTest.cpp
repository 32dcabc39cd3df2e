/*
 * Checks how a Cutter stores its settings, which new values it counts as a change, and which
 * observer callbacks each change sets off. Most tests start from a new cutter, so the expected
 * results in the tables are worked out from its default values. A new cutter is already marked as
 * modified, so a test that looks at that mark has to call ClearModified first. RecordingObserver
 * reads the cutter back from inside the callback and so catches shapes that are only partly
 * stored, while LeavingObserver changes the observer list during the walk over it.
 */
#include "model/Cutter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "model/Observers.h"

namespace kx {
namespace {

// Records every notification with the cutter's shape as the observer saw it
// at that moment, so the order of the stores is visible too.
class RecordingObserver : public Observer_Cutter {
public:
    struct Event {
        std::string kind;
        int type;
        double diameter, tipDiameter, angle;
    };

    explicit RecordingObserver(const Cutter& cutter) : cutter_(cutter) {}

    void CutterSizeChanged() override { Record("size"); }
    void CutterShapeChanged() override { Record("shape"); }
    void CutterFreeLengthChanged() override { Record("free"); }

    // Each comparison yields 0 or 1, so the sum is the number of events of that kind. A kind that
    // was not recorded gives 0.
    int Count(const std::string& kind) const
    {
        int n = 0;
        for (const Event& e : events)
            n += e.kind == kind;
        return n;
    }

    std::vector<Event> events;

private:
    // The getters run while the cutter is still inside its setter. An event therefore holds the
    // values stored up to that callback, not the final ones.
    void Record(const char* kind)
    {
        events.push_back({kind, cutter_.GetType(), cutter_.GetDiameter(), cutter_.GetTipDiameter(),
                          cutter_.GetAngle()});
    }

    // A reference and not a copy, since Record needs the live values. The cutter must outlive the
    // observer, so the tests declare the cutter first.
    const Cutter& cutter_;
};

TEST(Cutter, NewCutterHasItsDefaultsAndIsMarked)
{
    Cutter cutter;
    EXPECT_EQ(cutter.GetName(), "nameless cutter");
    EXPECT_EQ(cutter.GetType(), CutterType_Flat);
    EXPECT_EQ(cutter.GetDiameter(), 6.0);
    EXPECT_EQ(cutter.GetTipDiameter(), 0.0);
    EXPECT_EQ(cutter.GetCuttingLength(), 10.0);
    EXPECT_EQ(cutter.GetFreeLength(), 50.0);
    EXPECT_EQ(cutter.GetAngle(), 45.0);
    EXPECT_EQ(cutter.GetNumberInMachine(), 1);
    EXPECT_EQ(cutter.GetMaximumSpindlespeed(), 30000);
    EXPECT_EQ(cutter.GetShaftDiameter(), 6.0);
    EXPECT_EQ(cutter.GetFluteLength(), 30.0);
    EXPECT_FALSE(cutter.GetMultipleDiameter());
    EXPECT_EQ(cutter.GetSlopeAngle(), 45.0);
    EXPECT_FALSE(cutter.GetUseAutoSpeeds());
    EXPECT_EQ(cutter.GetAutoFeedrate(), 0);
    EXPECT_EQ(cutter.GetAutoSpindlespeed(), 0);
    // Construction itself counts as a modification, which is why later tests clear the mark before
    // they look for a change.
    EXPECT_TRUE(cutter.IsModified());
    EXPECT_TRUE(cutter.IsChanged());
}

TEST(Cutter, SetDefaultsRestoresWithoutNotifying)
{
    Cutter cutter;
    RecordingObserver observer(cutter);
    cutter.SetShape(CutterType_ConicBallTip, 12.0, 3.0, 15.0);
    cutter.SetName("Ball 12");
    // Added only after SetShape and SetName, so events from those calls cannot get into the list
    // and an empty list speaks for SetDefaults alone.
    cutter.AddObserver(&observer);
    // Without this the mark left by the earlier calls would still be set, and the check after
    // SetDefaults would prove nothing.
    cutter.ClearModified();
    cutter.SetDefaults();
    EXPECT_EQ(cutter.GetType(), CutterType_Flat);
    EXPECT_EQ(cutter.GetDiameter(), 6.0);
    EXPECT_EQ(cutter.GetName(), "nameless cutter");
    EXPECT_TRUE(cutter.IsModified());
    EXPECT_TRUE(observer.events.empty());
}

// Each case starts from a new cutter: Flat, diameter 6, tip 0, angle 45.
struct ShapeCase {
    const char* what;
    // A plain int, so that a case can also pass a number that belongs to no known shape.
    int type;
    double diameter, tipDiameter, angle;
    // What is stored afterwards.
    double storedTip, storedAngle;
    // Expected callbacks per observer. A changed diameter gives one size note; a changed type, tip
    // or angle gives one shape note each.
    int sizeNotes, shapeNotes;
};

TEST(Cutter, SetShapeForcesEachShapesFixedValuesAndNotifiesPerChangedField)
{
    // Notes are counted from the stored values, not from the arguments. In the first conic case
    // the type goes from flat to conic and the angle from 45 to 30, which makes two shape notes;
    // the tip 2 is forced to 0, its old value, and the diameter stays 6, so neither adds a note.
    // In the last case tip 7 and angle 10 are forced back to 0 and 45, so nothing changes at all.
    const ShapeCase cases[] = {
        {"flat ignores tip and angle", CutterType_Flat, 8.0, 2.0, 30.0, 0.0, 45.0, 1, 0},
        {"conic keeps the angle, drops the tip", CutterType_Conic, 6.0, 2.0, 30.0, 0.0, 30.0, 0, 2},
        {"conic with flat tip keeps both", CutterType_ConicFlatTip, 6.0, 1.5, 20.0, 1.5, 20.0, 0, 3},
        {"ball ignores tip and angle", CutterType_Ball, 6.0, 5.0, 60.0, 0.0, 45.0, 0, 1},
        {"ball with flat tip keeps the tip, angle 45", CutterType_BallFlatTip, 10.0, 2.0, 30.0, 2.0, 45.0, 1, 2},
        {"conic with ball tip: all four change", CutterType_ConicBallTip, 12.0, 3.0, 15.0, 3.0, 15.0, 1, 3},
        {"an unknown type forces nothing", 9, 6.0, 1.0, 30.0, 1.0, 30.0, 0, 3},
        {"the same shape again changes nothing", CutterType_Flat, 6.0, 7.0, 10.0, 0.0, 45.0, 0, 0},
    };
    for (const ShapeCase& c : cases) {
        // A new cutter for each case, because the counts depend on what was stored before the
        // call.
        Cutter cutter;
        cutter.ClearModified();
        // Two observers show that each one in the list gets the full set of notes, not just the
        // first.
        RecordingObserver first(cutter), second(cutter);
        cutter.AddObserver(&first);
        cutter.AddObserver(&second);

        cutter.SetShape(c.type, c.diameter, c.tipDiameter, c.angle);

        EXPECT_EQ(cutter.GetType(), c.type) << c.what;
        EXPECT_EQ(cutter.GetDiameter(), c.diameter) << c.what;
        EXPECT_EQ(cutter.GetTipDiameter(), c.storedTip) << c.what;
        EXPECT_EQ(cutter.GetAngle(), c.storedAngle) << c.what;
        for (const RecordingObserver* o : {&first, &second}) {
            EXPECT_EQ(o->Count("size"), c.sizeNotes) << c.what;
            EXPECT_EQ(o->Count("shape"), c.shapeNotes) << c.what;
        }
        // The mark must agree with the notes: a call that changes no stored field leaves the
        // cutter unmarked.
        EXPECT_EQ(cutter.IsModified(), c.sizeNotes + c.shapeNotes > 0) << c.what;
    }
}

TEST(Cutter, SetShapeStoresAndAnnouncesTypeDiameterTipAngleInThatOrder)
{
    Cutter cutter;
    RecordingObserver observer(cutter);
    cutter.AddObserver(&observer);
    cutter.SetShape(CutterType_ConicBallTip, 12.0, 3.0, 15.0);

    // An ASSERT, since the loop below indexes four events and would read past the end of a shorter
    // list.
    ASSERT_EQ(observer.events.size(), 4u);
    // Each row differs from the one before in a single field, because the cutter tells its
    // observers after each store and before the next one. At the size event, for example, the
    // diameter is already 12 while the tip is still 0 and the angle still 45. An observer that
    // reads the whole shape in a callback must expect such mixtures.
    const RecordingObserver::Event expected[] = {
        {"shape", CutterType_ConicBallTip, 6.0, 0.0, 45.0},
        {"size", CutterType_ConicBallTip, 12.0, 0.0, 45.0},
        {"shape", CutterType_ConicBallTip, 12.0, 3.0, 45.0},
        {"shape", CutterType_ConicBallTip, 12.0, 3.0, 15.0},
    };
    for (std::size_t i = 0; i < 4; ++i) {
        const auto& e = observer.events[i];
        EXPECT_EQ(e.kind, expected[i].kind) << i;
        EXPECT_EQ(e.type, expected[i].type) << i;
        EXPECT_EQ(e.diameter, expected[i].diameter) << i;
        EXPECT_EQ(e.tipDiameter, expected[i].tipDiameter) << i;
        EXPECT_EQ(e.angle, expected[i].angle) << i;
    }
}

TEST(Cutter, NanAlwaysCountsAsAChange)
{
    Cutter cutter;
    RecordingObserver observer(cutter);
    cutter.AddObserver(&observer);
    // NaN compares unequal to everything, itself included, so a test for a changed value succeeds
    // even when NaN is already stored.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    cutter.SetShape(CutterType_Flat, nan, 0.0, 45.0);
    cutter.SetShape(CutterType_Flat, nan, 0.0, 45.0);
    // Type, tip and angle equal the defaults in both calls, so the two size notes come from the
    // diameter alone: 6 to NaN, then NaN to NaN.
    EXPECT_EQ(observer.Count("size"), 2);
    EXPECT_TRUE(std::isnan(cutter.GetDiameter()));
}

struct SetterCase {
    const char* what;
    std::function<void(Cutter&)> set;
    // Sets the value a new cutter already has, so it must follow the defaults if those are
    // changed.
    std::function<void(Cutter&)> setSame;
    // Compared with the kind strings that RecordingObserver passes to Record.
    const char* notification; // nullptr: nobody is told
};

TEST(Cutter, SettersNotifyOnlyWhatTheirValueAffects)
{
    // The second lambda of each row repeats the default, such as 10 for the cutting length, and
    // the first gives another value. The rows with nullptr still have to mark the cutter; they
    // only have no callback.
    const SetterCase cases[] = {
        {"cutting length", [](Cutter& c) { c.SetCuttingLength(12.0); },
         [](Cutter& c) { c.SetCuttingLength(10.0); }, "shape"},
        {"free length", [](Cutter& c) { c.SetFreeLength(40.0); }, [](Cutter& c) { c.SetFreeLength(50.0); },
         "free"},
        {"shaft diameter", [](Cutter& c) { c.SetShaftDiameter(8.0); },
         [](Cutter& c) { c.SetShaftDiameter(6.0); }, "size"},
        {"flute length", [](Cutter& c) { c.SetFluteLength(20.0); }, [](Cutter& c) { c.SetFluteLength(30.0); },
         "shape"},
        {"slope angle", [](Cutter& c) { c.SetSlopeAngle(30.0); }, [](Cutter& c) { c.SetSlopeAngle(45.0); },
         "shape"},
        {"number in machine", [](Cutter& c) { c.SetNumberInMachine(3); },
         [](Cutter& c) { c.SetNumberInMachine(1); }, nullptr},
        {"maximum spindle speed", [](Cutter& c) { c.SetMaximumSpindlespeed(24000); },
         [](Cutter& c) { c.SetMaximumSpindlespeed(30000); }, nullptr},
        {"multiple diameter", [](Cutter& c) { c.SetMultipleDiameter(true); },
         [](Cutter& c) { c.SetMultipleDiameter(false); }, nullptr},
        {"use auto speeds", [](Cutter& c) { c.SetUseAutoSpeeds(true); },
         [](Cutter& c) { c.SetUseAutoSpeeds(false); }, nullptr},
        {"auto feed rate", [](Cutter& c) { c.SetAutoFeedrate(25); }, [](Cutter& c) { c.SetAutoFeedrate(0); },
         nullptr},
        {"auto spindle speed", [](Cutter& c) { c.SetAutoSpindlespeed(12000); },
         [](Cutter& c) { c.SetAutoSpindlespeed(0); }, nullptr},
    };
    for (const SetterCase& c : cases) {
        Cutter cutter;
        RecordingObserver observer(cutter);
        cutter.AddObserver(&observer);

        cutter.ClearModified();
        // Has to run before set, while the cutter still holds its defaults. Afterwards the same
        // call would be a real change.
        c.setSame(cutter);
        EXPECT_FALSE(cutter.IsModified()) << c.what << ": the current value is no change";
        EXPECT_TRUE(observer.events.empty()) << c.what;

        c.set(cutter);
        EXPECT_TRUE(cutter.IsModified()) << c.what;
        EXPECT_TRUE(cutter.IsChanged()) << c.what;
        if (c.notification) {
            // Exactly one event is allowed, so a setter that sent a second kind of note as well
            // would fail here. The ASSERT also guards the access to the first event.
            ASSERT_EQ(observer.events.size(), 1u) << c.what;
            EXPECT_EQ(observer.events[0].kind, c.notification) << c.what;
        } else {
            EXPECT_TRUE(observer.events.empty()) << c.what;
        }
    }
}

TEST(Cutter, NameComparesCaseSensitively)
{
    Cutter cutter;
    cutter.SetName("Ball 6");
    // The first SetName was a real change and set the mark, so it is cleared before the same name
    // is given again.
    cutter.ClearModified();
    cutter.SetName("Ball 6");
    EXPECT_FALSE(cutter.IsModified());
    cutter.SetName("ball 6");
    EXPECT_TRUE(cutter.IsModified());
    EXPECT_EQ(cutter.GetName(), "ball 6");
}

TEST(Cutter, ShapeInclusionFollowsTheShapeBits)
{
    // Rows: the cutter's type; columns: the asked type, 0..5.
    const bool includes[6][6] = {
        {true, false, false, false, false, false}, // flat
        {false, true, false, false, false, false}, // conic
        {true, true, true, false, false, false},   // conic with flat tip
        {false, false, false, true, false, false}, // ball
        {true, false, false, true, true, false},   // ball with flat tip
        {false, true, false, true, false, true},   // conic with ball tip
    };
    // Indexed by type like the rows above: types 1, 2 and 5 are conic.
    const bool conic[6] = {false, true, true, false, false, true};
    for (int type = 0; type < 6; ++type) {
        Cutter cutter;
        // The loop numbers are passed as types directly, so the tables depend on the numeric
        // values of the CutterType constants.
        cutter.SetShape(type, 6.0, 1.0, 30.0);
        EXPECT_EQ(cutter.IsConic(), conic[type]) << type;
        for (int asked = 0; asked < 6; ++asked)
            EXPECT_EQ(cutter.IncludesShape(asked), includes[type][asked]) << type << " asked " << asked;
    }
}

TEST(Cutter, CopyFromTakesSettingsButNotObservers)
{
    Cutter source;
    source.SetName("Long ball");
    source.SetShape(CutterType_Ball, 5.0, 0.0, 45.0);
    source.SetFreeLength(40.0);
    // Shaft 8 and flute length 20 differ from both the defaults and the values expected after the
    // first copy, so the test can tell a copied value from a derived one.
    source.SetShaftDiameter(8.0);
    source.SetFluteLength(20.0);
    source.SetNumberInMachine(4);
    source.SetUseAutoSpeeds(true);
    source.SetAutoFeedrate(15);

    Cutter target;
    RecordingObserver observer(target);
    target.AddObserver(&observer);
    target.ClearModified();

    target.CopyFrom(source);
    EXPECT_EQ(target.GetName(), "Long ball");
    EXPECT_EQ(target.GetType(), CutterType_Ball);
    EXPECT_EQ(target.GetDiameter(), 5.0);
    EXPECT_EQ(target.GetFreeLength(), 40.0);
    EXPECT_EQ(target.GetNumberInMachine(), 4);
    EXPECT_TRUE(target.GetUseAutoSpeeds());
    EXPECT_EQ(target.GetAutoFeedrate(), 15);
    // Without several diameters the shaft is the cutting diameter.
    EXPECT_EQ(target.GetShaftDiameter(), 5.0);
    // The flute length is replaced in the same way: the source has 20, but the target gets the
    // free length, 40.
    EXPECT_EQ(target.GetFluteLength(), 40.0);
    EXPECT_TRUE(target.IsModified());
    EXPECT_TRUE(observer.events.empty());

    // With this flag on, the same source values 8 and 20 are copied as they are. The flag has to
    // be set on the source, since the copy follows the source's setting.
    source.SetMultipleDiameter(true);
    target.CopyFrom(source);
    EXPECT_EQ(target.GetShaftDiameter(), 8.0);
    EXPECT_EQ(target.GetFluteLength(), 20.0);

    // The copy keeps its own observer and did not take the source's.
    RecordingObserver sourceObserver(source);
    source.AddObserver(&sourceObserver);
    Cutter copy;
    copy.CopyFrom(source);
    // A real change on the copy, 40 to 1. If CopyFrom had taken over the source's list,
    // sourceObserver would record it.
    copy.SetFreeLength(1.0);
    EXPECT_TRUE(sourceObserver.events.empty());
}

// An observer that drops the cutter when it hears of a change, as an
// operation does when it takes another cutter.
class LeavingObserver : public Observer_Cutter {
public:
    LeavingObserver(Cutter& cutter, Observer_Cutter* alsoRemove = nullptr)
        : cutter_(cutter), alsoRemove_(alsoRemove)
    {
    }
    void CutterSizeChanged() override { Leave(); }
    void CutterShapeChanged() override { Leave(); }
    void CutterFreeLengthChanged() override { Leave(); }
    int calls = 0;

private:
    void Leave()
    {
        ++calls;
        // Removes the observer from the list the cutter is walking at this moment, so the walk has
        // to cope with entries that disappear during a callback.
        cutter_.RemoveObserver(this);
        if (alsoRemove_)
            cutter_.RemoveObserver(alsoRemove_);
    }
    Cutter& cutter_;
    // Null when the observer takes out only itself.
    Observer_Cutter* alsoRemove_;
};

TEST(Cutter, ObserversMayLeaveWhileBeingNotified)
{
    Cutter cutter;
    RecordingObserver last(cutter);
    LeavingObserver leaving(cutter);
    cutter.AddObserver(&leaving);
    cutter.AddObserver(&last);

    // Changes all four fields, so there are four rounds of callbacks. The leaving observer stands
    // first in the list and goes in round one; the one behind it must not be skipped in that round
    // and still hears all four.
    cutter.SetShape(CutterType_ConicBallTip, 12.0, 3.0, 15.0);
    EXPECT_EQ(leaving.calls, 1) << "heard the first change, then left";
    EXPECT_EQ(last.events.size(), 4u) << "the observer after it heard every change";

    // An observer removed by an earlier one in the same walk is not called.
    Cutter other;
    RecordingObserver removed(other);
    LeavingObserver remover(other, &removed);
    // The order matters: the remover has to be called first, so that the other observer is still
    // waiting for its turn when it is taken out.
    other.AddObserver(&remover);
    other.AddObserver(&removed);
    other.SetFreeLength(20.0);
    EXPECT_EQ(remover.calls, 1);
    EXPECT_TRUE(removed.events.empty());
}

TEST(Cutter, RemoveObserverTakesOutOneEntry)
{
    Cutter cutter;
    RecordingObserver observer(cutter);
    cutter.AddObserver(&observer);
    cutter.AddObserver(&observer); // adding does not check for duplicates
    cutter.SetFreeLength(20.0);
    // One change reaches the observer twice, once for each entry. After one removal the next
    // change adds a single event, making 3, and with both entries gone the total stays at 3.
    EXPECT_EQ(observer.events.size(), 2u);

    cutter.RemoveObserver(&observer);
    cutter.SetFreeLength(21.0);
    EXPECT_EQ(observer.events.size(), 3u);

    cutter.RemoveObserver(&observer);
    cutter.RemoveObserver(&observer); // not in the list: nothing happens
    cutter.SetFreeLength(22.0);
    EXPECT_EQ(observer.events.size(), 3u);
}

} // namespace
} // namespace kx
