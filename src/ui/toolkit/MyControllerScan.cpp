/*
 * Shows the entries of the global controller list as list-box rows and hands clicks to the scan
 * listener. Construction disconnects the machine before discovery starts; destruction stops
 * discovery before it reconnects. Refreshes come from the timer or from messages posted on a list
 * change, and both end in Refresh, which compares the entry count with the remembered one. Rows
 * keep no copies: painting and clicks look the entry up by row number, and the lookup may give
 * null.
 */
#include "ui/toolkit/MyControllerScan.h"

#include "controller/MachineState.h"
#include "settings/SettingsStruct.h"

#include <algorithm>

int MyControllerScan::rememberedCount = 0;

MyControllerScan::MyControllerScan() : listBox({}, nullptr), alive(std::make_shared<Alive>(Alive{this}))
{
    if (gMachineState != nullptr)
        wasConnected = gMachineState->isOpen != 0;
    const auto device = static_cast<uint32_t>(gSettings.connectionPrimaryDevice);
    // The device number holds the type in its upper 16 bits and the model in the lower 16:
    // 0x00020005 gives type 2, model 5.
    savedType = static_cast<int16_t>(device >> 16);
    savedModel = static_cast<uint16_t>(device & 0xFFFFu);

    if (gMachineState != nullptr)
        gMachineState->Disconnect();
    // From here on a change report may arrive on another thread; alive is ready because the
    // initialiser list has already run.
    if (gControllerList != nullptr)
        gControllerList->Start(gSettings.connectionTypeUSB != 0, gSettings.connectionTypeNetwork != 0, this);

    label.attachToComponent(this, true);
    height = 88;
    listBox.setBounds(0, 0, 400, 88);
    listBox.setModel(this);
    listBox.selectRow(0);
    listBox.setRowHeight(22);
    addAndMakeVisible(listBox);
    listBox.updateContent();
}

MyControllerScan::~MyControllerScan()
{
    // No change report can come after this: discovery has stopped and the
    // list has forgotten this listener. Refreshes already posted find the
    // list gone.
    if (gControllerList != nullptr)
        gControllerList->Stop();
    alive->scan = nullptr;
    stopTimer();

    const auto device = static_cast<uint32_t>(gSettings.connectionPrimaryDevice);
    const bool sameDevice =
        static_cast<int16_t>(device >> 16) == savedType && static_cast<uint16_t>(device & 0xFFFFu) == savedModel;
    if (wasConnected && sameDevice && gMachineState != nullptr)
        gMachineState->Connect(savedType, savedModel, gSettings.connectionPrimarySerial, gSettings.connectionPrimaryIP,
                               gSettings.connectionPrimaryPort);
    // The list box is a member and is destroyed after this body, so it must let go of its model,
    // which is this object.
    listBox.setModel(nullptr);
}

void MyControllerScan::SetScanning(bool on)
{
    if (on)
    {
        startTimer(250);
    }
    else
    {
        stopTimer();
        listBox.updateContent();
    }
}

int MyControllerScan::getNumRows()
{
    const int count = gControllerList != nullptr ? gControllerList->GetCount() : 0;
    // updateContent asks for the row count, so this report can arrive during a refresh and not
    // just after a click.
    if (count == 0 && scanListener != nullptr)
        scanListener->ControllerSelected(this, nullptr);
    return count;
}

juce::String MyControllerScan::RowText(const ControllerInfo* entry)
{
    if (entry == nullptr)
        return "???";
    // The shift runs on an unsigned value, and the mask keeps the model out of the type's bits.
    const auto device = static_cast<int32_t>(static_cast<uint32_t>(entry->type) << 16 |
                                             (static_cast<uint32_t>(entry->model) & 0xFFFFu));
    return juce::String(
        MachineState::GetDescription(device, entry->serial, static_cast<int32_t>(entry->ipAddress)));
}

void MyControllerScan::paintListBoxItem(int rowNumber, juce::Graphics& g, int width, int height, bool rowIsSelected)
{
    if (rowIsSelected)
    {
        g.setColour(juce::Colours::deepskyblue);
        g.fillRect(2, 2, width - 4, height - 4);
    }
    const ControllerInfo* entry = gControllerList != nullptr ? gControllerList->GetEntry(rowNumber) : nullptr;
    g.setColour(juce::Colours::black);
    g.setFont(juce::Font(15.0f, juce::Font::plain));
    g.drawFittedText(RowText(entry), 6, 0, std::max(width - 2, 0), std::max(height, 0),
                     juce::Justification::centredLeft, 1, 0.0f);
}

void MyControllerScan::listBoxItemClicked(int, const juce::MouseEvent&)
{
    if (listBox.getNumSelectedRows() > 0 && scanListener != nullptr)
    {
        const int row = listBox.getSelectedRow(0);
        scanListener->ControllerSelected(this, gControllerList != nullptr ? gControllerList->GetEntry(row) : nullptr);
    }
}

void MyControllerScan::listBoxItemDoubleClicked(int, const juce::MouseEvent&)
{
    if (listBox.getNumSelectedRows() > 0 && scanListener != nullptr)
    {
        const int row = listBox.getSelectedRow(0);
        scanListener->ControllerDoubleClicked(this,
                                              gControllerList != nullptr ? gControllerList->GetEntry(row) : nullptr);
    }
}

void MyControllerScan::timerCallback()
{
    Refresh();
}

void MyControllerScan::ControllerListChange()
{
    // The message holds the token and not this: the destructor may have run by the time the
    // message is handled, and then scan is null.
    std::shared_ptr<Alive> token = alive;
    juce::MessageManager::callAsync([token] {
        if (token->scan != nullptr)
            token->scan->Refresh();
    });
}

void MyControllerScan::Refresh()
{
    const int count = gControllerList != nullptr ? gControllerList->GetCount() : 0;
    // With an unchanged count the selection is left alone; otherwise the 250 ms timer would keep
    // undoing the operator's choice.
    if (count == rememberedCount)
        return;
    rememberedCount = count;
    // Row numbers may now stand for other controllers, so the old selection is dropped.
    listBox.deselectAllRows();
    listBox.updateContent();
    listBox.repaint();
}
