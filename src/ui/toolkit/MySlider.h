#pragma once
// The numeric value box: a text box showing the value with a "+" and a "-"
// button beside it. The operator types a value (or an arithmetic expression),
// clicks the buttons to step it, presses a button and drags to change it
// continuously, or turns the wheel over it; a right click shows the default
// value. The value always lies in the range and on the grid. A typed text
// that is no number, a typed value outside the range and a typed fraction in
// a box of whole numbers (a grid of whole steps) are refused: the value
// stays, the box is marked red and a short message beside it says why. A
// value the program sets takes the mark and the message away.
//
// MySliderBase is the widget; MySlider is its row form (MyBaseComp), which
// reports every value change as DoubleValueChanged. Message thread only.

#include "ui/toolkit/MyBaseComp.h"
#include "ui/toolkit/MyWidgets.h"
#include "ui/toolkit/NumberText.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class MySliderBase : public juce::Component,
                     public juce::SettableTooltipClient,
                     public juce::AsyncUpdater,
                     public juce::Button::Listener,
                     public juce::Label::Listener,
                     public juce::Value::Listener
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void SliderValueChanged(MySliderBase* slider) = 0;
        // Never called by the slider.
        virtual void SliderDragStarted(MySliderBase* slider) {}
        virtual void SliderDragEnded(MySliderBase* slider) {}
    };

    // The text box: a label that ignores the wheel (it neither changes the
    // value nor scrolls the form).
    class MySliderBaseLabelComp : public juce::Label
    {
    public:
        MySliderBaseLabelComp() : juce::Label({}, {}) {}
        void mouseWheelMove(const juce::MouseEvent&, const juce::MouseWheelDetails&) override {}
    };

    // The value bubble shown while pressing, when turned on; also the short
    // message beside the box when typed text is refused.
    class BoubleDisplayComponent : public MyTextBubble, public juce::Timer
    {
    public:
        explicit BoubleDisplayComponent(MySliderBase& owner);
        void timerCallback() override;

    private:
        MySliderBase& owner;
    };

    MySliderBase();
    explicit MySliderBase(const juce::String& componentName);
    ~MySliderBase() override;

    // Sets the range, grid, step, drag range and default value. Nothing changes
    // when minimum, maximum, interval, step and drag range equal the stored
    // ones (the default value stays too). A step of 0 takes the interval, a
    // drag range of 0 takes maximum - minimum; the number of decimals follows
    // the interval. The current value is then snapped and clamped again.
    void SetRange(double minimum, double maximum, double interval, double step, double dragRange,
                  double defaultValue);

    // Sets the value without notification and takes away the mark and the
    // message of a refused text (also when the value stays). A NaN keeps the
    // current value and changes nothing.
    void SetValue(double value);
    // Sets the value (snapped and clamped) and notifies as asked: sync calls
    // the listeners at once, async (or sendNotification) through the message
    // loop. Nothing happens when the value does not change or is a NaN.
    void SetValueNotifying(double value, juce::NotificationType notification);
    double GetValue() const;

    // Snapped to the grid from the minimum (or from the grid origin, when
    // one is set), then held in the range.
    double ConstrainValue(double value) const;
    // Counts the grid from this origin instead of from the minimum, so a
    // range from 0.001 on a 0.01 grid holds 2400 rather than 2400.001; a
    // value below the minimum still becomes the minimum. The grid points are
    // the nearest doubles to origin + k * interval. The value is constrained
    // again (without notification).
    void SetGridOrigin(double origin);
    // Fixed-point text with the slider's decimals ("12.50"); whole numbers when
    // the decimals are 0 or less. Independent of the C locale.
    juce::String GetTextFromValue(double value) const;
    // The value of typed text as every number field reads it
    // (ReadNumberText): the whole text as a number, or an arithmetic
    // expression when expressions are evaluated. NaN for a text that is
    // refused (a word, trailing letters, an empty text). Independent of the
    // C locale. The range and the whole numbers are checked apart
    // (GetTypedLimits).
    virtual double GetValueFromText(const juce::String& text);
    // What a typed value must meet besides reading as a number: the range
    // (when the maximum lies above the minimum), whole numbers on a grid of
    // whole steps, and the decimals the box shows (for the message).
    NumberFieldLimits GetTypedLimits() const;

    double GetMaximum() const { return maximum; }
    double GetMinimum() const { return minimum; }
    double GetInterval() const { return interval; }
    double GetStep() const { return step; }
    double GetDragRange() const { return dragRange; }
    int GetDecimals() const { return decimals; }
    bool IsReadOnly() const { return readOnly; }
    int GetDragPixels() const { return dragPixels; }
    BoubleDisplayComponent* GetBubble() const { return bubble.get(); }
    // True while the box is marked (outlined and tinted red) because it does
    // not hold what was last typed: the text was refused. The mark goes with
    // the next change of the value, a value the program sets and when the
    // operator starts typing again.
    bool IsMarked() const { return marked; }

    void SetNotifyOnRelease(bool on) { notifyOnRelease = on; }
    void SetEvaluateExpressions(bool on) { evaluateExpressions = on; }
    void SetReadOnly(bool on);
    // 0: the buttons repeat while held; 1: drag along x; other: drag along y.
    void SetDragMode(int mode);
    // Pixels of mouse travel for the whole drag range; below 1 counts as 1.
    void SetDragPixels(int pixels);
    void SetWheelEnabled(bool on) { wheelEnabled = on; }
    void SetMenuEnabled(bool on) { menuEnabled = on; }
    void SetPopupDisplayEnabled(bool enabled, juce::Component* parent);

    void ShowEditor();
    void HideEditor(bool discard);

    void AddListener(Listener* l);
    void RemoveListener(Listener* l);

    // juce::Component
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void mouseDoubleClick(const juce::MouseEvent& e) override;
    void mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void lookAndFeelChanged() override;
    void enablementChanged() override;
    void paint(juce::Graphics& g) override;
    void focusOfChildComponentChanged(FocusChangeType cause) override;
    void resized() override;
    void colourChanged() override;

    // Listener operations
    void handleAsyncUpdate() override;
    void buttonClicked(juce::Button* button) override;
    void valueChanged(juce::Value& v) override;
    void labelTextChanged(juce::Label* l) override;
    void editorShown(juce::Label*, juce::TextEditor&) override;
    void editorHidden(juce::Label*, juce::TextEditor&) override {}

