// The other windows of the Machine menu: the camera offset dialog, the
// controller-parameter window, the override rows of the speed panels and the
// firmware updater's question.

#include "DialogTestSupport.h"

#include "FakeController.h"
#include "controller/FirmwareUpdate.h"
#include "core/Report.h"

#include <atomic>
#include <cstdio>
#include <memory>
#include "machinecmds/ControllerCommands.h"
#include "interp/OperatorDialog.h"
#include "ui/dialogs/Form_ControllerParams.h"
#include "ui/dialogs/Form_DlgGCode.h"
#include "ui/toolkit/UIColours.h"
#include "ui/dialogs/Form_DlgWebCamOffset.h"
#include "ui/mainwindow/Layout_Main.h"
#include "ui/mainwindow/MachineCmdSeams.h"
#include "ui/panels/Comp_BasePanelOvrd.h"
#include "ui/panels/Comp_PositionTab.h"

using namespace MachineIODialogTest;
using GuiTest::ClickCentre;
using GuiTest::WaitFor;

// Runs menu commands by id on the main form, works the windows they open with clicks and keys, and
// checks what comes out: the settings, the requests a fake controller received, the pixels shown,
// the form's busy state. A window test finds the dialog, casts its content to the form's type,
// acts on it and waits until the window is gone before it reads the results. The tests with a link
// add a UDP controller, which has to be connected before the window opens, since the parameters
// are read at opening. The settings, the form and the machine state are shared with the code under
// test, so tests set the values they rely on first.
class MachineDialogs : public DialogEnv
{
};

// The same edits are made twice, ended once by Cancel and once by OK. The last value of the second
// reading goes from -40 to -35.5 in the dialog: after Cancel the settings still hold -40, after OK
// they hold -35.5.
TEST_F(MachineDialogs, CameraOffsetDialogEditsBothReadings)
{
    const double first[3] = {-50, 15, -10};
    const double second[3] = {-51, 16, -40};
    for (bool ok : {false, true})
    {
        SCOPED_TRACE(ok ? "OK" : "Cancel");
        // Both readings are set afresh in each pass, so the OK pass does not depend on what the
        // Cancel pass left behind.
        std::copy(first, first + 3, gSettings.cameraOffset1);
        std::copy(second, second + 3, gSettings.cameraOffset2);
        Cmd().Execute(1016);
        MyDocumentWindow* w = FindDialog<Form_DlgWebCamOffset>();
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->getName(), juce::String("Brevantic Camera Offset"));
        EXPECT_TRUE(w->isCurrentlyModal());
        EXPECT_TRUE(form->IsBusy());
        auto* dlg = dynamic_cast<Form_DlgWebCamOffset*>(w->GetContent());
        KeepPicture(*w, "camera-offset");
        for (int a = 0; a < 3; ++a)
        {
            EXPECT_EQ(dlg->GetValueSlider(0, a)->GetValue(), first[a]);
            EXPECT_EQ(dlg->GetValueSlider(1, a)->GetValue(), second[a]);
        }
        Enter(*dlg->GetValueSlider(1, 2), "-35.5");
        // The refused text must leave the slider at its former number, so -50 is expected after OK
        // as well as after Cancel.
        Enter(*dlg->GetValueSlider(0, 0), "abc");
        ClickCentre(ok ? dlg->GetOkButton() : dlg->GetCancelButton());
        ASSERT_TRUE(DialogGone<Form_DlgWebCamOffset>());
        // The busy state is waited for on its own, as the window being gone does not yet show that
        // the form is free again.
        ASSERT_TRUE(WaitFor([this] { return !form->IsBusy(); }));
        EXPECT_EQ(gSettings.cameraOffset1[0], -50.0) << "a text that is no number is refused";
        EXPECT_EQ(gSettings.cameraOffset1[1], 15.0);
        EXPECT_EQ(gSettings.cameraOffset2[2], ok ? -35.5 : -40.0);
    }
}

