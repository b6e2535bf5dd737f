#pragma once
// The row widget of the connection settings that lists the controllers the
// system detects now (USB, network and the built-in simulation) and lets the
// operator pick one.
//
// While the list exists the machine stays disconnected: the list disconnects
// it when built and, when it goes away, reconnects the controller that was
// connected before, unless the configured controller (connectionPrimaryDevice)
// was changed meanwhile (connecting the new one is the settings apply's task).
//
// The controller list tells of changes on whichever thread made them; the
// widget only posts a refresh to the message thread then. Everything else runs
// on the message thread.

#include "controller/ControllerList.h"
#include "ui/toolkit/MyBaseComp.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <cstdint>
#include <memory>

class MyControllerScan : public MyBaseComp,
                         public juce::Component,
                         public juce::ListBoxModel,
                         public juce::Timer,
                         public ControllerList::Listener
{
public:
    // What the connection page hears. The entry belongs to the controller
    // list: read it during the call, do not keep the pointer.
    class Listener
    {
    public:
        virtual ~Listener() = default;
        // A row was clicked (the selected row's entry); also, with null,
        // whenever the list box counts its rows while the controller list is empty.
        virtual void ControllerSelected(MyBaseComp* sender, const ControllerInfo* entry) = 0;
        // A row was double-clicked (the selected row's entry).
        virtual void ControllerDoubleClicked(MyBaseComp* sender, const ControllerInfo* entry) = 0;
    };

    // Remembers whether the machine was connected and which controller is
    // configured, disconnects the machine and starts the controller list
    // (USB and network discovery as connectionTypeUSB/connectionTypeNetwork say).
    MyControllerScan();
    // Stops the controller list, then reconnects as described above.
    ~MyControllerScan() override;

    // The scan listener (not owned); null stops the reports. The row's
    // MyBaseComp listener is not used.
    void SetListener(Listener* newListener) { scanListener = newListener; }
    using MyBaseComp::SetListener;

    // On: the rows follow the controller list every 250 ms (and after every
    // change it reports). Off: the timer stops and the rows are read once more.
    void SetScanning(bool on);

    juce::ListBox& GetListBox() { return listBox; }

    // ListBoxModel
    int getNumRows() override;
    void paintListBoxItem(int rowNumber, juce::Graphics& g, int width, int height, bool rowIsSelected) override;
    void listBoxItemClicked(int row, const juce::MouseEvent& e) override;
    void listBoxItemDoubleClicked(int row, const juce::MouseEvent& e) override;

    // Timer
    void timerCallback() override;

    // ControllerList::Listener: posts the refresh and returns at once.
    void ControllerListChange() override;

    // The text of a row: the controller's one-line description, "???" for
    // an entry that is gone.
    static juce::String RowText(const ControllerInfo* entry);

private:
    // Reads the rows again when the number of controllers changed since the
    // last look (of any list), clearing the selection.
    void Refresh();

    bool wasConnected = false;
    int16_t savedType = 0;
    uint16_t savedModel = 0;
    Listener* scanListener = nullptr;
    juce::ListBox listBox;

    // Tells a refresh posted from another thread whether the list still exists.
    struct Alive
    {
        MyControllerScan* scan;
    };
    std::shared_ptr<Alive> alive;

    // The number of controllers at the last refresh, shared by every list.
    static int rememberedCount;
};
