/*
 * Shows the controller's signals as rows of lamps and level bars. At each refresh a visible row
 * copies the machine status under its lock and passes the copy to its own Show, which picks the
 * fields and sets the colours, mostly through ShowBits. If no copy can be had, the lamps keep
 * their last colours; a copy marked invalid turns them to colour role 9. Row heights follow the
 * number of lamps shown, so opening an Ext row means a new layout of the page around it.
 */
#include "ui/panels/Comp_ValueIO.h"

#include "controller/MachineState.h"
#include "settings/SettingsStruct.h"
#include "ui/panels/Comp_ValueBase.h"
#include "ui/toolkit/UIColours.h"

#include <cmath>
#include <mutex>

using namespace IOColours;

// ---- base row

Comp_ValueIO::Comp_ValueIO(int count) : captionColour(GetUIColour(12)), leds(count)
{
    addAndMakeVisible(leds);
    caption.setText("Name:", juce::dontSendNotification);
    caption.setJustificationType(juce::Justification::centredLeft);
    caption.setFont(smallFont);
    caption.setEditable(false, false, false);
    // The caption is laid over the whole row, above the lamps, and takes the clicks; through the
    // listener they reach the row, as the double click of Comp_ValueIOExt needs.
    caption.addMouseListener(this, false);
    addAndMakeVisible(caption);
    SetCaptionColour(captionColour);
}

Comp_ValueIO::~Comp_ValueIO() { caption.removeMouseListener(this); }

void Comp_ValueIO::SetCaption(const juce::String& text) { caption.setText(text, juce::dontSendNotification); }

void Comp_ValueIO::SetCaptionColour(juce::Colour colour)
{
    if (colour != GetUIColour(12))
        followsTheme = false;
    captionColour = colour;
    ApplyLeafLabelColour(caption, colour);
}

bool Comp_ValueIO::CopyStatus(IOStatus& s)
{
    MachineState* m = gMachineState;
    if (m == nullptr)
        return false;
    // Only tries the lock, so the message thread never waits for its holder; a busy lock costs
    // this row one update.
    std::unique_lock<PiRecursiveMutex> hold(m->lock, std::try_to_lock);
    if (!hold.owns_lock())
        return false;
    // Copied under one hold of the lock, so that Show can work on the copy after the lock is
    // released.
    s.valid = m->isValid != 0;
    s.output = m->output;
    s.outputFreq1 = m->outputFreq1;
    s.outputFreq2 = m->outputFreq2;
    s.outputFreq3 = m->outputFreq3;
    s.input = m->input;
    s.limit = m->limit;
    s.jog = m->jog;
    s.ctrl = m->ctrl;
    s.extIn1 = m->extIn1;
    s.extIn2 = m->extIn2;
    s.extOut1 = m->extOut1;
    s.extOut2 = m->extOut2;
    s.jogPot = m->jogPot;
    s.aux1 = m->aux1;
    s.aux2 = m->aux2;
    s.aux3 = m->aux3;
    s.aux4 = m->aux4;
    s.error = m->error;
    return true;
}

void Comp_ValueIO::paint(juce::Graphics& g) { PaintLeafBottomLines(g, getWidth(), getHeight()); }

void Comp_ValueIO::resized()
{
    leds.setBounds(getLocalBounds());
    caption.setBounds(getLocalBounds());
}

int Comp_ValueIO::GetHeight()
{
    const int p = leds.GetPerRow();
    // Rounds up to whole lines: 14 lamps at 8 per row give (14 + 7) / 8 = 2 lines, so 50 pixels.
    // The test also keeps a row length of 0 out of the division.
    if (p > 0)
        return (leds.GetShown() + p - 1) / p * 20 + 10;
    return 30;
}

void Comp_ValueIO::Refresh()
{
    // Comes before the lock, so hidden rows do not compete for it; they catch up with colour and
    // status once visible.
    if (!PanelIsOnWindow(*this))
        return;
    const juce::Colour text = GetUIColour(12);
    if (followsTheme && text != captionColour)
        SetCaptionColour(text);
    IOStatus s;
    if (CopyStatus(s))
        Show(s);
}