// The settings keep the readings within +/-1000000: the dialog shows such a
// value and OK writes it back unchanged. The rows stand at x 80, 11 apart.
TEST_F(MachineDialogs, CameraOffsetKeepsLargeReadings)
{
    // The values reach both limits of the range and have fractions that are exact in binary (.5,
    // .25), so the comparisons after OK can ask for equality without a tolerance.
    const double first[3] = {500000, -999999.5, 0.25};
    const double second[3] = {-1000000, 1000000, 12.5};
    std::copy(first, first + 3, gSettings.cameraOffset1);
    std::copy(second, second + 3, gSettings.cameraOffset2);
    Cmd().Execute(1016);
    MyDocumentWindow* w = FindDialog<Form_DlgWebCamOffset>();
    ASSERT_NE(w, nullptr);
    auto* dlg = dynamic_cast<Form_DlgWebCamOffset*>(w->GetContent());
    EXPECT_EQ(w->getWidth(), 260);
    EXPECT_EQ(dlg->GetHeading().getBounds(), juce::Rectangle<int>(80, 0, 180, 22));
    EXPECT_EQ(dlg->GetPointHeading(0).getText(), juce::String("Point 1:"));
    EXPECT_EQ(dlg->GetPointHeading(1).getText(), juce::String("Point 2:"));
    // A row is 22 high with a gap of 11, so y grows by 33. The first heading stands at 50 and its
    // sliders at 83, 116 and 149; the second heading at 182 and its sliders at 215, 248 and 281.
    // That leaves y at 314 and puts the buttons at 331.
    int y = 50;
    for (int p = 0; p < 2; ++p)
    {
        EXPECT_EQ(dlg->GetPointHeading(p).getBounds(), juce::Rectangle<int>(80, y, 180, 22)) << p;
        y += 33;
        for (int a = 0; a < 3; ++a, y += 33)
            EXPECT_EQ(dlg->GetValueSlider(p, a)->getBounds(), juce::Rectangle<int>(80, y, 150, 22)) << p << a;
    }
    EXPECT_EQ(dlg->GetOkButton().getBounds(), juce::Rectangle<int>(80, y + 17, 70, 26));
    EXPECT_EQ(dlg->GetCancelButton().getBounds(), juce::Rectangle<int>(160, y + 17, 70, 26));
    // The box shows four decimals, and the large value has to appear in full, without being cut to
    // a smaller range.
    EXPECT_EQ(ValueBox(*dlg->GetValueSlider(0, 0)).getText(), juce::String("500000.0000"));
    KeepPicture(*w, "camera-offset-large");
    ClickCentre(dlg->GetOkButton());
    ASSERT_TRUE(DialogGone<Form_DlgWebCamOffset>());
    for (int a = 0; a < 3; ++a)
    {
        EXPECT_EQ(gSettings.cameraOffset1[a], first[a]) << a;
        EXPECT_EQ(gSettings.cameraOffset2[a], second[a]) << a;
    }
}

