#pragma once
// The jog pad: a strip of mouse-operated jog buttons, for every axis of the
// position display (in its order) a column with a continuous and a step jog
// in each direction, and, when displayJogCrossXY or displayJogCrossUV is
// set, a cross for the X/Y or U/V pair with diagonal buttons.
//
// Pressing a continuous button jogs its axes through the motion engine until
// the button is released or the pointer leaves it; pressing a step button
// moves them by jogStep. While a continuous jog of the pad runs, a timer
// (jogTimeout / 4) refreshes the engine's keep-alive as long as the left
// mouse button alone is held (read from the window system, not from the
// events), and ends the jog itself once jogTimeout passed without one. A
// pad destroyed or rebuilt while its jog runs ends it.
//
// The pictures are drawn in the text colour of the colour set and follow a
// change of the set at the next repaint. The pad also catches the key of the
// emergency stop when it is the content of a pop-up (ListenForStopKey),
// which would otherwise take the key only to close itself. Message thread
// only.

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

// One jog button: its direction bits (bit 2i axis i negative, bit 2i + 1
// positive; a diagonal carries two) and whether it jogs by one step.
class Comp_JogDrawableButton : public juce::DrawableButton
{
public:
    Comp_JogDrawableButton();

    uint32_t GetDir() const { return dir; }
    void SetDir(uint32_t bits) { dir = bits; }
    bool IsStep() const { return step; }
    void SetStep(bool s) { step = s; }

    // How the button's pictures are drawn: the icon at the picture size,
    // offset, scale and turn (radians).
    struct Picture
    {
        const char* icon = nullptr;
        int iconSize = 0;
        int width = 0, height = 0, dx = 0, dy = 0;
        float scale = 1.0f, angle = 0.0f;
    };
    // Draws the three pictures (normal, mouse over, pressed) in the colour.
    void SetPicture(const Picture& p, juce::Colour colour);
    const Picture& GetPicture() const { return picture; }

private:
    uint32_t dir = 0;
    bool step = false;
    Picture picture;
};

// One group of the pad: the column of one axis or the cross of an axis pair.
class Comp_JogButton : public juce::Component
{
public:
    ~Comp_JogButton() override = default;

    // Creates the buttons and labels for the axis (a cross: the axis and the
    // next one); every button reports to the listener.
    virtual void Setup(int axis, juce::Button::Listener* listener) = 0;
    // The unit size in pixels (held at 0 or more); the layout follows.
    virtual void SetUnit(int u);
    // The width the group needs for its unit.
    virtual int GetWidth() const = 0;

    // The place in the pad's order; -1: not placed (hidden).
    void SetIndex(int i) { index = i; }
    int GetIndex() const { return index; }
    int GetUnit() const { return unit; }
    int GetAxis() const { return axis; }

    // The group's buttons in the order they were made, and its labels.
    const std::vector<Comp_JogDrawableButton*>& GetButtons() const { return buttons; }
    const std::vector<juce::Label*>& GetLabels() const { return labels; }
    // Draws the buttons and labels again in the text colour of the colour set.
    void Recolour();

protected:
    // Makes a button with its name, text, bits, step flag and its three
    // pictures (the icon at the picture size, offset, scale and turn, in the
    // colour set's text colour).
    void MakeButton(Comp_JogDrawableButton& b, const juce::String& name, uint32_t bits, bool isStep,
                    const char* icon, int iconSize, int w, int h, int dx, int dy, float scale, float angle,
                    juce::Button::Listener* listener);
    void MakeLabel(juce::Label& l, const juce::String& text, juce::Justification justification);

    int unit = 0;
    int axis = -1;
    int index = -1;
    std::vector<Comp_JogDrawableButton*> buttons;
    std::vector<juce::Label*> labels;
};

// The column of one axis: L+, L+ Step, L- Step, L- and the letter below.
class Comp_JogButtonV : public Comp_JogButton
{
public:
    void Setup(int axis, juce::Button::Listener* listener) override;
    int GetWidth() const override { return unit; }
    void resized() override;

private:
    Comp_JogDrawableButton plus, plusStep, minusStep, minus;
    juce::Label label;
};

