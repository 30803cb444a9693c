/*
 * Types, clicks and drags in the keyframe editors for one, two and four floats and for a curve,
 * then checks the track, the list lines and the notifications. An editor works on a track it does
 * not own, so the tests build the track first and read the keys back from it. Add sends
 * "EnableKeyframe" to the track's owner, reads the edits, stores the key and selects its line;
 * Remove, Apply and the slider then work on the selected line. Host and window only count up, so
 * tests that measure one action compare the counts before and after it.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "CDlgKeyframeFloat.h"
#include "CDlgKeyframeFloat2.h"
#include "CDlgKeyframeFloat2Curve.h"
#include "CDlgKeyframeFloat4.h"
#include "DialogFixture.h"
#include "support/KindFixture.h"

namespace {

// An emitter that records the commands it receives.
class RecordingEmitter : public CTestEmitter {
public:
    using CTestEmitter::CTestEmitter;
    // Reads just the first byte of data and does not pass the command on. The emitter therefore
    // stays as it was, and the command causes no notification of its own.
    BOOL SetData(const char* name, void* data) override {
        commands.push_back(std::string(name) + "=" + std::to_string(*static_cast<u8*>(data)));
        return 0;
    }
    std::vector<std::string> commands;
};

// n may be at most 4, the number of names. Each channel gets the range 0 to 1, so slider position
// 250 of 1000 means 0.25.
std::vector<KeyframeChannel> Channels(int n) {
    std::vector<KeyframeChannel> channels;
    const char* names[] = {"R", "G", "B", "A"};
    for (int i = 0; i < n; ++i) channels.emplace_back(names[i], false, 0.0f, 1.0f);
    return channels;
}

struct KeyframeEditorTest : KindFixture {
    void SetUp() override {
        KindFixture::SetUp();
        factory = NewFactory();
        // Comes last, so that nothing notified during setup counts in a test.
        host.ResetNotifyCount();
    }
    // Adds a key at time with values typed into the channel edits.
    template <class Editor>
    void Add(Editor& e, const char* time, std::initializer_list<const char*> values) {
        // The edits have consecutive ids, so values go in by channel order. A channel without a
        // value keeps the text its edit already holds.
        e.TypeText(IDC_KEY_TIME, time);
        int i = 0;
        for (const char* v : values) e.TypeText(IDC_KEY_EDIT + i++, v);
        e.Click(IDC_KEY_ADD);
    }
    static const std::vector<std::string>& Lines(CDialogWindow& e) { return e.GetDlgItem(IDC_KEY_LIST)->items; }
    static int Selected(CDialogWindow& e) { return e.GetDlgItem(IDC_KEY_LIST)->selection; }

    CTestFactory* factory = nullptr;
    CountingHostWindow window;
};

TEST_F(KeyframeEditorTest, OpensOnExistingKeysWithNoneSelectedAndValuesAtZero) {
    CKeyframeTrackFloat track(0, factory);
    // The keys are given out of time order, yet the list shows 0.25 before 0.50.
    track.keys = {{0.5f, 2.0f}, {0.25f, 1.0f}};
    track.loop = 1;
    std::string name = "Size";
    std::vector<KeyframeChannel> channels;
    channels.emplace_back(std::move(name), true, 0.0f, 0.0f);
    // The channel took the string by move and left the caller's one empty.
    EXPECT_TRUE(name.empty());
    CDlgKeyframeFloat e(&window, &host, &track, channels);
    ASSERT_TRUE(e.HasWindow());
    EXPECT_FALSE(e.IsShown());
    EXPECT_STREQ(e.GetTitle(), "Dialog");
    EXPECT_STREQ(e.GetRuntimeClass()->m_lpszClassName, "CDlgKeyframeFloat");
    EXPECT_STREQ(e.GetRuntimeClass()->m_pBaseClass->m_lpszClassName, "CDialog");
    EXPECT_EQ(e.GetDlgItemText(IDC_KEY_NAME), "Size");
    EXPECT_EQ(Lines(e), (std::vector<std::string>{"0.25 : (1.00)", "0.50 : (2.00)"}));
    EXPECT_EQ(Selected(e), -1);
    // Each line has 13 characters, and the extent is one character width more.
    EXPECT_EQ(e.GetDlgItem(IDC_KEY_LIST)->horizontalExtent, 14 * kDialogCharWidth);
    EXPECT_EQ(e.GetDlgItemText(IDC_KEY_EDIT), "0");
    EXPECT_EQ(e.GetDlgItem(IDC_KEY_SLIDER)->pos, 0);
    EXPECT_EQ(e.GetDlgItem(IDC_KEY_SLIDER)->rangeMax, 1000);
    EXPECT_EQ(e.GetDlgItem(IDC_KEY_REPEAT)->checked, 1);
    EXPECT_FALSE(e.GetDlgItem(IDC_KEY_REPEAT)->enabled);
    ASSERT_NE(e.GetDlgItem(IDC_KEY_MODIFY), nullptr);
    EXPECT_FALSE(e.GetDlgItem(IDC_KEY_MODIFY)->enabled);
    // The box is disabled, so neither this click nor the Apply after it changes loop.
    e.Click(IDC_KEY_REPEAT);
    e.Click(IDC_APPLY);
    EXPECT_EQ(track.loop, 1);
}

TEST_F(KeyframeEditorTest, AddKeepsTimeOrderReplacesEqualTimesAndNotifiesEachTime) {
    CKeyframeTrackFloat2 track(0, factory);
    CDlgKeyframeFloat2 e(&window, &host, &track, Channels(2));
    Add(e, "0.5", {"1", "2"});
    Add(e, "0.2", {"3", "4"});
    Add(e, "0.8", {"5", "6"});
    EXPECT_EQ(Lines(e),
              (std::vector<std::string>{"0.20 : (3.00, 4.00)", "0.50 : (1.00, 2.00)", "0.80 : (5.00, 6.00)"}));
    EXPECT_EQ(Selected(e), 2);
    EXPECT_EQ(factory->IsKeyframeEnabled(), 1);
    int notified = host.NotifyCount();
    int repaints = window.invalidations;
    Add(e, "0.5", {"7", "8"});
    EXPECT_EQ(Lines(e)[1], "0.50 : (7.00, 8.00)");
    EXPECT_EQ(Lines(e).size(), 3u);
    EXPECT_EQ(Selected(e), 1);
    EXPECT_FLOAT_EQ(track.keys.at(0.5f).x, 7.0f);
    EXPECT_EQ(track.keys.size(), 3u);
    // "EnableKeyframe" notifies through the factory, the editor once more.
    EXPECT_EQ(host.NotifyCount() - notified, 2);
    EXPECT_EQ(window.invalidations - repaints, 1);
    EXPECT_FALSE(window.lastErase);

    // An empty time counts as 0. Only the first value is typed here, so the second edit still
    // holds the 8 of the last Add and the key becomes (9, 8).
    e.TypeText(IDC_KEY_TIME, "");
    e.TypeText(IDC_KEY_EDIT, "9");
    e.Click(IDC_KEY_ADD);
    EXPECT_EQ(Lines(e)[0], "0.00 : (9.00, 8.00)");
    EXPECT_EQ(Selected(e), 0);
    // "-0" is the time of the key at 0: its line shows the key's own time.
    Add(e, "-0", {"1", "1"});
    EXPECT_EQ(Lines(e)[0], "0.00 : (1.00, 1.00)");
    // Still four keys, since -0 and 0 compare equal as floats.
    EXPECT_EQ(Lines(e).size(), 4u);
}

TEST_F(KeyframeEditorTest, RemoveSelectsTheNextOrTheNewLastLine) {
    CKeyframeTrackFloat track(0, factory);
    CDlgKeyframeFloat e(&window, &host, &track, Channels(1));
    for (const char* t : {"0.1", "0.2", "0.3"}) Add(e, t, {t});
    e.SelectListItem(IDC_KEY_LIST, 0);
    e.Click(IDC_KEY_REMOVE);
    EXPECT_EQ(Lines(e), (std::vector<std::string>{"0.20 : (0.20)", "0.30 : (0.30)"}));
    EXPECT_EQ(Selected(e), 0);
    EXPECT_FLOAT_EQ(e.GetCurrentValues()[0], 0.2f);
    e.SelectListItem(IDC_KEY_LIST, 1);
    e.Click(IDC_KEY_REMOVE);
    EXPECT_EQ(Selected(e), 0);
    EXPECT_EQ(track.keys.size(), 1u);
    e.Click(IDC_KEY_REMOVE);
    EXPECT_EQ(Selected(e), -1);
    EXPECT_TRUE(track.keys.empty());
    EXPECT_TRUE(Lines(e).empty());
    EXPECT_EQ(e.GetDlgItem(IDC_KEY_LIST)->horizontalExtent, 0);
    int notified = host.NotifyCount();
    e.Click(IDC_KEY_REMOVE);  // nothing left: nothing happens
    EXPECT_EQ(host.NotifyCount(), notified);
}

TEST_F(KeyframeEditorTest, ApplyWritesSelectedKeyAndDragFollowsIt) {
    CKeyframeTrackFloat4 track(0, factory);
    CDlgKeyframeFloat4 e(&window, &host, &track, Channels(4));
    Add(e, "1", {"0.1", "0.2", "0.3", "0.4"});
    Add(e, "2", {"0.5", "0.6", "0.7", "0.8"});
    EXPECT_EQ(Lines(e)[1], "2.00 : (0.50, 0.60, 0.70, 0.80)");

    // Without a selection Apply still notifies and repaints, and writes no key.
    e.GetDlgItem(IDC_KEY_LIST)->selection = -1;
    int notified = host.NotifyCount();
    e.TypeText(IDC_KEY_EDIT, "0.9");
    e.Click(IDC_APPLY);
    EXPECT_EQ(host.NotifyCount() - notified, 1);
    EXPECT_FLOAT_EQ(track.keys.at(1.0f).a, 0.1f);

    e.SelectListItem(IDC_KEY_LIST, 0);
    // Selecting the line loaded all four edits and replaced the 0.9 typed above. OK writes all of
    // them back, so 0.1, 0.2 and 0.4 survive next to the new 0.35.
    EXPECT_EQ(e.GetDlgItemText(IDC_KEY_EDIT + 3), "0.4");
    e.TypeText(IDC_KEY_EDIT + 2, "0.35");
    e.Click(IDC_OK);
    EXPECT_FLOAT_EQ(track.keys.at(1.0f).c, 0.35f);
    EXPECT_EQ(Lines(e)[0], "1.00 : (0.10, 0.20, 0.35, 0.40)");
    EXPECT_FALSE(e.IsShown());

    notified = host.NotifyCount();
    e.ScrollTrackbar(IDC_KEY_SLIDER, SB_THUMBTRACK, 0);
    e.GetDlgItem(IDC_KEY_SLIDER)->SetPos(250);
    e.ScrollTrackbar(IDC_KEY_SLIDER, SB_THUMBTRACK, 250);
    // A drag writes the key at once, so the track runs ahead of its list line until the drag ends.
    EXPECT_FLOAT_EQ(track.keys.at(1.0f).a, 0.25f);
    EXPECT_EQ(Lines(e)[0], "1.00 : (0.10, 0.20, 0.35, 0.40)");  // rewritten at the end of the drag
    e.ScrollTrackbar(IDC_KEY_SLIDER, SB_ENDSCROLL, 0);
    EXPECT_EQ(Lines(e)[0], "1.00 : (0.25, 0.20, 0.35, 0.40)");
    // Three scroll messages raise two notifications, so a message does not always notify.
    EXPECT_EQ(host.NotifyCount() - notified, 2);
}

TEST_F(KeyframeEditorTest, DisabledRepeatBoxKeepsTheLoopFlagsValue) {
    // The box only shows the flag: a save exchange must not turn a host's
    // loop value into the box's 0 or 1.
    for (int loop : {2, -1, 0}) {
        CKeyframeTrackFloat track(0, factory);
        track.loop = loop;
        CDlgKeyframeFloat e(&window, &host, &track, Channels(1));
        EXPECT_EQ(e.GetDlgItem(IDC_KEY_REPEAT)->checked, loop ? 1 : 0) << loop;
        Add(e, "0.5", {"0.25"});
        e.Click(IDC_APPLY);
        e.GetDlgItem(IDC_KEY_SLIDER)->SetPos(100);
        e.ScrollTrackbar(IDC_KEY_SLIDER, SB_THUMBTRACK, 100);
        // Add, Apply and a drag have all run by now, and none of their exchanges wrote the flag.
        EXPECT_EQ(track.loop, loop);
        // Position 100 of 1000 is 0.1, which replaces the 0.25 from Add and shows that the drag
        // did write.
        EXPECT_FLOAT_EQ(track.keys.at(0.5f), 0.1f);
    }
}

// "soon" is no number, "nan" is refused too, and 1e99 is too large for a float; all three end in
// the same message. The command goes out before the edits are read, so it is sent even though no
// key is made.
TEST_F(KeyframeEditorTest, BadNumberAddsNoKeyAfterEnablingKeyframes) {
    MessageCapture boxes;
    RecordingEmitter emitter(u"E", &host);
    host.ResetNotifyCount();
    CKeyframeTrackFloat track(1, static_cast<IEmitter2*>(&emitter));
    CDlgKeyframeFloat e(&window, &host, &track, Channels(1));
    for (const char* time : {"soon", "nan", "1e99"}) {
        emitter.commands.clear();
        MessageCapture::Text().clear();
        Add(e, time, {"1"});
        EXPECT_EQ(emitter.commands, (std::vector<std::string>{"EnableKeyframe=1"})) << time;
        EXPECT_EQ(MessageCapture::Text(), "Please enter a number.") << time;
        EXPECT_TRUE(e.GetDlgItem(IDC_KEY_TIME)->focused);
    }
    // Here the time is good and the channel value is not. One bad edit is enough to store nothing.
    Add(e, "1", {"x"});
    EXPECT_TRUE(track.keys.empty());
    EXPECT_TRUE(Lines(e).empty());
    // The recording emitter keeps the command to itself, and the editor stops before its own
    // notification.
    EXPECT_EQ(host.NotifyCount(), 0);
}

TEST_F(KeyframeEditorTest, CurveAddSetsHandlesFromNeighbourPoints) {
    CKeyframeTrackFloat2Curve track(0, factory);
    CDlgKeyframeFloat2Curve e(&window, &host, &track, Channels(2));
    Add(e, "0", {"0", "0"});
    Add(e, "1", {"1", "1"});
    // With two keys each is an end of the curve with a neighbour on one side only, and its derived
    // values stay on the point.
    for (const auto& k : track.keys) {
        EXPECT_EQ(k.second.X, k.second.x);
        EXPECT_EQ(k.second.Y2, k.second.y);
    }
    Add(e, "0.5", {"0.4", "0.2"});
    EXPECT_EQ(Lines(e)[1], "0.50 : (0.40, 0.20)");
    // Refers into the track. The Remove at the end erases this key, so mid must not be read after
    // it.
    const KeyFloat2Curve& mid = track.keys.at(0.5f);
    // The neighbours (0, 0) and (1, 1) differ by 1.0 in both coordinates, so the offset is 0.265.
    // Around (0.4, 0.2) this gives 0.135 and -0.065 on one side, 0.665 and 0.465 on the other. The
    // product is formed in double and then narrowed, since EXPECT_EQ compares the floats exactly.
    const float t = static_cast<float>(1.0 * 0.265);
    EXPECT_EQ(mid.X, 0.4f - t);
    EXPECT_EQ(mid.Y, 0.2f - t);
    EXPECT_EQ(mid.X2, 0.4f + t);
    EXPECT_EQ(mid.Y2, 0.2f + t);
    const KeyFloat2Curve& last = track.keys.at(1.0f);
    EXPECT_EQ(last.X, 1.0f);
    EXPECT_EQ(last.X2, 1.0f);

    // Dragging moves the selected point only.
    e.GetDlgItem(IDC_KEY_SLIDER)->SetPos(600);
    e.ScrollTrackbar(IDC_KEY_SLIDER, SB_THUMBTRACK, 600);
    EXPECT_FLOAT_EQ(mid.x, 0.6f);
    // Still derived from 0.4: a drag does not compute these values again, so they no longer lie
    // evenly around the point.
    EXPECT_EQ(mid.X, 0.4f - t);
    EXPECT_EQ(track.keys.at(0.0f).X2, 0.0f);
    // Remove recomputes nothing.
    e.Click(IDC_KEY_REMOVE);
    EXPECT_EQ(track.keys.size(), 2u);
    EXPECT_EQ(track.keys.at(0.0f).X2, 0.0f);
}

TEST_F(KeyframeEditorTest, OwnerFlagPicksTheEmitterOrTheFactory) {
    RecordingEmitter emitter(u"E", &host);
    host.ResetNotifyCount();
    // The first argument tells what the second one is: 1 for an emitter, 0 for a factory. The cast
    // hands over the address of the IEmitter2 base, which can differ from that of the whole
    // object.
    CKeyframeTrackFloat track(1, static_cast<IEmitter2*>(&emitter));
    CDlgKeyframeFloat e(&window, nullptr, &track, Channels(1));
    Add(e, "0.1", {"1"});
    EXPECT_EQ(emitter.commands, (std::vector<std::string>{"EnableKeyframe=1"}));
    EXPECT_EQ(factory->IsKeyframeEnabled(), 0);
    // No host: the key is made and the window repainted, nothing notified.
    EXPECT_EQ(track.keys.size(), 1u);
    EXPECT_EQ(host.NotifyCount(), 0);
    EXPECT_EQ(window.invalidations, 1);

    // With no owner, host or host window there is nobody to tell, and the key is stored all the
    // same.
    CKeyframeTrackFloat ownerless(0, nullptr);
    CDlgKeyframeFloat f(nullptr, nullptr, &ownerless, Channels(1));
    Add(f, "0.1", {"1"});
    EXPECT_EQ(ownerless.keys.size(), 1u);
}

TEST_F(KeyframeEditorTest, MissingChannelOrTrackLeavesAnInertEditor) {
    CKeyframeTrackFloat4 track(0, factory);
    // Four values need four channels. With three the editor makes no window, and ShowWindow
    // returns false.
    CDlgKeyframeFloat4 short3(&window, &host, &track, Channels(3));
    EXPECT_FALSE(short3.HasWindow());
    EXPECT_FALSE(short3.ShowWindow(SW_SHOW));
    // A null track is a different case: the window exists and takes clicks, but Add, Remove and OK
    // cause no notification and no repaint.
    CDlgKeyframeFloat2 noTrack(&window, &host, nullptr, Channels(2));
    ASSERT_TRUE(noTrack.HasWindow());
    Add(noTrack, "1", {"1", "1"});
    noTrack.Click(IDC_KEY_REMOVE);
    noTrack.Click(IDC_OK);
    EXPECT_EQ(host.NotifyCount(), 0);
    EXPECT_EQ(window.invalidations, 0);
}

}  // namespace