// Without a controller that answers (the simulator has no link) every row
// and OK stay disabled at zero; Cancel and the title bar close the window
// under the overlay.
TEST_F(MachineDialogs, ControllerParametersWithoutALinkOnlyCancel)
{
    // Opening the window a second time also shows that the first way of closing it left nothing
    // behind that blocks the command.
    for (bool titleBar : {false, true})
    {
        Cmd().Execute(1126);
        MyDocumentWindow* w = FindDialog<Form_ControllerParams>();
        ASSERT_NE(w, nullptr);
        EXPECT_TRUE(w->isCurrentlyModal());
        EXPECT_FALSE(w->isAlwaysOnTop());
        EXPECT_TRUE(form->IsBusy());
        auto* dlg = dynamic_cast<Form_ControllerParams*>(w->GetContent());
        EXPECT_EQ(dlg->GetTitle(), juce::String("Controller Parameters"));
        EXPECT_FALSE(dlg->WasRead());
        for (juce::Component* row : std::initializer_list<juce::Component*>{
                 &dlg->GetDhcpRow(), &dlg->GetIpRow(), &dlg->GetMaskRow(), &dlg->GetPortRow(), &dlg->GetMacRow(),
                 &dlg->GetOkButton()})
            EXPECT_FALSE(row->isEnabled());
        EXPECT_TRUE(dlg->GetCancelButton().isEnabled());
        EXPECT_EQ(dlg->GetIpRow().GetAddress(), 0);
        EXPECT_EQ(dlg->GetMacRow().GetAddress(), 0u);
        EXPECT_EQ(dlg->GetPortRow().GetValue(), 1.0) << "port 0 held at the row's minimum";
        // The cast gives both branches of the conditional one common type, so that one click call
        // serves the title bar's button and Cancel.
        ClickCentre(titleBar ? static_cast<juce::Component&>(*w->getCloseButton()) : dlg->GetCancelButton());
        ASSERT_TRUE(DialogGone<Form_ControllerParams>());
        EXPECT_TRUE(WaitFor([this] { return !form->IsBusy(); }));
    }
}

// The controller parameters against a fake network controller: what it
// reports is shown, what the operator changes goes back in one request,
// made while the machine state's lock is held.
class ControllerParamsDialog : public MachineDialogs
{
protected:
    // The fake server starts first because Connect needs its port, and its network data is set
    // before anything can ask for it. The test body may begin only when the link is there: a
    // window opened earlier would find no controller and stay disabled.
    void SetUp() override
    {
        MachineDialogs::SetUp();
        port = fake.StartUdp();
        ASSERT_NE(port, 0);
        fake.SetNetInfo(1, kMac, kIp, kMask, 4357);
        fake.ForgetSequence();
        machine.Connect(4097, 0, 1234, FakeController::LoopbackIp(), port);
        ASSERT_EQ(MachineOpen(), 1);
        // The connection is made in the background, so type and link are read together under the
        // machine state's lock until both are there.
        ASSERT_TRUE(WaitFor([this] {
            std::lock_guard<PiRecursiveMutex> guard(machine.lock);
            return machine.controllerType == 258 && machine.GetDeviceLink() != nullptr;
        }));
    }
    // The hook uses this fixture's machine and counters, so it is removed before the base class
    // takes its part down. The server stops last, which leaves the controller answering while the
    // base class closes the connection.
    void TearDown() override
    {
        fake.SetHook({});
        MachineDialogs::TearDown();
        fake.StopServers();
    }

    // EXPECT is used here because ASSERT cannot stand in a function that returns a value. On
    // failure the result is null, so callers have to check it before use.
    Form_ControllerParams* Open()
    {
        Cmd().Execute(1126);
        MyDocumentWindow* w = FindDialog<Form_ControllerParams>();
        EXPECT_NE(w, nullptr);
        return w != nullptr ? dynamic_cast<Form_ControllerParams*>(w->GetContent()) : nullptr;
    }

    // The request as the hook saw it: whether the machine state's lock was
    // held by another thread while the controller answered.
    void WatchLock()
    {
        fake.SetHook([this](const FakeRequest& r) {
            // Only the information request (1, 0) and the set request (2, 1) are counted; other
            // traffic on the link may run without the lock and would spoil the count.
            if (!((r.Command() == 1 && r.Sub() == 0) || (r.Command() == 2 && r.Sub() == 1)))
                return;
            // The probe must not wait: whoever holds the lock is waiting for this very answer, so
            // a blocking lock here would stop both sides. A lock that was obtained is given back
            // at once.
            const bool free = machine.lock.try_lock();
            if (free)
                machine.lock.unlock();
            (free ? lockFree : lockHeld)++;
        });
    }

