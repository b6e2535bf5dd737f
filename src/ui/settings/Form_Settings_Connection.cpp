// The Connection page ("01 Connection"): how the controller is found (USB,
// network, the adapter address) and which one is the primary controller.
// Connecting to the chosen controller is the settings apply's task after OK.
//
// The controller list row disconnects the machine while it exists, so the
// page builds it only while the machine is idle; while the machine is busy
// (a job started through the text pipe while the window is open) the page
// shows the stored controller and says that the list waits.

#include "app/Command.h"
#include "controller/ControllerInfo.h"
#include "controller/ControllerList.h"
#include "controller/MachineState.h"
#include "settings/Settings.h"
#include "settings/SettingsStruct.h"
#include "ui/settings/Form_Settings.h"
#include "ui/settings/Form_SettingsBase.h"
#include "ui/settings/SettingsPageList.h"
#include "ui/toolkit/MyControllerScan.h"
#include "ui/toolkit/MyWidgets.h"

#include <iterator>
#include <memory>

// Shows the stored connection settings as rows and writes each edit straight back into the
// settings structure. A toggle of the connection type is stored first and then restarts the search
// with the new flags. Selecting a list entry only fills the detail rows, while a double click
// stores that entry as the primary controller and refreshes the text that names it. The list
// component exists only if the machine was idle during construction, so code that uses it has to
// cope with a null pointer.
class Form_Settings_Connection : public Form_SettingsBase,
                                 public MyBaseComp::Listener,
                                 public MyControllerScan::Listener
{
public:
    explicit Form_Settings_Connection(Form_Settings& owner);

    void ToggleChanged(MyBaseComp* sender, int index, bool state, int count) override;
    void IntValueChanged(MyBaseComp* sender, int value) override;
    void UInt64ValueChanged(MyBaseComp*, uint64_t) override {}

    void ControllerSelected(MyBaseComp* sender, const ControllerInfo* entry) override;
    void ControllerDoubleClicked(MyBaseComp* sender, const ControllerInfo* entry) override;

private:
    void ShowPrimary();
    void RestartDiscovery();

    MyRadioButton usb;
    MyRadioButton network;
    MyIPComponent adapterIP;
    MySeparatorH separator1;
    MyTextEditor primary;
    MySeparatorH separator2;
    MyLabel waiting;   // only while the machine is busy
    std::unique_ptr<MyControllerScan> scan;
    MyTextEditor info;
    MyTextEditor path;
    MyIPComponent ip;
    MyIPComponent mask;
    MyMACComponent mac;
    MyRadioButton dhcp;
};

namespace
{
const int kDefaultMask = 0x00ffffff;   // 255.255.255.0, first octet in the low byte

// Both ends count: 49 and 52 pass, 48 and 53 do not. Only the model number is tested, so the
// caller has to check the controller type as well.
bool IsOurModel(int32_t model)
{
    return model >= 49 && model <= 52;
}
} // namespace

Form_Settings_Connection::Form_Settings_Connection(Form_Settings& owner)
    : Form_SettingsBase(owner, juce::translate("Connection"))
{
    const SettingsStruct& s = GetSettings();

    usb.AddButton("USB", s.connectionTypeUSB == 1, false, 110);
    AddRow(usb, juce::translate("Connection:"), this);
    network.AddButton("Network", s.connectionTypeNetwork == 1, false, 110);
    AddRow(network, {}, this);
    adapterIP.SetAddress(s.connectionAdapterIP);
    AddRow(adapterIP, juce::translate("Adapter IP:"), this);
    addAndMakeVisible(separator1);

    // Display only: the row is disabled and has no listener. Its text changes through ShowPrimary.
    primary.width = 400;
    primary.setEnabled(false);
    AddRow(primary, juce::translate("Primary Controller:"), nullptr);
    ShowPrimary();
    addAndMakeVisible(separator2);

    // Tested once, while the page is built. A page made during a job keeps the label and a null
    // scan for its whole life, even after the machine stops; the list appears when the page is
    // built again.
    if (IsMachineBusy())
    {
        waiting.SetText(juce::translate("The controller list waits for the machine to stop."));
        addAndMakeVisible(waiting);
    }
    else
    {
        scan = std::make_unique<MyControllerScan>();
        // The page inherits from two classes named Listener, so the cast states which one the list
        // reports to. The listener is set before scanning is switched on, so that reports have a
        // receiver from the start.
        scan->SetListener(static_cast<MyControllerScan::Listener*>(this));
        scan->SetScanning(true);
        addAndMakeVisible(*scan);
    }

    // The detail rows are created once, disabled and hidden. ControllerSelected later fills them
    // and shows those that suit the selected entry.
    for (MyTextEditor* t : {&info, &path})
    {
        t->width = 400;
        t->setEnabled(false);
    }
    AddRow(info, juce::translate("Info:"), nullptr).setVisible(false);
    AddRow(path, juce::translate("Path:"), nullptr).setVisible(false);
    ip.SetAddress(0);
    ip.setEnabled(false);
    AddRow(ip, juce::translate("IP:"), nullptr).setVisible(false);
    mask.SetAddress(kDefaultMask);
    mask.setEnabled(false);
    AddRow(mask, juce::translate("Mask:"), nullptr).setVisible(false);
    mac.SetAddress(0);
    mac.setEnabled(false);
    AddRow(mac, juce::translate("MAC:"), nullptr).setVisible(false);
    dhcp.AddButton({}, false, false, 110);
    dhcp.setEnabled(false);
    AddRow(dhcp, juce::translate("DHCP:"), nullptr).setVisible(false);
}