private:
    void BuildChildren();
    void UpdateText();
    void UpdateEditability();
    void ShowDefaultMenu();
    void ShowBubble();
    void ApplyBoxColours();
    void SetMarked(bool on);
    // Marks the box and shows the message beside it for a few seconds.
    void TellOperator(const juce::String& message);
    // Takes the mark and the message (not a value bubble) away.
    void ClearRefusal();

    juce::Array<Listener*> listeners;
    bool notifyOnRelease = false;
    bool evaluateExpressions = false;
    juce::Value value;
    double lastValue = 0.0;
    double maximum = 10.0;
    double minimum = 0.0;
    double interval = 0.0;
    double step = 1.0;
    double dragRange = 0.0;
    int decimals = 7;
    double defaultValue;
    bool hasGridOrigin = false;
    double gridOrigin = 0.0;
    std::unique_ptr<MySliderBaseLabelComp> valueBox;
    std::unique_ptr<juce::TextButton> incButton;
    std::unique_ptr<juce::TextButton> decButton;
    bool readOnly = false;
    int dragMode = 0;
    bool buttonsSideBySide = false;
    int dragPixels = 250;
    double valueWhileDragging = 0.0;
    double valueAtMouseDown = 0.0;
    bool wheelEnabled = true;
    bool mousePressed = false;
    bool dragStarted = false;
    juce::Point<float> pressPosition, lastDragPosition;
    bool menuEnabled = false;
    bool bubbleEnabled = false;
    juce::Component* bubbleParent = nullptr;
    std::unique_ptr<BoubleDisplayComponent> bubble;
    bool marked = false;
    bool bubbleIsMessage = false; // the bubble holds a message, not the value

    friend class BoubleDisplayComponent;
};

// The row form of the value box: name label and unit label attached to its
// left (a form that shows the unit on the right places the unit label after
// placing the slider), dragging along y, right-click menu on, range -100 to
// 100 on a 0.1 grid. Reports DoubleValueChanged on every value change.
class MySlider : public MyBaseComp, public MySliderBase, public MySliderBase::Listener
{
public:
    MySlider();
    ~MySlider() override;

    double GetValue() const { return MySliderBase::GetValue(); }
    void SliderValueChanged(MySliderBase* slider) override;
    void SliderDragStarted(MySliderBase*) override {}
    void SliderDragEnded(MySliderBase*) override {}
};