    // Six bytes in the low 48 bits; the set request carries them lowest byte first, from 0xF6 to
    // 0xA1.
    static constexpr uint64_t kMac = 0x0000A1B2C3D4E5F6ull;
    // The address's first number is in the lowest byte and its last number in the highest, so
    // changing 20 touches only the top eight bits.
    static constexpr uint32_t kIp = 192u | (168u << 8) | (1u << 16) | (20u << 24);   // 192.168.1.20
    static constexpr uint32_t kMask = 255u | (255u << 8) | (255u << 16);             // 255.255.255.0
    FakeController fake;
    int port = 0;
    // Atomic because the hook counts while the controller answers, which can be on another thread
    // than the test that reads the counters.
    std::atomic<int> lockHeld{0};
    std::atomic<int> lockFree{0};
};

// Goes the whole way round: the controller's data into the rows, two changes by mouse and
// keyboard, then the single set request checked byte by byte, including the fields that were not
// touched.
TEST_F(ControllerParamsDialog, ShowsTheControllerAndSendsTheChange)
{
    // The hook has to be in place before the window opens, because opening it already makes the
    // information request, the first of the two exchanges expected at the end.
    WatchLock();
    Form_ControllerParams* dlg = Open();
    ASSERT_NE(dlg, nullptr);
    EXPECT_TRUE(dlg->WasRead());
    EXPECT_TRUE(dlg->GetDhcpRow().GetToggleState(0));
    EXPECT_EQ(static_cast<uint32_t>(dlg->GetIpRow().GetAddress()), kIp);
    EXPECT_EQ(static_cast<uint32_t>(dlg->GetMaskRow().GetAddress()), kMask);
    EXPECT_EQ(dlg->GetPortRow().GetValue(), 4357.0);
    EXPECT_EQ(dlg->GetMacRow().GetAddress(), kMac);
    EXPECT_TRUE(dlg->GetOkButton().isEnabled());
    EXPECT_TRUE(dlg->GetIpRow().isEnabled());
    EXPECT_FALSE(dlg->GetPortRow().isEnabled()) << "the port is never changed here";
    // Rows at x 80, 11 pixels apart, below the heading and its rule.
    int y = 50;
    // The five rows stand at y 50, 83, 116, 149 and 182, which leaves y at 215 and the buttons at
    // 232. The port row alone is narrower.
    for (juce::Component* row : std::initializer_list<juce::Component*>{
             &dlg->GetDhcpRow(), &dlg->GetIpRow(), &dlg->GetMaskRow(), &dlg->GetPortRow(), &dlg->GetMacRow()})
    {
        EXPECT_EQ(row->getPosition(), juce::Point<int>(80, y));
        EXPECT_EQ(row->getWidth(), row == &dlg->GetPortRow() ? 110 : 280);
        y += 33;
    }
    EXPECT_EQ(dlg->GetOkButton().getBounds(), juce::Rectangle<int>(180, y + 17, 70, 26));
    EXPECT_EQ(dlg->GetCancelButton().getBounds(), juce::Rectangle<int>(260, y + 17, 70, 26));
    if (auto* w = dlg->findParentComponentOfClass<MyDocumentWindow>())
        KeepPicture(*w, "controller-parameters");

    // DHCP off, the address's last number 20 -> 77, through the window.
    auto* box = GuiTest::FindChild<juce::ToggleButton>(dlg->GetDhcpRow());
    ASSERT_NE(box, nullptr);
    ClickCentre(*box);
    ASSERT_TRUE(WaitFor([&] { return !dlg->GetDhcpRow().GetToggleState(0); }));
    std::vector<juce::TextEditor*> fields;
    for (juce::Component* c : dlg->GetIpRow().getChildren())
        if (auto* e = dynamic_cast<juce::TextEditor*>(c))
            fields.push_back(e);
    ASSERT_EQ(fields.size(), 4u);
    juce::TextEditor* last = fields[0];
    // The order of the child components does not tell which field is which, so the last number is
    // taken to be the field farthest to the right.
    for (juce::TextEditor* e : fields)
        if (e->getX() > last->getX())
            last = e;
    ClickCentre(*last);
    juce::ComponentPeer& peer = *dlg->getTopLevelComponent()->getPeer();
    // Selecting the whole text first makes the typed 77 replace the 20 instead of being added to
    // it.
    GuiTest::Ctrl(peer, 'a');
    GuiTest::Type(peer, "77");
    // The mask clears the top byte, which holds 20, and 77 goes in its place: 192.168.1.77.
    const uint32_t changed = (kIp & 0x00FFFFFFu) | (77u << 24);
    // The typed keys must have reached the row before OK is clicked, or the old address could be
    // sent.
    ASSERT_TRUE(WaitFor([&] { return static_cast<uint32_t>(dlg->GetIpRow().GetAddress()) == changed; }));

    // Forgets the requests made so far, so that the set request found below can only come from
    // this OK.
    fake.ClearRecord();
    ClickCentre(dlg->GetOkButton());
    ASSERT_TRUE(DialogGone<Form_ControllerParams>());
    EXPECT_TRUE(WaitFor([this] { return !form->IsBusy(); }));
    const std::vector<FakeRequest> sets = fake.Executed(2, 1);
    ASSERT_EQ(sets.size(), 1u);
    const FakeRequest& r = sets.front();
    EXPECT_EQ(r.Argument(), 0);
    EXPECT_EQ(r.U8(0), 0) << "DHCP off";
    uint64_t mac = 0;
    // Puts the address together again from bytes 1 to 6, lowest first: byte 1 gives 0xF6, byte 2
    // gives 0xE5 shifted by 8, and so on up to byte 6 with 0xA1 shifted by 40.
    for (int i = 0; i < 6; ++i)
        mac |= static_cast<uint64_t>(r.U8(1 + i)) << (8 * i);
    EXPECT_EQ(mac, kMac) << "MAC unchanged";
    EXPECT_EQ(r.U8(7), 0);
    EXPECT_EQ(r.U32(8), changed);
    EXPECT_EQ(r.U32(12), kMask);
    EXPECT_EQ(r.U32(16), 4357u) << "port unchanged";
    // The rest of the data, bytes 20 to 503, must go out as zeros. ASSERT ends the test at the
    // first wrong byte instead of reporting up to 484 of them.
    for (int i = 20; i < 504; ++i)
        ASSERT_EQ(r.U8(i), 0) << i;
    // At least two, since a repeated exchange would count again; what must hold strictly is that
    // none was made with the lock free.
    EXPECT_GE(lockHeld.load(), 2) << "the information request and the set request";
    EXPECT_EQ(lockFree.load(), 0) << "no exchange without the machine state's lock";
}

