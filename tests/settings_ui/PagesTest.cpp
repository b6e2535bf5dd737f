// The General, Motor Drivers and Connection pages: what each row shows of
// the copy and what the operator's input stores into it.

#include "SettingsUiSupport.h"
#include "controller/ControllerInfo.h"
#include "controller/MachineState.h"
#include "settings/Settings.h"
#include "ui/toolkit/MyControllerScan.h"
#include "ui/toolkit/MySlider.h"

namespace
{
using SettingsPages = SettingsUi::Fixture;
using SettingsUi::Row;

// Builds inputs longer than a field takes. The length grows by the characters of s, not its bytes:
// the two-character string used below, repeated 2000 times, gives 4000 characters.
juce::String Repeat(const juce::String& s, int n)
{
    juce::String out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

// Clicks into a text row, selects all and types the text (or inserts it at
// once, as a paste does).
void Enter(GuiTest::TestWindow& window, juce::TextEditor& editor, const juce::String& text, bool paste)
{
    // The click comes first because the keys of window.Type go to the focused editor, and a click
    // after selectAll would drop the selection. With all text selected, both ways of input replace
    // the old text instead of adding to it.
    GuiTest::ClickCentre(editor);
    editor.selectAll();
    if (paste)
        editor.insertTextAtCaret(text);
    else
        window.Type(text);
    // A JUCE text editor reports a change through a posted message, so the copy is compared only
    // after this.
    GuiTest::Settle();
}
} // namespace

TEST_F(SettingsPages, GeneralShowsAndStoresItsRows)
{
    // The values go into gSettings before Open, since the form works on a copy of it. From Open
    // on, input is checked in copy and gSettings has to stay as set here.
    CopyToWide(gSettings.description, 260, 259, "Old machine");
    CopyToWide(gSettings.notes, 1040, 1039, "Line one\nLine two");
    CopyToWide(gSettings.password, 33, 32, "secret");
    gSettings.machineType = 2100;
    gSettings.units = 0;
    Open();
    Form_SettingsBase& page = Show("00 General");
    auto* description = Row<MyTextEditor>(page, "Description:");
    auto* units = Row<MyRadioButton>(page, "Units:");
    auto* type = Row<MyComboBox>(page, "Machine Type:");
    auto* notes = Row<MyTextMulti>(page, "Notes:");
    auto* password = Row<MyTextEditor>(page, "Password:");
    ASSERT_TRUE(description && units && type && notes && password);

    // Shown.
    EXPECT_EQ(description->getText(), "Old machine");
    EXPECT_TRUE(units->GetToggleState(0));
    EXPECT_FALSE(units->GetToggleState(1));
    // The item ids of this drop-down are the machineType numbers themselves, so 2100 is found
    // without a conversion.
    EXPECT_EQ(type->GetSelectedId(), 2100);
    EXPECT_EQ(type->getText(), "Horizontal mill");
    EXPECT_EQ(type->getNumItems(), 18);
    EXPECT_EQ(notes->getText(), "Line one\nLine two");
    EXPECT_EQ(password->getText(), "secret");
    // 0x2022 is the bullet character. It only masks the drawing: getText still gives the plain
    // password.
    EXPECT_EQ(password->getPasswordCharacter(), static_cast<juce::juce_wchar>(0x2022));
    EXPECT_EQ(notes->getHeight(), 160);

    // Input through the window.
    const struct
    {
        juce::TextEditor* editor;
        juce::String input;
        bool paste;
        // How many characters of the input, counted from its start, must remain in both the editor
        // and the copy. An input within the limit remains whole, as with the 16 characters of the
        // first case; the 4000 pasted into the description are cut to 259, one less than its array
        // of 260 so that the end mark fits. The password stops at 31. The limits count characters:
        // forty two-byte letters leave 31 letters, not 31 bytes.
        int kept;
    } texts[] = {
        {description, "Mill at the back", false, 16},
        {description, Repeat(juce::String::fromUTF8("\xe6\xbc\xa2\xd0\x96"), 2000), true, 259},
        {notes, Repeat("n", 1100), true, 1039},
        {password, Repeat("p", 40), false, 31},
        {password, Repeat(juce::String::fromUTF8("\xc3\xa9"), 40), true, 31},
    };
    for (const auto& t : texts)
    {
        // Set again before each input, so that the 0 expected after a password entry can only come
        // from that entry and not from an earlier case.
        copy->settingsUnlocked = 1;
        Enter(*window, *t.editor, t.input, t.paste);
        const juce::String expected = t.input.substring(0, t.kept);
        EXPECT_EQ(t.editor->getText(), expected);
        if (t.editor == description)
            EXPECT_EQ(WideToString(copy->description, 260), expected);
        else if (t.editor == notes)
            EXPECT_EQ(WideToString(copy->notes, 1040), expected);
        else
        {
            EXPECT_EQ(WideToString(copy->password, 33), expected);
            EXPECT_EQ(copy->settingsUnlocked, 0);
        }
    }
    // The last element has to be the end mark even after the overlong paste, or a reader of the
    // array would run past its end.
    EXPECT_EQ(copy->description[259], 0);
    EXPECT_EQ(copy->notes[1039], 0);
    // Only the copy: the running system keeps its password and unlock.
    EXPECT_EQ(WideToString(gSettings.password, 33), "secret");

    // The second unit button, then the first again.
    auto* imperial = GuiTest::FindChild<juce::ToggleButton>(*units, [](juce::ToggleButton& b) { return b.getButtonText() == "Imperial (in)"; });
    auto* metric = GuiTest::FindChild<juce::ToggleButton>(*units, [](juce::ToggleButton& b) { return b.getButtonText() == "Metric (mm)"; });
    ASSERT_TRUE(imperial && metric);
    GuiTest::ClickCentre(*imperial);
    GuiTest::Settle();
    EXPECT_EQ(copy->units, 1);
    GuiTest::ClickCentre(*metric);
    GuiTest::Settle();
    EXPECT_EQ(copy->units, 0);

    // The synchronous notification runs the page's handler inside the call, so the copy can be
    // read on the next line without settling.
    type->setSelectedId(7000, juce::sendNotificationSync);
    EXPECT_EQ(copy->machineType, 7000);
}

TEST_F(SettingsPages, GeneralShowsNoChoiceForValuesOutsideItsItems)
{
    // Neither value has an item: the buttons stand for 0 and 1, and 7 is no machine type of the
    // list. The page must show this without writing a valid choice into the copy.
    gSettings.units = 2;
    gSettings.machineType = 7;
    Open();
    Form_SettingsBase& page = Show("00 General");
    auto* units = Row<MyRadioButton>(page, "Units:");
    auto* type = Row<MyComboBox>(page, "Machine Type:");
    EXPECT_FALSE(units->GetToggleState(0));
    EXPECT_FALSE(units->GetToggleState(1));
    // 0 is the id JUCE gives for a drop-down with nothing selected.
    EXPECT_EQ(type->GetSelectedId(), 0);
    EXPECT_EQ(copy->machineType, 7);   // shown as none, stored as it was

    auto* imperial = GuiTest::FindChild<juce::ToggleButton>(*units, [](juce::ToggleButton& b) { return b.getButtonText() == "Imperial (in)"; });
    GuiTest::ClickCentre(*imperial);
    GuiTest::Settle();
    EXPECT_EQ(copy->units, 1);
    // A page made afterwards shows lengths in the new unit.
    Form_SettingsBase& again = Show("00 General");
    EXPECT_EQ(again.GetUnitText(), "in");
}

TEST_F(SettingsPages, MotorDriversFollowTheControllerModel)
{
    const struct
    {
        // Controller type in the upper 16 bits and model in the lower ones. The rows are enabled
        // for model 52 of types 1 and 4097, and disabled for model 49 and for device 0.
        int device;
        int microstepping;
        double current;
        bool enabled;
        // What the widgets show can differ from what is stored: a microstepping of 9 has no item
        // and shows as 0, a current of 3.1 is held to 2.5 and one of -1.0 to 0.0. Disabled rows
        // still show their stored values.
        int shownId;
        double shownCurrent;
    } cases[] = {
        {(4097 << 16) + 52, 4, 1.2, true, 4, 1.2},
        {(1 << 16) + 52, 6, 0.0, true, 6, 0.0},
        {(1 << 16) + 49, 3, 2.0, false, 3, 2.0},
        {(4097 << 16) + 52, 0, 3.1, true, 0, 2.5},
        {(4097 << 16) + 52, 9, -1.0, true, 0, 0.0},
        {0, 2, 0.5, false, 2, 0.5},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.device);
        gSettings.connectionPrimaryDevice = c.device;
        gSettings.driverMicrostepping = c.microstepping;
        gSettings.driverCurrent = c.current;
        // Opened again in each round, after gSettings is filled, so that the form starts from the
        // values of this case.
        Open();
        Form_SettingsBase& page = Show("60 Motor Drivers");
        auto* steps = Row<MyComboBox>(page, "Microstepping");
        auto* current = Row<MySlider>(page, "Current:");
        ASSERT_TRUE(steps && current);
        EXPECT_EQ(steps->isEnabled(), c.enabled);
        EXPECT_EQ(current->isEnabled(), c.enabled);
        EXPECT_EQ(steps->GetSelectedId(), c.shownId);
        EXPECT_DOUBLE_EQ(current->GetValue(), c.shownCurrent);
        EXPECT_EQ(steps->getWidth(), 150);
        // Stored as it was until the operator changes it.
        EXPECT_DOUBLE_EQ(copy->driverCurrent, c.current);
        EXPECT_EQ(copy->driverMicrostepping, c.microstepping);
        if (!c.enabled)
            continue;
        steps->setSelectedId(5, juce::sendNotificationSync);
        EXPECT_EQ(copy->driverMicrostepping, 5);
        // One press of the slider's own minus button, a step of 0.1. It counts from the shown
        // value, so a stored 3.1 shown as 2.5 becomes 2.4, not 3.0.
        GuiTest::ClickCentre(*GuiTest::FindChild<juce::TextButton>(*current, [](juce::TextButton& b) { return b.getButtonText() == "-"; }));
        GuiTest::Settle();
        // A step that changes nothing reports nothing.
        const double stepped = std::max(c.shownCurrent - 0.1, 0.0);
        EXPECT_NEAR(copy->driverCurrent, stepped != c.shownCurrent ? stepped : c.current, 1e-9);
    }
}

