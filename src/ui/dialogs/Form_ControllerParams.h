#pragma once
// The controller's network parameters: DHCP, IPv4 address, network mask,
// port (shown, never changed here) and MAC address, read from the connected
// controller when the dialog opens and written back by OK.
//
// Both exchanges run over the hardware controller's link with the machine
// state's lock held and the message thread's deadline (WithHardwareLink).
// Without a controller that answered (none, the simulator, a silent or
// refusing one) every row and OK stay disabled; Cancel closes. OK closes the
// window holding the dialog with 2 whether or not the controller took the
// values; a refusal is logged and shown in a message box. Cancel closes with
// 1. Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>

#include "ui/toolkit/MyBaseComp.h"
#include "ui/toolkit/MySlider.h"
#include "ui/toolkit/MyWidgets.h"

class Form_ControllerParams : public juce::Component, public MyBaseComp::Listener, public juce::Button::Listener
{
public:
    // The network block of the controller's information reply.
    struct NetBlock
    {
        bool dhcp = false;
        uint64_t mac = 0;
        int32_t ip = 0;     // first octet in the low byte
        int32_t mask = 0;
        uint32_t port = 0;
    };
    // Reads the block from the reply's payload (packet bytes 8 on: 12 DHCP,
    // 13..18 MAC, 20 address, 24 mask, 28 port).
    static NetBlock ParseNetBlock(const uint8_t* payload);

    Form_ControllerParams();
    ~Form_ControllerParams() override;

    const juce::String& GetTitle() const { return title; }
    // The controller answered the information request.
    bool WasRead() const { return read; }
    MyRadioButton& GetDhcpRow() { return dhcpRow; }
    MyIPComponent& GetIpRow() { return ipRow; }
    MyIPComponent& GetMaskRow() { return maskRow; }
    MySlider& GetPortRow() { return portRow; }
    MyMACComponent& GetMacRow() { return macRow; }
    juce::Button& GetOkButton() { return okButton; }
    juce::Button& GetCancelButton() { return cancelButton; }

    void paint(juce::Graphics& g) override;
    void buttonClicked(juce::Button* button) override;

    static constexpr int kWidth = 360;

private:
    void Show(const NetBlock& block);
    void EnableRows(bool on);
    // OK: sends the rows; true when the controller took them.
    bool Send();

    juce::String title;
    juce::Label heading;
    MySeparatorH upperSeparator;
    MyRadioButton dhcpRow;
    MyIPComponent ipRow;
    MyIPComponent maskRow;
    MySlider portRow;
    MyMACComponent macRow;
    MySeparatorH lowerSeparator;
    juce::TextButton okButton;
    juce::TextButton cancelButton;
    bool read = false;
    uint32_t reportedPort = 0;   // sent back as the controller reported it
};