// A port the slider cannot show (0, 70000) goes back as the controller
// reported it; DHCP 7 counts as on and a 0.0.0.0 mask is shown as it is.
TEST_F(ControllerParamsDialog, OddValuesGoBackUnchanged)
{
    for (uint32_t odd : {0u, 70000u})
    {
        SCOPED_TRACE(odd);
        // Set before the window opens, as the rows are filled from what the controller reports at
        // that moment.
        fake.SetNetInfo(7, kMac, kIp, 0, odd);
        Form_ControllerParams* dlg = Open();
        ASSERT_NE(dlg, nullptr);
        EXPECT_TRUE(dlg->WasRead());
        EXPECT_TRUE(dlg->GetDhcpRow().GetToggleState(0));
        EXPECT_EQ(dlg->GetMaskRow().GetAddress(), 0);
        // The slider holds the value at its nearer end, 0 at 1 and 70000 at 65535. Sending the
        // slider's value would therefore change the port without the operator having touched it.
        EXPECT_EQ(dlg->GetPortRow().GetValue(), odd == 0 ? 1.0 : 65535.0);
        fake.ClearRecord();
        ClickCentre(dlg->GetOkButton());
        ASSERT_TRUE(DialogGone<Form_ControllerParams>());
        const std::vector<FakeRequest> sets = fake.Executed(2, 1);
        ASSERT_EQ(sets.size(), 1u);
        EXPECT_EQ(sets.front().U32(16), odd);
        // DHCP goes back as the state of the toggle, so the reported 7 returns as 1.
        EXPECT_EQ(sets.front().U8(0), 1);
    }
}