namespace
{
// Fills the path and the network fields whatever the type is. The tests rely on this: an address
// that reads 0 on the page was left out because of the type, not because the controller had none.
ControllerInfo Controller(int32_t type, int32_t model)
{
    ControllerInfo e;
    e.valid = 1;
    e.type = type;
    e.model = model;
    e.serial = 4711;
    e.version = 20240105;
    e.path = "3.1.4";
    e.ipAddress = 0x0A01A8C0;   // 192.168.1.10
    e.netmask = 0x00FFFFFF;
    e.port = 5000;
    e.macAddress = 0x0605040302AAull;
    e.dhcp = 1;
    return e;
}
} // namespace

TEST_F(SettingsPages, ConnectionShowsTheDetailsOfTheClickedController)
{
    Open();
    Form_SettingsBase& page = Show("01 Connection");
    // The page itself listens to the scan list, so the test calls the listener's methods directly
    // and needs no controller attached.
    auto* scan = dynamic_cast<MyControllerScan::Listener*>(&page);
    ASSERT_NE(scan, nullptr);
    auto* info = Row<MyTextEditor>(page, "Info:");
    auto* path = Row<MyTextEditor>(page, "Path:");
    auto* ip = Row<MyIPComponent>(page, "IP:");
    auto* mask = Row<MyIPComponent>(page, "Mask:");
    auto* mac = Row<MyMACComponent>(page, "MAC:");
    auto* dhcp = Row<MyRadioButton>(page, "DHCP:");
    ASSERT_TRUE(info && path && ip && mask && mac && dhcp);
    // Taken before any controller is selected, as the measure for the room that the detail rows
    // add.
    const int heightWithout = page.getHeight();

    const struct
    {
        int32_t type;
        int32_t version;
        // Type 1 shows info and path, type 4097 info and the four network rows, and the other
        // types none of them. The info row also shows for version 0, but its text is then empty.
        bool info, path, net;
        const char* infoText;
    } cases[] = {
        {1, 20240105, true, true, false, "Version: 20240105"},
        {1, 0, true, true, false, ""},
        {4097, 7, true, false, true, "Version: 7"},
        {17, 7, false, false, false, ""},
        {4113, 7, false, false, false, ""},
        {12345, 7, false, false, false, ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.type);
        ControllerInfo e = Controller(c.type, 52);
        e.version = c.version;
        scan->ControllerSelected(nullptr, &e);
        EXPECT_EQ(info->isVisible(), c.info);
        EXPECT_EQ(info->getText(), c.infoText);
        EXPECT_EQ(path->isVisible(), c.path);
        EXPECT_EQ(path->getText(), c.path ? "3.1.4" : "");
        for (juce::Component* r : std::initializer_list<juce::Component*>{ip, mask, mac, dhcp})
            EXPECT_EQ(r->isVisible(), c.net);
        // For a type without network rows the address and the MAC read 0 although the controller
        // carries both. The mask reads the same in each case.
        EXPECT_EQ(ip->GetAddress(), c.net ? 0x0A01A8C0 : 0);
        EXPECT_EQ(mask->GetAddress(), 0x00FFFFFF);
        EXPECT_EQ(mac->GetAddress(), c.net ? 0x0605040302AAull : 0u);
        EXPECT_EQ(dhcp->GetToggleState(0), c.net);
        // The DHCP row only reports the controller's state, so it stays disabled even where it is
        // visible.
        EXPECT_FALSE(dhcp->isEnabled());
        // Shown rows take room, hidden ones none.
        EXPECT_EQ(page.getHeight() > heightWithout, c.info || c.path || c.net);
    }
    // Nothing selected: all detail rows go, and the page is as high as before.
    scan->ControllerSelected(nullptr, nullptr);
    for (juce::Component* r : std::initializer_list<juce::Component*>{info, path, ip, mask, mac, dhcp})
        EXPECT_FALSE(r->isVisible());
    EXPECT_EQ(page.getHeight(), heightWithout);
}

