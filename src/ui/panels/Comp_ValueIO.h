#pragma once
// The rows of the "IO" page: the controller's outputs, inputs, limit
// switches, jog inputs with the potentiometer, control bits, auxiliary
// inputs and the two extension ports, each as a row of lamps that the
// refresh tick colours from gMachineState: spring green on, firebrick off,
// dodger blue for an output driven by PWM, and the lamp colour of role 9
// for all while the controller reports no valid status.
//
// The status fields are copied under a tried lock of the machine state; a
// tick that finds it held (a driver in an exchange) keeps the lamps as they
// are. Message thread only.

#include "ui/panels/Comp_Base.h"
#include "ui/panels/Comp_LED.h"

#include <cstdint>

// The status fields the rows show, as one copy.
struct IOStatus
{
    bool valid = false;
    uint32_t output = 0, outputFreq1 = 0, outputFreq2 = 0, outputFreq3 = 0;
    uint32_t input = 0, limit = 0, jog = 0, ctrl = 0;
    uint32_t extIn1 = 0, extIn2 = 0, extOut1 = 0, extOut2 = 0;
    double jogPot = 0;
    double aux1 = 0, aux2 = 0, aux3 = 0, aux4 = 0;
    uint32_t error = 0;
};

namespace IOColours
{
const juce::Colour kOn(0xFF00FF7F);
const juce::Colour kOff(0xFFB22222);
const juce::Colour kPWM(0xFF1E90FF);
} // namespace IOColours

class Comp_ValueIO : public Comp_Base
{
public:
    explicit Comp_ValueIO(int count);
    ~Comp_ValueIO() override;

    void SetCaption(const juce::String& text);
    juce::String GetCaption() const { return caption.getText(); }
    virtual void SetCaptionColour(juce::Colour colour);
    juce::Colour GetCaptionColour() const { return captionColour; }
    Comp_LEDArr& GetLEDs() { return leds; }
    juce::Label& GetCaptionLabel() { return caption; }

    // Copies the status fields from gMachineState under a tried lock; false
    // (the copy untouched) without a state or while its lock is held.
    static bool CopyStatus(IOStatus& out);

    void paint(juce::Graphics& g) override;
    void resized() override;
    // Follows the colour set, then (while showing, with a status copied)
    // colours the lamps through Show.
    void Refresh() override;
    // p lamps a row: ceil(shown / p) x 20 + 10; one row: 30.
    int GetHeight() override;

protected:
    // Colours the row's lamps (and bars) from the status.
    virtual void Show(const IOStatus& s) = 0;
    // Lamp i (from 0) on or off by bit i of the word, role 9 without a valid status.
    void ShowBits(const IOStatus& s, uint32_t word);

private:
    juce::Colour captionColour;
    bool followsTheme = true;
    Comp_LEDArr leds;
    juce::Label caption;
};

class Comp_ValueIOOutput : public Comp_ValueIO
{
public:
    Comp_ValueIOOutput();
protected:
    void Show(const IOStatus& s) override;
};

class Comp_ValueIOInput : public Comp_ValueIO
{
public:
    Comp_ValueIOInput();
protected:
    void Show(const IOStatus& s) override;
};

class Comp_ValueIOLimit : public Comp_ValueIO
{
public:
    Comp_ValueIOLimit();
protected:
    void Show(const IOStatus& s) override;
};

class Comp_ValueIOJog : public Comp_ValueIO
{
public:
    Comp_ValueIOJog();
    Comp_LEDBar& GetPotBar() { return pot; }
    // The potentiometer's level: ln(value / jogPotCenterR0 + 1) / jogPotCenterR1.
    static float PotLevel(double value);
    void resized() override;
protected:
    void Show(const IOStatus& s) override;
private:
    Comp_LEDBar pot;
};

class Comp_ValueIOCtrl : public Comp_ValueIO
{
public:
    Comp_ValueIOCtrl();
protected:
    void Show(const IOStatus& s) override;
};

class Comp_ValueIOAux : public Comp_ValueIO
{
public:
    Comp_ValueIOAux();
    Comp_LED& GetErrorLED() { return error; }
    Comp_LED& GetAux1() { return aux1; }
    Comp_LEDBar& GetAux2() { return aux2; }
    Comp_LED& GetAux3() { return aux3; }
    Comp_LEDBar& GetAux4() { return aux4; }
    void resized() override;
protected:
    void Show(const IOStatus& s) override;
private:
    Comp_LED error;
    Comp_LED aux1;
    Comp_LEDBar aux2;
    Comp_LED aux3;
    Comp_LEDBar aux4;
};

// An extension port's 32 bits, 8 a row; a double click shows 8 or all 32.
class Comp_ValueIOExt : public Comp_ValueIO
{
public:
    Comp_ValueIOExt(int port, bool outputs);
    int GetPort() const { return port; }
    void mouseDoubleClick(const juce::MouseEvent& e) override;
protected:
    void Show(const IOStatus& s) override;
private:
    int port = 0;
    bool outputs = false;
};

class Comp_ValueIOExtIn : public Comp_ValueIOExt
{
public:
    explicit Comp_ValueIOExtIn(int port) : Comp_ValueIOExt(port, false) {}
};

class Comp_ValueIOExtOut : public Comp_ValueIOExt
{
public:
    explicit Comp_ValueIOExtOut(int port) : Comp_ValueIOExt(port, true) {}
};
