#pragma once
// The jog panel of the left column: a panel row with the jog icon and the
// jog speed in units per minute. Its icon button stops a running jog and,
// while the left column does not show the jog pad (displayJogPanel 0),
// opens a pad in a pop-up; a double click opens the value editor, whose
// entry becomes the jog speed through the set-jog-speed command (1196).
// Pop-ups it opened report to it until it is destroyed. Message thread only.

#include "ui/panels/Comp_BasePanel.h"
#include "ui/panels/Comp_Jog.h"
#include "ui/panels/Comp_Panel_Editor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

class Comp_JogPanel : public Comp_BasePanel, public Comp_BasePanel::PanelListener, public juce::ChangeListener
{
public:
    Comp_JogPanel();
    ~Comp_JogPanel() override;

    // The value of an editor's entry (units per minute, in the display
    // units) as the jog speed v in millimetres per second, cut to 4
    // decimals, and the value s the panel shows for it (per minute,
    // millimetres). The editor takes only entries within the jog speed's
    // range (EntryLimits); the cut speed is held to that range, so an entry
    // at its very end stays there.
    struct Speed
    {
        double v = 0.0;
        double s = 0.0;
    };
    static Speed SpeedFromEntry(double entry);
    // The entries the value editor takes: the jog speed's range, 0.01 to
    // 1000000 mm per second, its top capped by the machine's top speed
    // (motionMaxSpeed, when above 0.01), per minute in the display units,
    // shown with the editor's decimals. Anything else (0, a negative speed
    // or one above the machine's top speed among them) is refused in the
    // editor and sets no speed at all.
    static NumberFieldLimits EntryLimits();

    // The pop-ups this panel opened that are still open.
    int GetOpenPadCount() const;
    int GetOpenEditorCount() const;

    void Refresh() override;
    void PanelButtonClicked(Comp_BasePanel*) override;
    void PanelDoubleClicked(Comp_BasePanel*) override;
    void changeListenerCallback(juce::ChangeBroadcaster* source) override;

private:
    std::vector<juce::Component::SafePointer<Comp_Jog>> pads;
    std::vector<juce::Component::SafePointer<Comp_Panel_Editor>> editors;
};
