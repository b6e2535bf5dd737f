/*
 * Shows a controller's network settings and sends edited ones back. The constructor builds the
 * rows, makes one read exchange and sets `read`, which decides whether the rows and OK are usable.
 * ParseNetBlock decodes both the first reply and the answer to a write, and Show copies the result
 * into the rows. OK runs Send, which collects the rows again but takes the port from reportedPort,
 * and then closes the window.
 */
#include "ui/dialogs/Form_ControllerParams.h"

#include <string>

#include "controller/DeviceCommands.h"
#include "controller/HardwareLinkExchange.h"
#include "core/Report.h"
#include "settings/SettingsStruct.h"
#include "settings/Translations.h"
#include "ui/dialogs/DialogParts.h"
#include "ui/dialogs/Form_DlgCoord.h"
#include "ui/toolkit/MyDocumentWindow.h"
#include "ui/toolkit/UIColours.h"

namespace
{
constexpr int kColumnX = 80;
constexpr int kRowWidth = 280;
constexpr int kSeparatorWidth = 250;
constexpr int kPortWidth = 110;
constexpr int kGap = 11;
constexpr int kButtonWidth = 70;
constexpr int kButtonHeight = 26;
constexpr int kOkX = 180;
constexpr int kCancelX = 260;
} // namespace

Form_ControllerParams::NetBlock Form_ControllerParams::ParseNetBlock(const uint8_t* payload)
{
    NetBlock b;
    // Offsets count from the payload, which starts at packet byte 8, so this is packet byte 20.
    // Bytes up to payload[31] are read, so the payload must hold at least 32.
    b.dhcp = payload[12] != 0;
    // Lowest byte first: payload[13] lands in bits 0 to 7 and payload[18] in bits 40 to 47, so the
    // bytes 01 02 03 04 05 06 give 0x060504030201. The cast must come before the shift, because a
    // 32-bit value cannot be shifted by 40.
    for (int i = 0; i < 6; ++i)
        b.mac |= static_cast<uint64_t>(payload[13 + i]) << (8 * i);
    // The cast keeps the bits. With the first octet in the low byte, a last octet of 128 or more
    // makes the number negative, which does not matter as long as it is treated as a bit pattern.
    b.ip = static_cast<int32_t>(DevGet32(payload + 20));
    b.mask = static_cast<int32_t>(DevGet32(payload + 24));
    b.port = DevGet32(payload + 28);
    return b;
}

Form_ControllerParams::Form_ControllerParams() : title(Translate("DlgControllerParams/Controller Parameters"))
{
    setName(title);
    DialogParts::SetUpTitle(heading, title);
    addAndMakeVisible(heading);
    addAndMakeVisible(upperSeparator);
    addAndMakeVisible(lowerSeparator);

    dhcpRow.SetLabelText("DHCP:");
    dhcpRow.AddButton({}, false, false, 80);
    ipRow.SetLabelText("IP:");
    maskRow.SetLabelText("Mask:");
    portRow.SetLabelText("Port:");
    portRow.SetRange(1.0, 65535.0, 1.0, 1.0, 1000.0, 4357.0);
    portRow.width = kPortWidth;
    macRow.SetLabelText("MAC:");
    // Wires the listener and adds the labels; the rows themselves are added separately below.
    for (MyBaseComp* row : std::initializer_list<MyBaseComp*>{&dhcpRow, &ipRow, &maskRow, &portRow, &macRow})
    {
        row->SetListener(this);
        addAndMakeVisible(*row->GetLabel());
    }
    addAndMakeVisible(dhcpRow);
    addAndMakeVisible(ipRow);
    addAndMakeVisible(maskRow);
    addAndMakeVisible(portRow);
    addAndMakeVisible(macRow);

    okButton.setButtonText(Translate("OK"));
    cancelButton.setButtonText(Translate("Cancel"));
    okButton.addListener(this);
    cancelButton.addListener(this);
    addAndMakeVisible(okButton);
    addAndMakeVisible(cancelButton);

    // Top to bottom, 11 pixels apart.
    int y = 0;
    heading.setBounds(kColumnX, y, kRowWidth, 22);
    // The separator starts at 22 + 11 = 33; from here y is the top of the next item.
    y += 22 + kGap;
    upperSeparator.setBounds(kColumnX, y, kSeparatorWidth, upperSeparator.height);
    y += upperSeparator.height + kGap;
    // Takes the same row twice, once as the component to position and once as the MyBaseComp that
    // knows its height. It advances y by reference, so the order of the calls is the order on
    // screen.
    auto place = [&](juce::Component& c, MyBaseComp& row, int width) {
        c.setBounds(kColumnX, y, width, row.height);
        y += row.height + kGap;
    };
    place(dhcpRow, dhcpRow, kRowWidth);
    place(ipRow, ipRow, kRowWidth);
    place(maskRow, maskRow, kRowWidth);
    place(portRow, portRow, kPortWidth);
    place(macRow, macRow, kRowWidth);
    lowerSeparator.setBounds(kColumnX, y, kSeparatorWidth, lowerSeparator.height);
    y += lowerSeparator.height + kGap;
    okButton.setBounds(kOkX, y, kButtonWidth, kButtonHeight);
    cancelButton.setBounds(kCancelX, y, kButtonWidth, kButtonHeight);
    // A negative displayMenuDlgSize counts as zero and cannot cut off the buttons.
    setSize(kWidth, y + kButtonHeight + kGap + juce::jmax(0, gSettings.displayMenuDlgSize));

    // The rows start at zero (the port slider holds it at 1).
    Show(NetBlock());
    NetBlock block;
    // The transfer runs only if the packet could be begun, and `read` turns true only when both
    // report DevOk. Otherwise the rows keep the zero values shown above.
    WithHardwareLink([&](DeviceLink* link) {
        if (DevPacketBegin(link, 1, 0, 0) == DevOk && DevTransfer(link) == DevOk)
        {
            block = ParseNetBlock(link->reply + 8);
            read = true;
        }
    });
    if (read)
        Show(block);
    // EnableRows leaves out the port row, which is disabled on its own below whatever the outcome.
    EnableRows(read);
    okButton.setEnabled(read);
    portRow.setEnabled(false);
}