void Comp_ValueIO::ShowBits(const IOStatus& s, uint32_t word)
{
    const juce::Colour none = GetUIColour(9);
    // Lamp i shows bit i, lowest first: a word of 5 lights lamps 0 and 2. The count must not
    // exceed 32, the width of the word. Lamps not currently shown are coloured too.
    for (int i = 0; i < leds.GetCount(); ++i)
        leds.GetLED(i)->SetColour(!s.valid ? none : ((word >> i) & 1u) != 0 ? kOn : kOff);
}

// ---- the rows

Comp_ValueIOOutput::Comp_ValueIOOutput() : Comp_ValueIO(8) { SetCaption("Output:"); }

void Comp_ValueIOOutput::Show(const IOStatus& s)
{
    ShowBits(s, s.output);
    if (!s.valid)
        return;
    // Outputs 1, 2 and 6 may run as PWM channels 1 to 3.
    const uint32_t freq[3] = {s.outputFreq1, s.outputFreq2, s.outputFreq3};
    const int lamp[3] = {0, 1, 5};
    // Must follow ShowBits, which would paint over the PWM colour. A nonzero frequency wins even
    // where the output bit is clear.
    for (int i = 0; i < 3; ++i)
        if (freq[i] != 0)
            GetLEDs().GetLED(lamp[i])->SetColour(kPWM);
}

Comp_ValueIOInput::Comp_ValueIOInput() : Comp_ValueIO(8) { SetCaption("Input:"); }
void Comp_ValueIOInput::Show(const IOStatus& s) { ShowBits(s, s.input); }

Comp_ValueIOLimit::Comp_ValueIOLimit() : Comp_ValueIO(9) { SetCaption("Limit:"); }
void Comp_ValueIOLimit::Show(const IOStatus& s) { ShowBits(s, s.limit); }

Comp_ValueIOJog::Comp_ValueIOJog() : Comp_ValueIO(11)
{
    SetCaption("Jog:");
    GetLEDs().GetLED(8)->SetText("A2");
    GetLEDs().GetLED(9)->SetText("A1");
    GetLEDs().GetLED(10)->SetText("S");
    pot.SetText("POT");
    pot.SetColours(GetUIColour(9), GetUIColour(9), 0.5f);
    addAndMakeVisible(pot);
}

float Comp_ValueIOJog::PotLevel(double value)
{
    // Logarithmic scale: a reading of 0 gives level 0, and one equal to jogPotCenterR0 gives 0.693
    // / jogPotCenterR1. Both settings must be nonzero, and the result is not clamped here.
    return static_cast<float>(std::log(value / gSettings.jogPotCenterR0 + 1.0) / gSettings.jogPotCenterR1);
}

void Comp_ValueIOJog::resized()
{
    // Runs first because it gives the caption its full bounds again, undoing the narrow layout
    // when the column has grown.
    Comp_ValueIO::resized();
    const int x = getWidth() - GetLEDs().GetRowWidth() - 15;
    juce::Label& label = GetCaptionLabel();
    const int captionRight = label.getBorderSize().getLeft() +
                             juce::roundToInt(label.getFont().getStringWidthFloat(label.getText())) + 2;
    if (x >= captionRight)
    {
        pot.setBounds(x, 5, 40, 20);
        return;
    }
    // A column too narrow for the caption, the bar and the lamps side by
    // side: the bar goes under the caption, left of the lamps.
    const int half = getHeight() / 2;
    label.setBounds(0, 0, getWidth(), half + 2);
    // x + 15 is the left edge of the lamps; less a border on each side it bounds the bar. With x =
    // 20 and a border of 5 the bar is 25 wide, and with no room it shrinks to 0. At height 30 it
    // starts at 16 and is 10 high.
    pot.setBounds(label.getBorderSize().getLeft(), half + 1, juce::jlimit(0, 40, x + 15 - 2 * label.getBorderSize().getLeft()),
                  std::max(0, getHeight() - half - 5));
}

