#include "common/ProgressObserver.h"

#include <gtest/gtest.h>
#include <vector>

namespace kx {
namespace {

// Records every call, standing in for the progress dialog.
class RecordingObserver : public IProgressObserver {
public:
    explicit RecordingObserver(std::vector<std::string>& log) : log_(log) { log_.push_back("created"); }
    ~RecordingObserver() override { log_.push_back("destroyed"); }
    void Begin(int kind, bool pausable) override
    {
        log_.push_back("begin " + std::to_string(kind) + (pausable ? " pausable" : ""));
    }
    void End() override { log_.push_back("end"); }
    void SetOperationMessage(int kind, Operation_Base*) override
    {
        log_.push_back("operation message " + std::to_string(kind));
    }
    void SetMessage(int kind, std::string_view a, std::string_view b) override
    {
        log_.push_back("message " + std::to_string(kind) + " " + std::string(a) + "|" + std::string(b));
    }
    void SetMessageTexts(std::string_view a, std::string_view b) override
    {
        log_.push_back("texts " + std::string(a) + "|" + std::string(b));
    }
    void ShowMessage(int kind) override { log_.push_back("show " + std::to_string(kind)); }
    bool SetProgress(int percent) override
    {
        log_.push_back("progress " + std::to_string(percent));
        return percent < 50;
    }
    bool IsPaused() override
    {
        log_.push_back("paused?");
        return true;
    }
    int PollCancel() override
    {
        log_.push_back("poll");
        return 1;
    }

private:
    std::vector<std::string>& log_;
};

TEST(ProgressObservers, TheSilentObserverNeverStopsWork)
{
    Observer_NoProgress silent;
    silent.Begin(kProgressToolpath, true);
    silent.SetMessage(kMessageZValues, "op", "part");
    for (int percent : {0, 50, 100, 150})
        EXPECT_TRUE(silent.SetProgress(percent));
    EXPECT_FALSE(silent.IsPaused());
    EXPECT_EQ(silent.PollCancel(), 0);
    silent.End();
}

TEST(ProgressObservers, TheForwardingObserverPassesEveryCallOn)
{
    std::vector<std::string> log;
    int made = 0;
    ProgressObserver observer([&] {
        ++made;
        return std::make_unique<RecordingObserver>(log);
    });
    observer.Begin(kProgressLoadGeometry, false);
    observer.SetMessage(kMessageReadGeometry, "a.stl", "");
    observer.SetMessageTexts("op", "part");
    observer.ShowMessage(kMessageOptimizeToolpath);
    observer.SetOperationMessage(kMessageZValues, nullptr);
    EXPECT_TRUE(observer.SetProgress(10));
    EXPECT_FALSE(observer.SetProgress(60)); // the user's cancel comes back
    EXPECT_TRUE(observer.IsPaused());
    EXPECT_EQ(observer.PollCancel(), 1);
    observer.End();
    EXPECT_EQ(log, (std::vector<std::string>{"created", "begin 5", "message 5 a.stl|", "texts op|part", "show 4",
                                             "operation message 0", "progress 10", "progress 60", "paused?", "poll",
                                             "end"}));
    EXPECT_EQ(made, 1);
}

TEST(ProgressObservers, SwitchingVisibilityReplacesTheInnerObserver)
{
    std::vector<std::string> log;
    int made = 0;
    ProgressObserver observer([&] {
        ++made;
        return std::make_unique<RecordingObserver>(log);
    });
    observer.SetVisible(true); // already visible: the same dialog stays
    EXPECT_EQ(made, 1);
    EXPECT_TRUE(observer.IsVisible());

    observer.SetVisible(false);
    EXPECT_FALSE(observer.IsVisible());
    EXPECT_EQ(log.back(), "destroyed");
    log.clear();
    EXPECT_TRUE(observer.SetProgress(90)); // silent now
    EXPECT_FALSE(observer.IsPaused());
    EXPECT_EQ(observer.PollCancel(), 0);
    EXPECT_TRUE(log.empty());

    observer.SetVisible(true);
    EXPECT_EQ(made, 2); // a new one, not shown until the next Begin
    EXPECT_EQ(log, std::vector<std::string>{"created"});
}

TEST(ProgressObservers, KindsAndMessagesMapToTheirTexts)
{
    struct Caption {
        int kind;
        unsigned id;
        const char* text;
    };
    const Caption captions[] = {
        {0, 270, "Calculating Z-Grid..."},    {1, 271, "Calculating Toolpath..."},
        {5, 261, "Loading Geometry..."},      {8, 263, "Saving 3D Geometry..."},
        {9, 265, "Saving Toolpath In NC-Program..."}, {11, 269, "Sending NC-Program To Machine..."},
        {13, 781, "Calculating simulation..."}, {16, 494, "Loading Bitmap..."},
        {19, 302, "Saving toolpaths..."},     {20, 524, "Loading toolpaths..."},
        {2, 0, ""}, {-1, 0, ""}, {21, 0, ""},
    };
    for (const auto& c : captions) {
        EXPECT_EQ(ProgressCaptionId(c.kind), c.id) << c.kind;
        EXPECT_EQ(ProgressCaption(c.kind), c.text) << c.kind;
    }
    const std::pair<int, unsigned> messages[] = {
        {0, 304}, {1, 306}, {2, 305}, {3, 306}, {4, 307}, {5, 300}, {6, 309}, {7, 310}, {8, 301}, {9, 303},
        {10, 487}, {11, 308}, {12, 488}, {13, 681}, {14, 727}, {15, 728}, {16, 495}, {17, 503}, {18, 504},
        {19, 0}, {-1, 0},
    };
    for (const auto& [kind, id] : messages)
        EXPECT_EQ(ProgressMessageId(kind), id) << kind;

    EXPECT_EQ(ProgressMessageText(kMessageZValues, "Finish", "Part 1"),
              "Processing operation 'Finish'\nof part 'Part 1'\n...calculating z-values...");
    EXPECT_EQ(ProgressMessageText(kMessageSendNCProgramFile, "a.nc", "COM1"), "Sending NC-program 'a.nc' to COM1");
    EXPECT_EQ(ProgressMessageText(kMessageReadGeometry, "/m/a.stl", ""), "Reading from geometry-file\n'/m/a.stl'");
    EXPECT_EQ(ProgressMessageText(99, "a", "b"), "");
}

} // namespace
} // namespace kx
