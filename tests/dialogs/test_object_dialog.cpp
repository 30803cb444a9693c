/*
 * Takes small dialogs built on the emitter and particle dialog bases through opening, applying,
 * hiding and reopening, and checks what they write to their object. The emitter dialog copies
 * object values into its members, creates its window from a template and loads the controls;
 * Apply, OK or a trackbar reads the controls back, and WriteObject sends the values. A keyframe
 * button opens an editor that the dialog keeps and shows again later. The last test follows file
 * and image list buttons down to the commands and payloads the factory receives.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "DialogFixture.h"
#include "ObjectDialog.h"
#include "WideString.h"
#include "support/KindFixture.h"

namespace {

// A small editor stand-in that records its making and destruction.
class StubEditor : public CDialogWindow {
public:
    // Static, so the counts cover every stub and can still be read after an editor is gone. SetUp
    // sets both to 0.
    static int made;
    static int destroyed;
    // OpenKeyframeEditor<StubEditor> constructs the editor from these arguments, so their order
    // and types have to fit that template.
    StubEditor(CWnd* hostWindow, IEffectHost* host, CKeyframeTrack* track, const std::vector<KeyframeChannel>& channels,
               CWnd* parent)
        : CDialogWindow(500, parent), hostWindow(hostWindow), host(host), track(track), channels(channels) {
        ++made;
        // static keeps both tables alive after the constructor, whatever pointers to them the
        // window holds.
        static const DialogControlTemplate controls[] = {{1, ControlKind::Static, "x", 0}};
        static const DialogTemplate tmpl = {500, "Dialog", controls, 1};
        CreateIndirect(&tmpl, parent);
        // The cursor test expects this width of 120 to survive the move to the cursor.
        CWnd::MoveWindow(0, 0, 120, 80);
    }
    ~StubEditor() override { ++destroyed; }
    CWnd* hostWindow;
    IEffectHost* host;
    CKeyframeTrack* track;
    // A copy, because HandleCommand below passes a temporary list that is gone when the handler
    // returns.
    std::vector<KeyframeChannel> channels;
};
int StubEditor::made = 0;
int StubEditor::destroyed = 0;

enum { kSpeedSlider = 1000, kSpeedEdit = 1001, kSegmentEdit = 1002, kSeqCheck = 1003, kKeyButton = 1010 };

const DialogControlTemplate kControls[] = {
    {kSpeedSlider, ControlKind::Trackbar, "", 0}, {kSpeedEdit, ControlKind::Edit, "", 0},
    {kSegmentEdit, ControlKind::Edit, "", 0},     {kSeqCheck, ControlKind::CheckBox, "Sequential", 0},
    {kKeyButton, ControlKind::Button, "Key", 0},  {IDC_APPLY, ControlKind::Button, "Apply", 0},
    {IDC_OK, ControlKind::Button, "OK", 0},
};
// The count is computed from the array, so a control added above is created without a change here.
const DialogTemplate kTemplate = {200, "Dialog", kControls, sizeof kControls / sizeof kControls[0]};

// Speed as a member sent by SetValue, Segment as a direct field with a
// notification, IsSequential as a member check box without an entry.
class CDlgTestEmitter : public CEmitterDialog {
public:
    // The order matters. Without an object the constructor returns before it touches emitter, and
    // no window is made. The members are filled and the trackbar is bound before CreateFrom, which
    // already shows their values. CreateFrom is called at this level because a virtual call made
    // during a base constructor would not reach this class's ExchangeControls.
    CDlgTestEmitter(CWnd* hostWindow, CTestEmitter* emitter, CWnd* parent)
        : CEmitterDialog(200, hostWindow, emitter, parent) {
        if (!HasObject()) return;
        m_speed = emitter->m_Speed;
        m_seq = emitter->m_IsSequential;
        // The binder works on m_speed through its address, so the dialog must not move in memory.
        // With both limits at 0 the range follows the value: 3 gives 0 to 10 and position 300, 42
        // gives 0 to 100 and position 420.
        m_binder.Add(this, kSpeedSlider, kSpeedEdit, &m_speed, 1, 0.0f, 0.0f);
        CreateFrom(&kTemplate);
    }
    float m_speed = 0;
    int m_seq = 0;

protected:
    // Runs in both directions. m_Segment is exchanged straight with the emitter and so changes
    // before WriteObject runs, while m_seq stays in the dialog until then.
    void ExchangeControls(CDataExchange* dx) override {
        DDX_Text(dx, kSegmentEdit, Emitter()->m_Segment);
        DDX_Check(dx, kSeqCheck, m_seq);
    }
    void WriteObject() override {
        SendFloat("Speed", m_speed);
        SendInt("IsSequential", m_seq);
        // m_Segment was written without a command, so this call is what reports its change to the
        // host.
        NotifyHost();
    }
    // Returning false leaves a command to the base dialog, which is how Apply and OK get handled.
    bool HandleCommand(int id, int code) override {
        if (id != kKeyButton || code != BN_CLICKED) return false;
        // Slot 0 belongs to this button. The editor made by the first click stays there, and later
        // clicks show it again.
        OpenKeyframeEditor<StubEditor>(0, &Emitter()->m_PositionZTrack, "/E LK-PositionZ",
                                       {KeyframeChannel("Z", true, 0.0f, 0.0f)});
        return true;
    }
    CTestEmitter* Emitter() { return static_cast<CTestEmitter*>(GetObject()); }
};

class DialogEmitter : public CTestEmitter {
public:
    using CTestEmitter::CTestEmitter;
    // The emitter takes over the returned dialog. made only points at it and is no longer valid
    // once the emitter is deleted.
    CDialog* CreatePropertyDialog(CWnd* hostWindow) override {
        made = new CDlgTestEmitter(hostWindow, this, nullptr);
        return made;
    }
    CountingHostWindow window;
    CDlgTestEmitter* made = nullptr;
};

struct ObjectDialogTest : KindFixture {
    void SetUp() override {
        KindFixture::SetUp();
        StubEditor::made = StubEditor::destroyed = 0;
        emitter = new DialogEmitter(u"E", &host);
        emitter->m_Speed = 3.0f;
        emitter->m_Segment = 8;
        dialog = new CDlgTestEmitter(&window, emitter, nullptr);
        // Called with the dialog already open, so a test counts from its first user action.
        host.ResetNotifyCount();
    }
    void TearDown() override {
        // The dialog works on the emitter and is deleted first. Deleting null does nothing, so a
        // test may delete the emitter itself if it then sets the pointer to null.
        delete dialog;
        delete emitter;
    }
    DialogEmitter* emitter = nullptr;
    CDlgTestEmitter* dialog = nullptr;
    CountingHostWindow window;
};

TEST_F(ObjectDialogTest, OpensHiddenWithObjectValues) {
    EXPECT_TRUE(dialog->HasWindow());
    EXPECT_FALSE(dialog->IsShown());
    EXPECT_STREQ(dialog->GetRuntimeClass()->m_lpszClassName, "CDialog");
    EXPECT_EQ(dialog->GetDlgItemText(kSpeedEdit), "3");
    EXPECT_EQ(dialog->GetDlgItem(kSpeedSlider)->pos, 300);
    EXPECT_EQ(dialog->GetDlgItemText(kSegmentEdit), "8");
    EXPECT_EQ(window.invalidations, 0);  // emitter dialogs do not repaint on load
}

TEST_F(ObjectDialogTest, OkAppliesAndHidesAndShowsTypedValueAgain) {
    dialog->ShowWindow(SW_SHOW);
    dialog->TypeText(kSpeedEdit, "42");
    dialog->TypeText(kSegmentEdit, "12");
    dialog->Click(IDC_OK);
    EXPECT_FLOAT_EQ(emitter->m_Speed, 42.0f);
    EXPECT_EQ(emitter->m_Segment, 12);
    EXPECT_FALSE(dialog->IsShown());
    EXPECT_TRUE(dialog->HasWindow());
    // A lower bound, because the values sent and the closing NotifyHost may each notify.
    EXPECT_GE(host.NotifyCount(), 1);
    EXPECT_EQ(window.invalidations, 1);
    EXPECT_FALSE(window.lastErase);
    // Apply recomputed the range from the value held before reading (3).
    EXPECT_EQ(dialog->GetDlgItem(kSpeedSlider)->pos, 1000);
    // 42 lies beyond the range 0 to 10, which is why the trackbar stood at its end. Activation
    // loads the dialog again with the range for 42, 0 to 100.
    dialog->Activate(WA_ACTIVE);
    EXPECT_EQ(dialog->GetDlgItemText(kSpeedEdit), "42");
    EXPECT_EQ(dialog->GetDlgItem(kSpeedSlider)->pos, 420);
}

TEST_F(ObjectDialogTest, TrackbarMovementAppliesEveryField) {
    dialog->TypeText(kSegmentEdit, "5");
    dialog->DragTrackbar(kSpeedSlider, 750);
    // Position 750 on 0 to 10 is 7.5. The drag reads the other controls as well, so the typed 5
    // reaches m_Segment without Apply.
    EXPECT_FLOAT_EQ(dialog->m_speed, 7.5f);
    EXPECT_EQ(dialog->GetDlgItemText(kSpeedEdit), "7.5");
    EXPECT_FLOAT_EQ(emitter->m_Speed, 7.5f);
    EXPECT_EQ(emitter->m_Segment, 5);
}

TEST_F(ObjectDialogTest, CheckBoxWithoutEntryWaitsForApply) {
    dialog->Click(kSeqCheck);
    // The click leaves emitter and host alone. Apply then reads the box, and WriteObject sends it.
    EXPECT_EQ(emitter->m_IsSequential, 0);
    EXPECT_EQ(host.NotifyCount(), 0);
    dialog->Click(IDC_APPLY);
    EXPECT_EQ(emitter->m_IsSequential, 1);
}

TEST_F(ObjectDialogTest, BadTextStopsApplyBeforeAnyWrite) {
    MessageCapture boxes;
    dialog->TypeText(kSegmentEdit, "4");
    dialog->TypeText(kSpeedEdit, "fast");
    dialog->Click(IDC_APPLY);
    EXPECT_EQ(MessageCapture::Text(), "Please enter a number.");
    EXPECT_TRUE(dialog->GetDlgItem(kSpeedEdit)->focused);
    EXPECT_EQ(emitter->m_Segment, 4);  // exchanged before the binder
    // The exchange fails at the speed and WriteObject is not reached, so the emitter keeps 3 and
    // neither a notification nor a repaint follows.
    EXPECT_FLOAT_EQ(emitter->m_Speed, 3.0f);
    EXPECT_EQ(host.NotifyCount(), 0);
    EXPECT_EQ(window.invalidations, 0);
}

TEST_F(ObjectDialogTest, KeyframeButtonMakesOneEditorAtTheCursor) {
    SetCursorPos(300, 400);
    dialog->Click(kKeyButton);
    ASSERT_EQ(StubEditor::made, 1);
    auto* editor = static_cast<StubEditor*>(dialog->GetKeyframeEditor(0));
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->hostWindow, &window);
    EXPECT_EQ(editor->host, &host);
    // The editor gets the emitter's own track, so its edits need no copying back.
    EXPECT_EQ(editor->track, &emitter->m_PositionZTrack);
    ASSERT_EQ(editor->channels.size(), 1u);
    EXPECT_EQ(editor->channels[0].name, "Z");
    EXPECT_STREQ(editor->GetTitle(), "/E LK-PositionZ");
    ZorRect r;
    editor->GetWindowRect(&r);
    EXPECT_EQ(r.left, 300);
    EXPECT_EQ(r.top, 400);
    EXPECT_EQ(r.right - r.left, 120);
    EXPECT_TRUE(editor->IsShown());

    // The editor is hidden and moved, and the cursor goes elsewhere. If the second click placed it
    // at the cursor again, left would be 0 and not 5.
    editor->ShowWindow(SW_HIDE);
    editor->MoveWindow(5, 6, 120, 80);
    SetCursorPos(0, 0);
    dialog->Click(kKeyButton);
    EXPECT_EQ(StubEditor::made, 1);
    EXPECT_TRUE(editor->IsShown());
    editor->GetWindowRect(&r);
    EXPECT_EQ(r.left, 5);
}

TEST_F(ObjectDialogTest, OwnerShowsItsDialogAndDeletingItClosesEverything) {
    emitter->ShowPropertyDialog(10, 20, &emitter->window);
    CDlgTestEmitter* own = emitter->made;
    ASSERT_NE(own, nullptr);
    EXPECT_TRUE(own->IsShown());
    EXPECT_STREQ(own->GetTitle(), "/E Setting");
    own->TypeText(kSpeedEdit, "6");
    own->Click(IDC_OK);
    EXPECT_FALSE(own->IsShown());
    emitter->ShowPropertyDialog(10, 20, &emitter->window);
    // OK only hid the dialog. The second call shows the same one, so own stays valid across both.
    EXPECT_EQ(emitter->made, own);
    EXPECT_TRUE(own->IsShown());
    EXPECT_EQ(own->GetDlgItemText(kSpeedEdit), "6");
    own->Click(kKeyButton);
    ASSERT_EQ(StubEditor::made, 1);
    // Deleting the emitter takes its dialog along, and the dialog takes the editor it opened. own
    // dangles from here on, so the check reads the static counter.
    delete emitter;
    emitter = nullptr;
    EXPECT_EQ(StubEditor::destroyed, 1);
}

TEST(ObjectDialogNoObject, NoObjectOrParticleWithoutHostWindowHasNoWindow) {
    CountingHostWindow window;
    // The constructor returned early, so no control exists. Showing the dialog then reports false,
    // and the click finds nothing to act on.
    CDlgTestEmitter none(&window, nullptr, nullptr);
    EXPECT_FALSE(none.HasWindow());
    EXPECT_FALSE(none.ShowWindow(SW_SHOW));
    EXPECT_FALSE(none.IsShown());
    none.Click(IDC_OK);  // nothing to do, no crash
}

// A particle dialog: repaints on load; needs a host window.
class CDlgTestParticle : public CParticleDialog {
public:
    CDlgTestParticle(CWnd* hostWindow, CParticleFactory* factory) : CParticleDialog(201, hostWindow, factory, nullptr) {
        // Asked before CreateFrom, so a dialog without its object stays without a window instead
        // of opening empty.
        if (!HasObject()) return;
        static const DialogControlTemplate controls[] = {{IDC_APPLY, ControlKind::Button, "Apply", 0},
                                                         {IDC_OK, ControlKind::Button, "OK", 0}};
        static const DialogTemplate tmpl = {201, "Dialog", controls, 2};
        CreateFrom(&tmpl);
    }
};

TEST_F(ObjectDialogTest, ParticleDialogRepaintsAfterLoadAndNeedsHostWindow) {
    CTestFactory* factory = NewFactory();
    CDlgTestParticle withWindow(&window, factory);
    EXPECT_TRUE(withWindow.HasWindow());
    // Read straight after construction: this repaint comes from the first load, with no Apply
    // involved.
    EXPECT_EQ(window.invalidations, 1);
    CDlgTestParticle without(nullptr, factory);
    EXPECT_FALSE(without.HasWindow());
}

}  // namespace

namespace {

// A factory that records its commands: "<name>:<payload>".
class RecordingFactory : public CTestFactory {
public:
    using CTestFactory::CTestFactory;
    // The name decides how data is read, as the pointer carries no type: a name ending in "WExt"
    // brings a wide path and a mode, one containing "Remove" an index, the rest narrow text. A
    // command with another payload needs its own branch, or the last one would read it as a
    // string. Nothing is passed to the base class, so the factory's images do not change.
    BOOL SetData(const char* name, void* data) override {
        std::string n = name;
        std::string payload;
        if (n.size() > 4 && n.compare(n.size() - 4, 4, "WExt") == 0) {
            const WCHAR* path = static_cast<const WCHAR*>(data);
            i32 mode = 0;
            // The mode starts at byte 520, behind room for 260 WCHARs of two bytes. memcpy reads
            // it without treating that spot as an i32 object.
            std::memcpy(&mode, static_cast<const char*>(data) + 520, sizeof mode);
            payload = WideToUtf8String(path) + "," + std::to_string(mode);
        } else if (n.find("Remove") != std::string::npos) {
            payload = std::to_string(*static_cast<const i32*>(data));
        } else {
            payload = static_cast<const char*>(data);
        }
        commands.push_back(n + ":" + payload);
        // Reports success for each command, whatever it was.
        return 1;
    }
    std::vector<std::string> commands;
};

enum { kImageList = 1200, kImageButton = 1201, kGlowButton = 1202, kRemoveButton = 1203 };

class CDlgFileParticle : public CParticleDialog {
public:
    CDlgFileParticle(CWnd* hostWindow, CParticleFactory* factory) : CParticleDialog(202, hostWindow, factory, nullptr) {
        if (!HasObject()) return;
        static const DialogControlTemplate controls[] = {
            {kImageList, ControlKind::ListBox, "", 0},
            {kImageButton, ControlKind::Button, "Image", 0},
            {kGlowButton, ControlKind::Button, "Glow", 0},
            {kRemoveButton, ControlKind::Button, "Remove", 0},
        };
        static const DialogTemplate tmpl = {202, "Dialog", controls, 4};
        CreateFrom(&tmpl);
    }
    // Set to 0 before the constructor body runs, so the load made while opening counts too. The
    // test therefore compares two readings.
    int loads = 0;

protected:
    void ExchangeControls(CDataExchange* dx) override {
        // An exchange that saves reads the controls and is left out of the count.
        if (!dx->m_bSaveAndValidate) ++loads;
    }
    bool HandleCommand(int id, int code) override {
        // The list acts on a double click only; its other notifications return false like an
        // unknown id. For the file buttons, false sends the bare file name and true the full path
        // with a mode.
        if (id == kImageList && code == LBN_DBLCLK)
            ReplaceSelectedImage(kImageList);
        else if (id == kImageButton)
            RunFileButton("AddImage", false);
        else if (id == kGlowButton)
            RunFileButton("AddImageGlowWExt", true);
        else if (id == kRemoveButton)
            RemoveSelectedImage(kImageList);
        else
            return false;
        return true;
    }
};

TEST_F(ObjectDialogTest, FileAndImageListButtonsSendTheirCommands) {
    RecordingFactory factory("F", &host);
    CDlgFileParticle d(&window, &factory);
    // The recording factory keeps no images, so the lines are put in by hand. Later loads leave
    // them alone, because ExchangeControls above fills no list.
    d.GetDlgItem(kImageList)->items = {"a.png", "b.png"};
    {
        // The block ends this choice before the next one takes its place.
        FileChoice cancel("");
        d.Click(kImageButton);
        EXPECT_EQ(cancel.asked, 1);
        EXPECT_EQ(cancel.request.flags, 0x8800u);
        EXPECT_EQ(cancel.request.filter, kImageFileFilter);
        EXPECT_EQ(cancel.request.parent, &d);
    }
    EXPECT_TRUE(factory.commands.empty());
    FileChoice choice("/media/pics/spark.png");
    int loads = d.loads;
    d.Click(kImageButton);
    d.Click(kGlowButton);
    d.Click(kRemoveButton);
    d.DoubleClickListItem(kImageList, 1);
    EXPECT_EQ(factory.commands,
              (std::vector<std::string>{"AddImage:spark.png", "AddImageGlowWExt:/media/pics/spark.png,1",
                                        "RemoveImage:-1", "RemoveImage:1", "AddImage:spark.png"}));
    // Four user actions give four loads, although five commands went out.
    EXPECT_EQ(d.loads - loads, 4);
}

}  // namespace