void Comp_ValueIOJog::Show(const IOStatus& s)
{
    ShowBits(s, s.jog);
    if (!s.valid)
        pot.SetColours(GetUIColour(9), GetUIColour(9), 0.5f);
    else
        pot.SetColours(kOff, kOn, PotLevel(s.jogPot));
}

Comp_ValueIOCtrl::Comp_ValueIOCtrl() : Comp_ValueIO(14)
{
    SetCaption("Ctrl:");
    GetLEDs().SetPerRow(8);
}

void Comp_ValueIOCtrl::Show(const IOStatus& s) { ShowBits(s, s.ctrl); }

// The lamp array stays empty: these signals come as separate fields, not as bits of one word, so
// the row has its own lamps and bars.
Comp_ValueIOAux::Comp_ValueIOAux() : Comp_ValueIO(0)
{
    SetCaption("Aux:");
    error.SetText("E");
    aux1.SetText("1");
    aux2.SetText("Aux2");
    aux3.SetText("3");
    aux4.SetText("Aux4");
    for (Comp_LED* l : {&error, &aux1, &aux3})
    {
        l->SetColour(GetUIColour(9));
        addAndMakeVisible(*l);
    }
    for (Comp_LEDBar* b : {&aux2, &aux4})
    {
        b->SetColours(GetUIColour(9), GetUIColour(9), 0.5f);
        addAndMakeVisible(*b);
    }
}

void Comp_ValueIOAux::resized()
{
    Comp_ValueIO::resized();
    const int w = getWidth();
    error.setBounds(w - 20, 5, 20, 20);
    aux1.setBounds(w - 52, 5, 20, 20);
    aux2.setBounds(w - 84, 5, 40, 20);
    aux3.setBounds(w - 100, 5, 20, 20);
    aux4.setBounds(w - 132, 5, 40, 20);
}

void Comp_ValueIOAux::Show(const IOStatus& s)
{
    if (!s.valid)
    {
        const juce::Colour none = GetUIColour(9);
        for (Comp_LED* l : {&error, &aux1, &aux3})
            l->SetColour(none);
        for (Comp_LEDBar* b : {&aux2, &aux4})
            b->SetColours(none, none, 0.5f);
        return;
    }
    error.SetColour(s.error != 0 ? kOn : kOff);
    aux1.SetColour(s.aux1 != 0 ? kOn : kOff);
    aux3.SetColour(s.aux3 != 0 ? kOn : kOff);
    // A reading of 1023 fills the bar with 1.0, and 512 gives about 0.5; the double divisor keeps
    // the fraction.
    aux2.SetColours(kOff, kOn, static_cast<float>(s.aux2 / 1023.0));
    aux4.SetColours(kOff, kOn, static_cast<float>(s.aux4 / 1023.0));
}

Comp_ValueIOExt::Comp_ValueIOExt(int p, bool out) : Comp_ValueIO(32), port(p), outputs(out)
{
    // The port counts from 0 and the caption from 1, so port 0 as output reads "Ext1 Out:".
    SetCaption("Ext" + juce::String(port + 1) + (outputs ? " Out:" : " In:"));
    GetLEDs().SetPerRow(8);
    GetLEDs().SetShown(8);
}

void Comp_ValueIOExt::Show(const IOStatus& s)
{
    const uint32_t word = outputs ? (port == 0 ? s.extOut1 : s.extOut2) : (port == 0 ? s.extIn1 : s.extIn2);
    ShowBits(s, word);
}

void Comp_ValueIOExt::mouseDoubleClick(const juce::MouseEvent&)
{
    Comp_LEDArr& l = GetLEDs();
    // Switches between 8 and all 32 lamps, which takes GetHeight from 30 to 90.
    l.SetShown(l.GetShown() == l.GetCount() ? 8 : l.GetCount());
    // The row's own bounds have not changed yet, so JUCE would call neither resized by itself.
    resized();
    l.resized();
    juce::Component* c = getParentComponent();
    // For a row directly on a page, four levels are the page, the viewport's inner holder, the
    // viewport and the tab component, which sets the page's new height.
    for (int level = 0; level < 4 && c != nullptr; ++level, c = c->getParentComponent())
        c->resized();
}