TEST_F(SettingsPages, ConnectionChoosesThePrimaryController)
{
    const struct
    {
        int32_t type;
        int32_t model;
        // Whether the double click changes the primary controller. If so, ip, port and cycleTime
        // are the values expected in the copy: the address and port are taken for types 4097 and
        // 4113 and set to 0 for the rest, and the cycle time becomes 0.001 for types 17 and 4113.
        bool taken;
        int ip, port;
        double cycleTime;
    } cases[] = {
        {1, 52, true, 0, 0, 0.005},
        {1, 49, true, 0, 0, 0.005},
        {1, 7, false, 0, 0, 0.005},        // boot loader: refused, nothing changes
        {1, 0xFFFF, false, 0, 0, 0.005},
        {4097, 52, true, 0x0A01A8C0, 5000, 0.005},
        {4097, 53, false, 0, 0, 0.005},
        {4113, 3, true, 0x0A01A8C0, 5000, 0.001},
        {17, 3, true, 0, 0, 0.001},
        {0, 0, true, 0, 0, 0.005},         // the simulation
        {999, 0xFFFF, true, 0, 0, 0.005},  // an unknown type is taken as it comes
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.type << " model " << c.model);
        // Every case starts from the same earlier primary controller. Its values differ from those
        // of the clicked one, so a refused click that still wrote one of the fields compared below
        // would show.
        gSettings.cycleTime = 0.005;
        gSettings.connectionPrimaryDevice = (4097 << 16) + 50;
        gSettings.connectionPrimarySerial = 99;
        gSettings.connectionPrimaryIP = 0x0201A8C0;
        gSettings.connectionPrimaryPort = 1234;
        CopyToWide(gSettings.connectionPrimaryIdent, 260, 255, "old");
        Open();
        Form_SettingsBase& page = Show("01 Connection");
        auto* scan = dynamic_cast<MyControllerScan::Listener*>(&page);
        auto* primary = Row<MyTextEditor>(page, "Primary Controller:");
        ControllerInfo e = Controller(c.type, c.model);
        // Longer than the stored name may be: of the 300 characters 255 must arrive, although the
        // array has 260 elements.
        e.path = std::string(300, 'p');
        scan->ControllerDoubleClicked(nullptr, &e);
        // Comes after the real double click and before the checks, so a null controller has to
        // leave alone what the first call stored.
        scan->ControllerDoubleClicked(nullptr, nullptr);   // gone before the double click
        if (!c.taken)
        {
            EXPECT_EQ(copy->connectionPrimaryDevice, (4097 << 16) + 50);
            EXPECT_EQ(copy->connectionPrimaryIP, 0x0201A8C0);
            EXPECT_EQ(copy->connectionPrimaryPort, 1234);
            EXPECT_EQ(WideToString(copy->connectionPrimaryIdent, 260), "old");
            continue;
        }
        // Type and model packed into one number, as in the settings: type 1 with model 52 gives
        // 65536 + 52 = 65588.
        EXPECT_EQ(copy->connectionPrimaryDevice, static_cast<int>((static_cast<uint32_t>(c.type) << 16) + static_cast<uint32_t>(c.model)));
        EXPECT_EQ(copy->connectionPrimarySerial, 4711);
        EXPECT_EQ(copy->connectionPrimaryIP, c.ip);
        EXPECT_EQ(copy->connectionPrimaryPort, c.port);
        EXPECT_DOUBLE_EQ(copy->cycleTime, c.cycleTime);
        EXPECT_EQ(WideToString(copy->connectionPrimaryIdent, 260), juce::String(std::string(255, 'p')));
        // The row's text has to match the three values now in the copy, so it must be renewed by
        // the double click and not only when the page is made.
        EXPECT_EQ(primary->getText(),
                  juce::String(MachineState::GetDescription(copy->connectionPrimaryDevice, 4711, c.ip)));
        // The running system is untouched until OK.
        EXPECT_EQ(gSettings.connectionPrimaryDevice, (4097 << 16) + 50);
    }
}