// A controller that does not answer the information request: nothing to
// show, only Cancel.
TEST_F(ControllerParamsDialog, SilentControllerOnlyCancel)
{
    // Silence has to begin before the window opens, since the information request is made then;
    // the connection itself was already made in SetUp.
    fake.SetSilent(true);
    Form_ControllerParams* dlg = Open();
    ASSERT_NE(dlg, nullptr);
    EXPECT_FALSE(dlg->WasRead());
    EXPECT_FALSE(dlg->GetOkButton().isEnabled());
    EXPECT_FALSE(dlg->GetIpRow().isEnabled());
    EXPECT_EQ(dlg->GetIpRow().GetAddress(), 0);
    // With the controller answering again, the empty list of set requests below speaks for Cancel
    // and not for a controller that took nothing.
    fake.SetSilent(false);
    ClickCentre(dlg->GetCancelButton());
    ASSERT_TRUE(DialogGone<Form_ControllerParams>());
    EXPECT_TRUE(fake.Executed(2, 1).empty());
}

// A controller that never takes the set request: the window still closes,
// the failure is logged and shown.
TEST_F(ControllerParamsDialog, RefusedSetIsLoggedAndShown)
{
    Form_ControllerParams* dlg = Open();
    ASSERT_NE(dlg, nullptr);
    ASSERT_TRUE(dlg->WasRead());
    // The fault is set only after the parameters were read and strikes the set request alone, so
    // OK is enabled and the failure comes from the sending.
    fake.SetFaultFilter([](const FakeRequest& r) {
        return r.Command() == 2 && r.Sub() == 1 ? FakeFault::RepeatCC : FakeFault::None;
    });
    ClickCentre(dlg->GetOkButton());
    ASSERT_TRUE(DialogGone<Form_ControllerParams>());
    fake.SetFaultFilter({});
    juce::AlertWindow* box = nullptr;
    // The message box is looked for by waiting, because it may appear only after the parameter
    // window has closed.
    ASSERT_TRUE(WaitFor([&] {
        box = GuiTest::FindOnDesktop<juce::AlertWindow>();
        return box != nullptr && box->isVisible();
    }));
    EXPECT_EQ(box->getName(), juce::String("Controller Parameters"));
    EXPECT_TRUE(Report::LogContains("Controller parameters were not set"));
    GuiTest::Key(*box->getPeer(), juce::KeyPress(juce::KeyPress::returnKey));
    EXPECT_TRUE(WaitFor([] { return GuiTest::FindOnDesktop<juce::AlertWindow>() == nullptr; }));
    // A refused set is a matter for the operator and must not stop the machine.
    EXPECT_FALSE(machine.IsStopRequested());
}