// The cross of an axis pair (X with Y, U with V): four continuous and four
// step buttons on the sides, four diagonals in the corners, two letters.
class Comp_JogButtonXY : public Comp_JogButton
{
public:
    void Setup(int axis, juce::Button::Listener* listener) override;
    int GetWidth() const override { return 3 * unit + 6; }
    void resized() override;

private:
    Comp_JogDrawableButton minus1, minusStep1, plusStep1, plus1;
    Comp_JogDrawableButton plus2, plusStep2, minusStep2, minus2;
    Comp_JogDrawableButton diagMinusPlus, diagPlusPlus, diagMinusMinus, diagPlusMinus;
    juce::Label label1, label2;
};

class Comp_Jog : public juce::Component,
                 public juce::ChangeBroadcaster,
                 public juce::Button::Listener,
                 public juce::KeyListener,
                 private juce::Timer
{
public:
    Comp_Jog();
    ~Comp_Jog() override;

    // Builds the groups again from the settings; a continuous jog the pad
    // started is ended first. Counts its calls.
    void Rebuild();
    int GetRebuildCount() const { return rebuilds; }
    // The cross flags of the last rebuild, so that the owner can rebuild
    // when displayJogCrossXY or displayJogCrossUV changed.
    bool GetCrossXY() const { return crossXY; }
    bool GetCrossUV() const { return crossUV; }

    // The group in the axis's slot (null: empty, the second axis of a cross).
    Comp_JogButton* GetGroup(int axis) const;
    // The button of that name ("X+", "Y- Step", "X-Y+", ...), null when none.
    Comp_JogDrawableButton* FindButton(const juce::String& name) const;

    // Whether the keep-alive timer runs, and whether the step retry does.
    bool IsKeepAliveRunning() const { return isTimerRunning(); }
    int GetKeepAliveInterval() const { return getTimerInterval(); }
    bool IsAnyTimerRunning() const;
    // Whether the running continuous jog (if any) is one the pad started.
    bool OwnsJog() const { return ownJog; }

    // Listens to the keys reaching the component (the pop-up holding the
    // pad): the key of the emergency stop ends the pad's jog and runs the
    // command; the key still goes on to the pop-up.
    void ListenForStopKey(juce::Component& holder);

    void resized() override;
    // Draws nothing (the pad is transparent); once the colour set's text
    // colour changed, the pictures are drawn again in it (posted).
    void paint(juce::Graphics&) override;

    void buttonClicked(juce::Button* b) override;
    void buttonStateChanged(juce::Button* b) override;

    using juce::Component::keyPressed;
    bool keyPressed(const juce::KeyPress& key, juce::Component* origin) override;

    // Whether a step waits for the engine to finish ending a jog.
    bool IsStepPending() const { return pendingStep != 0; }

private:
    class StepRetry;

    void Build();
    void timerCallback() override;
    void Start(const Comp_JogDrawableButton& b);
    // Tries the pending step again; drops it once taken, refused for good
    // or waited for too long.
    void RetryStep();
    // Ends the running continuous jog and the keep-alive.
    void Stop();
    // Ends a continuous jog the pad started, and the keep-alive; nothing else.
    void EndOwnJog();

    std::array<std::unique_ptr<Comp_JogButton>, 9> slots;
    bool crossXY = false;
    bool crossUV = false;
    int rebuilds = 0;
    bool ownJog = false;               // the pad started the running continuous jog
    uint32_t ownDir = 0;               // its direction bits
    juce::uint32 lastKeepAlive = 0;    // when the engine was last told the jog is wanted
    uint32_t pendingStep = 0;          // a step waiting for the engine (bits)
    juce::uint32 pendingSince = 0;
    bool pendingAfterJog = false;      // pressed while a manual job ran
    std::unique_ptr<StepRetry> stepRetry;
    juce::Colour drawnText;             // the text colour the pictures are in
    bool recolourPosted = false;
    juce::Component::SafePointer<juce::Component> stopKeyHolder;
};