TEST_F(SettingsPages, ConnectionTogglesAndAdapterAddressGoIntoTheCopy)
{
    gSettings.connectionTypeUSB = 1;
    gSettings.connectionTypeNetwork = 0;
    gSettings.connectionAdapterIP = 0x0101A8C0;
    Open();
    Form_SettingsBase& page = Show("01 Connection");
    auto* usb = Row<MyRadioButton>(page, "Connection:");
    auto* network = Row<MyRadioButton>(page, "");
    auto* adapter = Row<MyIPComponent>(page, "Adapter IP:");
    ASSERT_TRUE(usb && network && adapter);
    EXPECT_TRUE(usb->GetToggleState(0));
    EXPECT_FALSE(network->GetToggleState(0));
    EXPECT_EQ(adapter->GetAddress(), 0x0101A8C0);

    // Each of the two rows has its own on and off state: this click turns the network from 0 to 1,
    // and the click on the USB row turns that one from 1 to 0. They do not exclude each other as
    // the unit buttons do.
    GuiTest::ClickCentre(*GuiTest::FindChild<juce::ToggleButton>(*network));
    GuiTest::Settle();
    EXPECT_EQ(copy->connectionTypeNetwork, 1);
    GuiTest::ClickCentre(*GuiTest::FindChild<juce::ToggleButton>(*usb));
    GuiTest::Settle();
    EXPECT_EQ(copy->connectionTypeUSB, 0);
    EXPECT_EQ(gSettings.connectionTypeUSB, 1);

    // The fields are told apart by their place, the rightmost being the last number, so the test
    // does not depend on the order in which the row added its children.
    juce::TextEditor* last = nullptr;   // the field of the last number
    for (auto* child : adapter->getChildren())
        if (auto* t = dynamic_cast<juce::TextEditor*>(child))
            if (last == nullptr || t->getX() > last->getX())
                last = t;
    ASSERT_NE(last, nullptr);
    Enter(*window, *last, "20", false);
    EXPECT_EQ(copy->connectionAdapterIP, 0x1401A8C0);
}