// A program's dialog of eleven fields as the X server shows it: two columns
// with the column rule between them, the title in the text colour.
TEST_F(MachineDialogs, ProgramDialogOfElevenFieldsShowsTwoColumns)
{
    Interpreter::DlgRequestCls request;
    request.SetTitle("Pocket", 6);
    // Each label is new, so every call creates a field: eleven in all, added from "Field 11" down
    // to "Field 1".
    for (int i = 11; i >= 1; --i)
    {
        const std::string label = "Field " + std::to_string(i);
        Interpreter::DlgFieldRec* f = request.FindOrCreateField(label.c_str());
        std::snprintf(f->paramName, sizeof f->paramName, "p%d", i);
        f->decimals = 2;
        f->defaultValue = i;
        f->minimum = 0;
        f->maximum = 100;
    }
    Interpreter::ParamListCls globals;
    auto dialog = std::make_shared<Interpreter::OperatorDialogCls>(request, globals, false);
    auto* w = dynamic_cast<MyDocumentWindow*>(Form_DlgGCode::ShowWindow(dialog));
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(WaitFor([&] { return w->isShowing() && w->getPeer() != nullptr; }));
    EXPECT_EQ(w->getWidth(), 620);
    // The X server shows the dialog once its first paint has come through.
    juce::Component& content = *w->GetContent();
    juce::Image shot;
    // The pixel on the column rule serves as the sign that painting is done. Each try takes a new
    // picture, and the last one is used for the checks below. EXPECT lets the test go on after a
    // timeout, so that the picture is still kept.
    EXPECT_TRUE(WaitFor(
        [&] {
            shot = GuiTest::GrabComponent(content);
            return shot.isValid() && GuiTest::ColourNear(shot.getPixelAt(310, 120), GetUIColour(10), 2);
        },
        5));
    KeepPicture(*w, "program-dialog");
    ASSERT_TRUE(shot.isValid());
    // The rule at x 310 from y 39 down past the rows.
    for (int y : {45, 120, 230})
        EXPECT_TRUE(GuiTest::ColourNear(shot.getPixelAt(310, y), GetUIColour(10), 2)) << y;
    EXPECT_FALSE(GuiTest::ColourNear(shot.getPixelAt(310, 20), GetUIColour(10), 2)) << "not across the title";
    // The title's letters are drawn (text colour at 0.9 over the background).
    const juce::Colour text = GetUIColour(0).interpolatedWith(GetUIColour(12), 0.9f);
    // Smoothed letter edges blend into the background and miss the tolerance, so more than 20
    // matching pixels in the 120 by 22 area are enough to show that the title was drawn.
    int letters = 0;
    for (int y = 0; y < 22; ++y)
        for (int x = 0; x < 120; ++x)
            letters += GuiTest::ColourNear(shot.getPixelAt(x, y), text, 12) ? 1 : 0;
    EXPECT_GT(letters, 20);
    // Answered through the dialog object instead of a button; the window then has to close by
    // itself, leaving one window in the list.
    dialog->Answer(false);
    ASSERT_TRUE(WaitFor([&] { return GuiTest::OpenDialogWindows().size() == 1u; }));
}

// Command 246 flips the feed panel's override row and command 252 the spindle panel's, each
// without touching the other. The heights show that the page follows: the feed panel shrinks, the
// spindle panel moves up against it, and the second flip brings back the first height.
TEST_F(MachineDialogs, ShowFlipsTheOverrideRowOfItsPanel)
{
    // Overrides other than 100 % show both rows from the start.
    CloseForm();
    // Set while the form is closed, because the panels decide at their creation whether the rows
    // are shown; both values differ from 1.
    gSettings.speedFeedOverride = 1.2;
    gSettings.speedSpindleOverride = 0.8;
    OpenForm();
    Layout_Main* layout = form->GetLayout();
    ASSERT_NE(layout, nullptr);
    Comp_StateSpeed& speed = layout->GetLeftColumn().GetStateTab().GetSpeedPage();
    Comp_BasePanelOvrd& feed = speed.GetFeedPanel();
    Comp_BasePanelOvrd& spindle = speed.GetSpindlePanel();
    // A fixed size lays the page out now, so the heights compared below come from the same width
    // and height.
    speed.setSize(200, 300);
    ASSERT_TRUE(feed.IsExpanded());
    ASSERT_TRUE(spindle.IsExpanded());
    const int shownHeight = feed.getHeight();

    Cmd().Execute(246);
    EXPECT_FALSE(feed.IsExpanded());
    EXPECT_TRUE(spindle.IsExpanded());
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(feed.GetOverrideControl(i).isVisible());
    EXPECT_LT(feed.getHeight(), shownHeight) << "the page laid out again";
    // The spindle panel's top must meet the feed panel's new bottom, with neither a gap nor an
    // overlap left by the hidden row.
    EXPECT_EQ(spindle.getY(), feed.getBottom());

    Cmd().Execute(252);
    EXPECT_FALSE(spindle.IsExpanded());
    Cmd().Execute(246);
    EXPECT_TRUE(feed.IsExpanded());
    EXPECT_EQ(feed.getHeight(), shownHeight);
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(feed.GetOverrideControl(i).isVisible());

    // Without a main form: nothing.
    CloseForm();
    // The commands only have to return here. The layout and panel references above belong to the
    // closed form and must not be used from this point on.
    Cmd().Execute(246);
    Cmd().Execute(252);
}