Form_ControllerParams::~Form_ControllerParams()
{
    okButton.removeListener(this);
    cancelButton.removeListener(this);
}

void Form_ControllerParams::Show(const NetBlock& block)
{
    dhcpRow.SetToggleState(0, block.dhcp);
    ipRow.SetAddress(block.ip);
    maskRow.SetAddress(block.mask);
    // Kept apart from the slider, whose range starts at 1: a reported port 0 is displayed as 1 but
    // goes back as 0.
    reportedPort = block.port;
    portRow.SetValue(static_cast<double>(block.port));
    macRow.SetAddress(block.mac);
}

void Form_ControllerParams::EnableRows(bool on)
{
    dhcpRow.setEnabled(on);
    ipRow.setEnabled(on);
    maskRow.setEnabled(on);
    macRow.setEnabled(on);
}

bool Form_ControllerParams::Send()
{
    const uint8_t dhcp = dhcpRow.GetToggleState(0) ? 1 : 0;
    const int32_t ip = ipRow.GetAddress();
    const int32_t mask = maskRow.GetAddress();
    const uint64_t mac = macRow.GetAddress();
    // The port row never changes: what the controller reported goes back,
    // also a value the row cannot show.
    const auto port = static_cast<int32_t>(reportedPort);
    // Stays at this value if the exchange does not run, so a missing link takes the failure path
    // below.
    int result = DevErrNoLink;
    NetBlock answer;
    const bool linked = WithHardwareLink([&](DeviceLink* link) {
        // The reply is decoded inside the lambda, where the link is available. Show then displays
        // what the controller answered, not what was typed.
        result = DevSetNetParams(link, ip, mask, port, mac, dhcp);
        if (result == DevOk)
            answer = ParseNetBlock(link->reply + 8);
    });
    // One attempt per dialog: OK goes off whether the controller accepted the values or not.
    okButton.setEnabled(false);
    if (result == DevOk)
    {
        Show(answer);
        return true;
    }
    EnableRows(false);
    Report::Log(linked ? "Controller parameters were not set (error " + std::to_string(result) + ")."
                       : std::string("Controller parameters were not set: no controller."),
                true);
    // The box is asynchronous and names no associated component, so it does not depend on this
    // dialog, which is closed right after Send returns.
    if (DialogWindowsAvailable())
        juce::AlertWindow::showMessageBoxAsync(juce::MessageBoxIconType::WarningIcon, title,
                                               Translate("DlgControllerParams/The controller did not take the "
                                                         "network parameters."),
                                               Translate("OK"), nullptr, nullptr);
    return false;
}

void Form_ControllerParams::paint(juce::Graphics& g)
{
    g.fillAll(GetUIColour(0));
}

void Form_ControllerParams::buttonClicked(juce::Button* button)
{
    if (button == &okButton)
    {
        // Without a successful read the rows hold placeholder zeros, which must not be sent. The
        // result of Send is not used here, since it has already reported a failure.
        if (read)
            Send();
        // The window deletes itself with this dialog: nothing may follow.
        DialogParts::CloseWindow(*this, MyDocumentWindow::kOk);
    }
    else if (button == &cancelButton)
    {
        DialogParts::CloseWindow(*this, MyDocumentWindow::kCancel);
    }
}