TEST_F(SettingsPages, ABusyMachineKeepsItsControllerWhileTheConnectionPageShows)
{
    SetMachine(true, true, false);   // a job runs
    // The rest of the test means something only if the machine counts as busy, so this is made
    // sure of before the page is built.
    ASSERT_TRUE(IsMachineBusy());
    gSettings.connectionPrimaryDevice = (4097 << 16) + 52;
    Open();
    Form_SettingsBase& page = Show("01 Connection");
    // With a job running the page makes no scan list at all and shows a waiting label instead. The
    // primary controller's row still names the stored device.
    EXPECT_EQ(GuiTest::FindChild<MyControllerScan>(page), nullptr);
    auto* waiting = GuiTest::FindChild<MyLabel>(page);
    ASSERT_NE(waiting, nullptr);
    EXPECT_TRUE(waiting->isVisible());
    EXPECT_TRUE(waiting->getText().contains("waits for the machine"));
    EXPECT_EQ(Row<MyTextEditor>(page, "Primary Controller:")->getText(),
              juce::String(MachineState::GetDescription((4097 << 16) + 52, gSettings.connectionPrimarySerial,
                                                        gSettings.connectionPrimaryIP)));
    // Neither showing the page nor leaving it for another may close the connection the job runs
    // on.
    EXPECT_EQ(machine.isOpen, 1);
    Show("00 General");
    EXPECT_EQ(machine.isOpen, 1);
    SetMachine(false, false, true);
}