// The updater's question: a modal box answered through its window.
TEST_F(MachineDialogs, FirmwareQuestionIsAModalBox)
{
    struct Case
    {
        int key;
        bool answer;
    };
    for (const Case c : {Case{juce::KeyPress::returnKey, true}, Case{juce::KeyPress::escapeKey, false}})
    {
        juce::String shownTitle;
        // Posted first: runs inside the question's modal loop.
        std::function<void()> answer;
        // Declared before it is assigned so that the function can post itself again. It captures
        // local variables by reference, which holds because the question does not return until the
        // box has been answered, and after sending its key the function posts no more.
        answer = [&] {
            auto& desktop = juce::Desktop::getInstance();
            // Goes from the highest index down, so the frontmost window is looked at first.
            for (int i = desktop.getNumComponents(); --i >= 0;)
                if (auto* a = dynamic_cast<juce::AlertWindow*>(desktop.getComponent(i)))
                    if (a->isCurrentlyModal() && a->getPeer() != nullptr)
                    {
                        shownTitle = a->getName();
                        GuiTest::Key(*a->getPeer(), juce::KeyPress(c.key));
                        return;
                    }
            // The box is not up yet: try again on a later turn of the message loop.
            juce::MessageManager::callAsync(answer);
        };
        juce::MessageManager::callAsync(answer);
        // Blocks in its own modal loop until the posted function sends the key; Return gives true
        // and Escape false.
        EXPECT_EQ(AskFirmwareQuestion("Firmware", "USB Controller v2 will be updated.", "OK", "Cancel"), c.answer);
        EXPECT_EQ(shownTitle, juce::String("Firmware"));
    }
}

// The update's result: a plain message box; Escape only closes it (an engine
// alert would raise the emergency stop).
TEST_F(MachineDialogs, FirmwareResultBoxClosesWithoutAStop)
{
    for (bool ok : {true, false})
    {
        // Puts the form in the busy state first, so that finding it free after the call shows that
        // the call released it.
        form->SetBusy(true);
        OnFirmwareUpdateDone(ok, "Firmware update SUCCESS!", nullptr);
        EXPECT_FALSE(form->IsBusy());
        juce::AlertWindow* box = nullptr;
        ASSERT_TRUE(WaitFor([&] {
            auto& desktop = juce::Desktop::getInstance();
            for (int i = desktop.getNumComponents(); --i >= 0;)
                if (auto* a = dynamic_cast<juce::AlertWindow*>(desktop.getComponent(i)))
                    if (a->isVisible() && a->getPeer() != nullptr)
                        box = a;
            return box != nullptr;
        }));
        EXPECT_EQ(box->getName(), juce::String("Firmware"));
        EXPECT_EQ(box->getNumButtons(), 1);
        // The result must not go through the engine's alerts, where Escape would have the other
        // meaning.
        EXPECT_TRUE(MotionEngine::GetPendingAlerts().empty());
        GuiTest::Key(*box->getPeer(), juce::KeyPress(juce::KeyPress::escapeKey));
        // Waits until no message box is left at all, so that the next pass cannot take this one
        // for its own.
        EXPECT_TRUE(WaitFor([] {
            auto& desktop = juce::Desktop::getInstance();
            for (int i = 0; i < desktop.getNumComponents(); ++i)
                if (dynamic_cast<juce::AlertWindow*>(desktop.getComponent(i)) != nullptr)
                    return false;
            return true;
        }));
        EXPECT_FALSE(machine.IsStopRequested()) << "no emergency stop";
    }
}