// Builds the text from the stored device, serial number and IP, not from a list entry, so it also
// works when the list was never created. Call it after all three fields are up to date.
void Form_Settings_Connection::ShowPrimary()
{
    const SettingsStruct& s = GetSettings();
    primary.SetText(juce::String::fromUTF8(
        MachineState::GetDescription(s.connectionPrimaryDevice, s.connectionPrimarySerial, s.connectionPrimaryIP)
            .c_str()));
}

// Hands the stored connection flags to the global controller list, together with the list row. The
// flags are read from the settings here, so a caller has to store a new value before calling.
void Form_Settings_Connection::RestartDiscovery()
{
    // Without the list row (busy machine) the discovery stays as it is.
    ControllerList* list = gControllerList;
    if (list == nullptr || scan == nullptr)
        return;
    const SettingsStruct& s = GetSettings();
    list->Start(s.connectionTypeUSB != 0, s.connectionTypeNetwork != 0, scan.get());
}

void Form_Settings_Connection::ToggleChanged(MyBaseComp* sender, int index, bool state, int)
{
    // Each of the two rows holds a single button, so 0 is the only index in use.
    if (index != 0)
        return;
    SettingsStruct& s = GetSettings();
    if (sender == &usb)
        s.connectionTypeUSB = state ? 1 : 0;
    else if (sender == &network)
        s.connectionTypeNetwork = state ? 1 : 0;
    else
        return;
    // Reached only when one of the two flags has just been written; an unknown sender has already
    // returned.
    RestartDiscovery();
}

// The new adapter address is only stored. Unlike a change of connection type, it does not restart
// the discovery.
void Form_Settings_Connection::IntValueChanged(MyBaseComp* sender, int value)
{
    if (sender == &adapterIP)
        GetSettings().connectionAdapterIP = value;
}

void Form_Settings_Connection::ControllerSelected(MyBaseComp*, const ControllerInfo* entry)
{
    // A null entry becomes type -1, which must match no controller type. Then ours and net are
    // both false, and the conditions below keep entry from being dereferenced.
    const int32_t type = entry != nullptr ? entry->type : -1;
    const bool ours = type == ControllerTypeUsb || type == ControllerTypeNet;
    const bool net = type == ControllerTypeNet;

    // A version of 0 leaves the text empty, yet the row itself still shows for both of our
    // controller types.
    info.SetText(ours && entry->version != 0 ? "Version: " + juce::String(entry->version) : juce::String());
    info.setVisible(ours);
    path.SetText(type == ControllerTypeUsb ? juce::String::fromUTF8(entry->path.c_str()) : juce::String());
    path.setVisible(type == ControllerTypeUsb);

    ip.SetAddress(net ? static_cast<int>(entry->ipAddress) : 0);
    mask.SetAddress(net ? static_cast<int>(entry->netmask) : kDefaultMask);
    mac.SetAddress(net ? entry->macAddress : 0);
    dhcp.SetToggleState(0, net && entry->dhcp != 0);
    for (juce::Component* c : std::initializer_list<juce::Component*>{&ip, &mask, &mac, &dhcp})
        c->setVisible(net);
    // Rows have just been shown or hidden, so the layout is worked out again after all of them are
    // set.
    UpdateLayout();
}

// Stores the entry as primary controller in the settings and leaves the connection itself alone.
// The checks come before the first write, so a refused entry leaves the old choice whole.
void Form_Settings_Connection::ControllerDoubleClicked(MyBaseComp*, const ControllerInfo* entry)
{
    if (entry == nullptr)
        return;
    // Our controllers in another mode (the boot loader) cannot be the
    // primary controller: the choice is refused and nothing changes.
    if ((entry->type == ControllerTypeUsb || entry->type == ControllerTypeNet) && !IsOurModel(entry->model))
        return;

    SettingsStruct& s = GetSettings();
    // Cleared first, because only the network types below fill them. Otherwise a USB choice would
    // keep the address and port of the network controller chosen before.
    s.connectionPrimaryIP = 0;
    s.connectionPrimaryPort = 0;
    switch (entry->type)
    {
    case ControllerTypeNet:
        s.connectionPrimaryIP = static_cast<int>(entry->ipAddress);
        s.connectionPrimaryPort = static_cast<int>(entry->port);
        break;
    // Both PoKeys types also set the cycle time to 0.001; the other types leave the stored cycle
    // time as it was.
    case ControllerTypePoKeysNet:
        s.connectionPrimaryIP = static_cast<int>(entry->ipAddress);
        s.connectionPrimaryPort = static_cast<int>(entry->port);
        s.cycleTime = 0.001;
        break;
    case ControllerTypePoKeysUsb: s.cycleTime = 0.001; break;
    default: break;
    }
    // The type goes into the upper 16 bits and the model into the lower 16. Type 2 with model 50
    // would give 0x20032. The mask keeps a large or negative model out of the type bits, and the
    // Motor Drivers page reads the model back with the same mask.
    s.connectionPrimaryDevice =
        static_cast<int>((static_cast<uint32_t>(entry->type) << 16) + static_cast<uint32_t>(entry->model & 0xffff));
    s.connectionPrimarySerial = entry->serial;
    CopyToWide(s.connectionPrimaryIdent, static_cast<int>(std::size(s.connectionPrimaryIdent)), 255,
               juce::String::fromUTF8(entry->path.c_str()));
    ShowPrimary();
}

static SettingsPageListStore<Form_Settings_Connection> connectionPage("01 Connection");
