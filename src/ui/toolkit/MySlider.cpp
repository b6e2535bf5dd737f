/*
 * Runs a numeric field with a text box, a plus and a minus button, dragging and wheel steps. Typed
 * text, clicks, drags, the wheel and calls from the program all end in SetValueNotifying, which
 * fits the number to range and grid, stores it in a juce::Value, refreshes box and bubble, and
 * tells the listeners at once, later or not at all. Refused text leaves the value alone and
 * instead marks the box and shows a message. That message and the drag's value display share one
 * bubble pointer, and bubbleIsMessage tells them apart. MySlider adds labels and passes changes to
 * a single listener.
 */
#include "ui/toolkit/MySlider.h"

#include "settings/SettingsStruct.h"
#include "ui/toolkit/UIColours.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace
{
// The time of the last wheel event any slider handled: one wheel event may
// arrive twice (from a button that forwards its events and through the
// parent chain).
juce::Time sLastWheelTime;

void DefaultMenuHandler(int /*chosenId*/, MySliderBase* /*slider*/)
{
    // Showing the default is all the menu does.
}

// How long the message about a refused or held text stays beside the box.
constexpr int kMessageMs = 4000;

// The slider whose message is shown: one message at a time, beside the field
// refused last, never over another's (message thread).
juce::Component::SafePointer<MySliderBase> sMessageShown;
} // namespace

// --- Value bubble -------------------------------------------------------------------

MySliderBase::BoubleDisplayComponent::BoubleDisplayComponent(MySliderBase& o) : MyTextBubble(&o), owner(o)
{
}

void MySliderBase::BoubleDisplayComponent::timerCallback()
{
    // A juce::Timer repeats until it is stopped, and this bubble needs a single shot.
    stopTimer();
    owner.bubble.reset(); // deletes this; nothing below may touch it
}

// --- Construction -------------------------------------------------------------------

MySliderBase::MySliderBase() : MySliderBase(juce::String())
{
}

// The setting displayDoEval is read once here, so a later change of it does not by itself reach a
// slider that exists. The NaN default stands for "no default", which ShowDefaultMenu tests for.
MySliderBase::MySliderBase(const juce::String& componentName)
    : juce::Component(componentName),
      evaluateExpressions(gSettings.displayDoEval != 0),
      value(juce::var(0.0)),
      defaultValue(std::numeric_limits<double>::quiet_NaN())
{
    setWantsKeyboardFocus(false);
    setMouseClickGrabsKeyboardFocus(false);
    BuildChildren();
    UpdateText();
    value.addListener(this);
}

// The sources of callbacks go first: the value listener, then a pending notification. The bubble
// and the children, which hold references back to this slider, are then destroyed while its
// members are still alive.
MySliderBase::~MySliderBase()
{
    value.removeListener(this);
    cancelPendingUpdate();
    bubble.reset();
    decButton.reset();
    incButton.reset();
    valueBox.reset();
}

// --- Range and value ------------------------------------------------------------------

void MySliderBase::SetRange(double newMinimum, double newMaximum, double newInterval, double newStep,
                            double newDragRange, double newDefault)
{
    // A step of 0 means the interval, a drag range of 0 the whole range; the
    // values compare as they are stored.
    const double resolvedStep = newStep != 0.0 ? newStep : newInterval;
    const double resolvedDragRange = newDragRange != 0.0 ? newDragRange : newMaximum - newMinimum;
    if (newMinimum == minimum && newMaximum == maximum && newInterval == interval && resolvedStep == step &&
        resolvedDragRange == dragRange)
        return;

    // From here on the range has really changed. The present value is fitted to it only after
    // step, decimals and limits are all in place.
    maximum = newMaximum;
    minimum = newMinimum;
    interval = newInterval;
    defaultValue = newDefault;
    decimals = 7;
    step = resolvedStep;
    dragRange = resolvedDragRange;

    if (newInterval != 0.0)
    {
        // The number of decimals is 7 less the trailing zeros of the interval
        // in units of 10^-7 (1 gives 0, 0.25 gives 2, 100 gives -2).
        double n = std::nearbyint(std::fabs(newInterval) * 1e7);
        // An interval under half of 10^-7 rounds to 0, which stays divisible by ten for ever; it
        // skips the loop and keeps 7 decimals, as an interval of 0 does.
        if (n != 0.0 && std::isfinite(n))
        {
            int k = 0;
            while (k < 400 && std::fmod(n, 10.0) == 0.0)
            {
                n /= 10.0;
                ++k;
            }
            // An interval of 0.1 is 1000000 units, six trailing zeros, and so gives 1 decimal.
            if (k >= 1)
                decimals = 7 - k;
        }
    }

    // The old value may lie outside the new range or off its grid. It is corrected without telling
    // listeners; UpdateText follows separately because an unchanged value returns early there,
    // though its number of decimals may be new.
    SetValueNotifying(GetValue(), juce::dontSendNotification);
    UpdateText();
}

double MySliderBase::ConstrainValue(double v) const
{
    if (interval > 0.0 && hasGridOrigin)
    {
        const double k = std::floor((v - gridOrigin) / interval + 0.5);
        // A decimal interval (0.01) as a whole number of steps per unit, so
        // that k / 100 is the double nearest to the decimal grid point.
        const double perUnit = std::nearbyint(1.0 / interval);
        // Dividing avoids the error of a stored decimal interval: for 0.1, 3 / 10 is the double
        // 0.3, while 3 * 0.1 comes out as 0.30000000000000004. An interval such as 0.3 has no
        // whole number of steps per unit (3 * 0.3 is 0.9) and is multiplied instead.
        if (interval < 1.0 && perUnit <= 1e9 && std::fabs(perUnit * interval - 1.0) < 1e-12)
            v = gridOrigin + k / perUnit;
        else
            v = gridOrigin + k * interval;
    }
    else if (interval > 0.0)
        v = minimum + interval * std::floor((v - minimum) / interval + 0.5);
    // The limits win over the grid: with minimum 0, maximum 10 and interval 4, the value 10 rounds
    // to 12 and is cut back to 10, which is no grid point. An empty range has the minimum as its
    // one value.
    if (v <= minimum || maximum <= minimum)
        return minimum;
    return std::min(v, maximum);
}

// Moves the grid away from the minimum. With minimum 0.5 and interval 1, 1.2 snaps to 1.5; with
// origin 0 it snaps to 1. A non-finite origin is ignored, as it would spoil each later rounding,
// and the present value is snapped again without notifying.
void MySliderBase::SetGridOrigin(double origin)
{
    if (!std::isfinite(origin))
        return;
    hasGridOrigin = true;
    gridOrigin = origin;
    const double now = GetValue();
    if (std::isfinite(now))
        SetValue(now);
}

void MySliderBase::SetValue(double v)
{
    if (std::isnan(v))
        return;
    // A value the program sets replaces whatever was refused, also when it
    // is the value the box kept.
    ClearRefusal();
    SetValueNotifying(v, juce::dontSendNotification);
}

// The one place where the value changes. An equal value returns early, which also ends the echo
// that writing to the juce::Value sends back through valueChanged.
void MySliderBase::SetValueNotifying(double v, juce::NotificationType notification)
{
    if (std::isnan(v))
        return; // a NaN never becomes the value
    v = ConstrainValue(v);
    if (std::isnan(v) || v == lastValue)
        return;

    // An open editor would go on showing text that belongs to the old value, so it is closed and
    // its text dropped.
    if (valueBox != nullptr)
        valueBox->hideEditor(true);
    ClearRefusal(); // a message about an earlier text is stale now
    lastValue = v;
    // When the change came in through the juce::Value it is already stored there, unless fitting
    // altered it; then the fitted number is written back.
    if (static_cast<double>(value.getValue()) != v)
        value = v;
    UpdateText();
    repaint();

    // ClearRefusal has removed a message bubble by now, so a bubble that is still here shows the
    // value.
    if (bubble != nullptr)
    {
        bubble->SetText(GetTextFromValue(v));
        bubble->setPosition(this, 15, 10);
        bubble->repaint();
    }

    // Notifying comes last because a listener may delete the slider, after which no member may be
    // touched.
    if (notification == juce::sendNotificationSync)
        handleAsyncUpdate();
    else if (notification != juce::dontSendNotification)
        triggerAsyncUpdate();
}

double MySliderBase::GetValue() const
{
    // Read from the juce::Value and not from lastValue: a change made through another Value on the
    // same source counts at once, before valueChanged has brought the box up to date.
    return static_cast<double>(value.getValue());
}

// --- Text -------------------------------------------------------------------------

juce::String MySliderBase::GetTextFromValue(double v) const
{
    // to_chars neither depends on the C locale nor overflows on values past
    // the int range; the buffer holds the largest double in fixed notation.
    char buffer[400];
    std::to_chars_result r;
    // Zero or negative decimals, from intervals such as 1 or 100, show a whole number. Adding 0.0
    // turns a negative zero into a plain one, so -0.3 reads "0" and not "-0".
    if (decimals >= 1)
        r = std::to_chars(buffer, buffer + sizeof(buffer), v, std::chars_format::fixed, decimals);
    else
        r = std::to_chars(buffer, buffer + sizeof(buffer), std::nearbyint(v) + 0.0, std::chars_format::fixed, 0);
    if (r.ec != std::errc())
        return {};
    return juce::String(buffer, static_cast<size_t>(r.ptr - buffer));
}

// Text that cannot be read gives NaN, which SetValue ignores. Range and grid are not looked at
// here.
double MySliderBase::GetValueFromText(const juce::String& text)
{
    double v = 0.0;
    if (!ReadNumberText(text, evaluateExpressions, v))
        return std::numeric_limits<double>::quiet_NaN();
    return v;
}

void MySliderBase::UpdateText()
{
    if (valueBox == nullptr)
        return;
    const juce::String shown = GetTextFromValue(GetValue());
    // juce::Label::setText closes an open editor, so it is called only when the text really
    // differs.
    if (valueBox->getText() != shown)
        valueBox->setText(shown, juce::dontSendNotification);
}

NumberFieldLimits MySliderBase::GetTypedLimits() const
{
    NumberFieldLimits limits;
    // Without a real range the limits keep the defaults of NumberFieldLimits.
    if (maximum > minimum)
    {
        limits.minimum = minimum;
        limits.maximum = maximum;
    }
    // A grid of whole steps (1, 10, ...) holds whole numbers only.
    limits.whole = interval > 0.0 && decimals <= 0;
    limits.decimals = decimals;
    return limits;
}

void MySliderBase::labelTextChanged(juce::Label*)
{
    const juce::String typed = valueBox->getText();
    double v = 0.0;
    juce::String refusal;
    if (!ReadFieldNumber(typed, evaluateExpressions, GetTypedLimits(), v, refusal))
    {
        // Refused: the box shows the value it held, and says why.
        UpdateText();
        TellOperator(refusal);
        return;
    }
    // The synchronous notification below may run code that deletes this slider; the checker is the
    // way to notice it before a member is used again.
    juce::Component::BailOutChecker checker(this);
    if (v != GetValue())
        SetValueNotifying(v, juce::sendNotificationSync);
    if (checker.shouldBailOut())
        return; // a listener deleted the slider
    // Brings the text into the standard form even when the value did not change: with interval 0.1
    // and value 1, a typed "1" becomes "1.0" again.
    UpdateText();
    ClearRefusal();
}

// Takes back mark and message together. The test of bubbleIsMessage spares the value bubble of a
// drag, during which SetValueNotifying calls this at each change.
void MySliderBase::ClearRefusal()
{
    SetMarked(false);
    if (bubbleIsMessage)
        bubble.reset();
}

void MySliderBase::editorShown(juce::Label* label, juce::TextEditor& editor)
{
    // The operator types again: the mark goes, also from the editor, which
    // took the box's colours as it opened.
    SetMarked(false);
    editor.setColour(juce::TextEditor::backgroundColourId, label->findColour(juce::Label::backgroundWhenEditingColourId));
    editor.setColour(juce::TextEditor::focusedOutlineColourId,
                     label->findColour(juce::Label::outlineWhenEditingColourId));
}

// The flag is kept apart from the colours, so that BuildChildren, which makes a new box, can
// colour it as marked again.
void MySliderBase::SetMarked(bool on)
{
    if (marked == on)
        return;
    marked = on;
    ApplyBoxColours();
}

void MySliderBase::TellOperator(const juce::String& message)
{
    SetMarked(true);
    // Another field's message goes; its mark stays.
    if (MySliderBase* other = sMessageShown.getComponent(); other != nullptr && other != this && other->bubbleIsMessage)
        other->bubble.reset();
    // A SafePointer, so a slider deleted while its message shows leaves null here and not a
    // dangling pointer.
    sMessageShown = this;
    // The message goes to the bubble parent, else into the slider's window,
    // else (a slider that is a window of its own) onto the desktop.
    juce::Component* top = getTopLevelComponent();
    juce::Component* parent = bubbleParent != nullptr ? bubbleParent : (top != this ? top : nullptr);
    bubble = std::make_unique<BoubleDisplayComponent>(*this);
    bubbleIsMessage = true;
    bubble->setAlwaysOnTop(true);
    bubble->setAllowedPlacement(juce::BubbleComponent::above | juce::BubbleComponent::below);
    bubble->SetText(message);
    if (parent != nullptr)
        parent->addChildComponent(*bubble);
    else
        bubble->addToDesktop(juce::ComponentPeer::windowIsTemporary | juce::ComponentPeer::windowIgnoresMouseClicks);
    // Text and parent have to be set before this: placing a bubble asks for the size of its
    // content and looks for room within its parent or, on the desktop, the screen.
    bubble->setPosition(valueBox != nullptr ? static_cast<juce::Component*>(valueBox.get()) : this, 2, 6);
    bubble->setVisible(true);
    // When the time is up, timerCallback removes the bubble; the mark on the box stays.
    bubble->startTimer(kMessageMs);
}

void MySliderBase::ShowEditor()
{
    if (valueBox != nullptr)
        valueBox->showEditor();
}

// With discard false, changed text goes through labelTextChanged before the box is refreshed here;
// with true it is dropped.
void MySliderBase::HideEditor(bool discard)
{
    if (valueBox == nullptr)
        return;
    valueBox->hideEditor(discard);
    UpdateText();
}

// Takes the juce::Slider colours and sets them on the box for both showing and editing, so opening
// the editor changes nothing. They must not be set on the slider itself: that would call
// colourChanged, which rebuilds the children and comes back here.
void MySliderBase::ApplyBoxColours()
{
    if (valueBox == nullptr)
        return;
    const juce::Colour text = findColour(juce::Slider::textBoxTextColourId);
    juce::Colour back = findColour(juce::Slider::textBoxBackgroundColourId);
    juce::Colour outline = findColour(juce::Slider::textBoxOutlineColourId);
    if (marked)
    {
        // A see-through background gets a thin veil of the refusal colour. Any other is mixed with
        // 35 % of it and made opaque: a channel of 200 against 100 comes to about 165.
        back = back.isTransparent() ? kRefusedFieldColour.withAlpha(0.35f)
                                    : back.interpolatedWith(kRefusedFieldColour, 0.35f).withAlpha(1.0f);
        outline = kRefusedFieldColour;
    }
    valueBox->setColour(juce::Label::textColourId, text);
    valueBox->setColour(juce::Label::textWhenEditingColourId, text);
    valueBox->setColour(juce::Label::backgroundColourId, back);
    valueBox->setColour(juce::Label::backgroundWhenEditingColourId, back);
    valueBox->setColour(juce::Label::outlineColourId, outline);
    valueBox->setColour(juce::Label::outlineWhenEditingColourId, outline);
}

// --- Settings ------------------------------------------------------------------------

void MySliderBase::SetReadOnly(bool on)
{
    readOnly = on;
    UpdateEditability();
}

// Mode 1 drags along x, other modes along y. In mode 0 the buttons repeat while held and do not
// pass their presses on. As the buttons are wired up in BuildChildren, a new mode needs new ones.
void MySliderBase::SetDragMode(int mode)
{
    if (mode == dragMode)
        return;
    dragMode = mode;
    BuildChildren();
}

void MySliderBase::SetDragPixels(int pixels)
{
    // At least 1, because mouseDrag divides by it.
    dragPixels = std::max(pixels, 1);
}

void MySliderBase::SetPopupDisplayEnabled(bool enabled, juce::Component* parent)
{
    bubbleEnabled = enabled;
    bubbleParent = parent;
}

// The list holds plain pointers and owns nothing, so a listener that dies before the slider must
// be removed first. Adding one twice has no effect.
void MySliderBase::AddListener(Listener* l)
{
    if (l != nullptr)
        listeners.addIfNotAlreadyThere(l);
}

void MySliderBase::RemoveListener(Listener* l)
{
    listeners.removeAllInstancesOf(l);
}

void MySliderBase::handleAsyncUpdate()
{
    // After a direct call a notification still waiting would only repeat this one.
    cancelPendingUpdate();
    juce::Component::BailOutChecker checker(this);
    // Counting down lets a listener remove itself: the entries that move up have been called
    // already.
    for (int i = listeners.size(); --i >= 0;)
    {
        if (i >= listeners.size())
            continue; // a listener removed others
        listeners.getUnchecked(i)->SliderValueChanged(this);
        if (checker.shouldBailOut())
            return;
    }
}

// Hears of changes to the juce::Value made elsewhere. They are fitted and shown, but the slider's
// own listeners are not told.
void MySliderBase::valueChanged(juce::Value& v)
{
    if (v.refersToSameSourceAs(value))
        SetValueNotifying(static_cast<double>(v.getValue()), juce::dontSendNotification);
}

// --- Children ------------------------------------------------------------------------

void MySliderBase::UpdateEditability()
{
    if (valueBox == nullptr)
        return;
    // One click opens the editor, and losing the focus commits its text. mouseDrag asks the box
    // for this same state, so a read-only slider cannot be dragged either.
    valueBox->setEditable(isEnabled() && !readOnly, false, false);
    valueBox->setWantsKeyboardFocus(false); // only its editor takes the keyboard
}

// Makes box and buttons anew, at construction and whenever drag mode, look or colours change.
// Pointers to the old children are dead afterwards. The text is carried over, and this slider
// listens to the box only once it is filled.
void MySliderBase::BuildChildren()
{
    const juce::String kept = valueBox != nullptr ? valueBox->getText() : GetTextFromValue(GetValue());

    valueBox = std::make_unique<MySliderBaseLabelComp>();
    valueBox->setJustificationType(juce::Justification::centred);
    valueBox->setKeyboardType(juce::TextInputTarget::decimalKeyboard);
    ApplyBoxColours();
    addAndMakeVisible(*valueBox);
    valueBox->setWantsKeyboardFocus(false);
    valueBox->setMouseClickGrabsKeyboardFocus(false);
    valueBox->setText(kept, juce::dontSendNotification);
    valueBox->setTooltip(getTooltip());
    UpdateEditability();
    valueBox->addListener(this);

    incButton = std::make_unique<juce::TextButton>("+");
    decButton = std::make_unique<juce::TextButton>("-");
    for (juce::TextButton* b : {incButton.get(), decButton.get()})
    {
        addAndMakeVisible(*b);
        b->addListener(this);
        b->setWantsKeyboardFocus(false);
        b->setMouseClickGrabsKeyboardFocus(false);
        // In mode 0 a held button steps again after 300 ms, then every 100 ms and gradually
        // faster, down to 20 ms. In the other modes it does not repeat, as a held press may be the
        // start of a drag.
        if (dragMode != 0)
            b->addMouseListener(this, false); // a press on a button may become a drag
        else
            b->setRepeatSpeed(300, 100, 20);
        b->setTooltip(getTooltip());
    }
    // The slider's size has not changed, so nothing else would give the new children their bounds.
    resized();
    repaint();
}

void MySliderBase::lookAndFeelChanged()
{
    BuildChildren();
}

// The box holds copies of the colours, so a change on the slider has to be carried over to it.
void MySliderBase::colourChanged()
{
    BuildChildren();
}

void MySliderBase::enablementChanged()
{
    repaint();
    UpdateEditability();
}

void MySliderBase::paint(juce::Graphics&)
{
}

void MySliderBase::focusOfChildComponentChanged(FocusChangeType)
{
    repaint();
}

void MySliderBase::resized()
{
    if (valueBox == nullptr || incButton == nullptr || decButton == nullptr)
        return;
    const auto r = getLocalBounds();
    const int x = r.getX(), y = r.getY(), w = r.getWidth(), h = r.getHeight();

    valueBox->setBounds(x, y, std::max(w - 40, 0), h);

    // The buttons share the last 40 pixels, less 2 on each side. At 100 by 20 the box is 60 wide
    // and, as 20 is less than 36, minus takes x 62 to 80 and plus 80 to 98. From a height of 36
    // they stack, plus on top, and an odd pixel goes to plus.
    const int c = std::min(w, 40);
    const int b = std::max(c - 4, 0);
    const int bx = x + w - c + 2;
    buttonsSideBySide = h < b;
    if (buttonsSideBySide)
    {
        decButton->setConnectedEdges(juce::Button::ConnectedOnRight);
        incButton->setConnectedEdges(juce::Button::ConnectedOnLeft);
        decButton->setBounds(bx, y, b / 2, h);
        incButton->setBounds(bx + b / 2, y, b - b / 2, h);
    }
    else
    {
        incButton->setConnectedEdges(juce::Button::ConnectedOnBottom);
        decButton->setConnectedEdges(juce::Button::ConnectedOnTop);
        incButton->setBounds(bx, y, b, h - h / 2);
        decButton->setBounds(bx, y + h - h / 2, b, h / 2);
    }
}

// --- Buttons and mouse --------------------------------------------------------------------

void MySliderBase::buttonClicked(juce::Button* button)
{
    if (dragStarted)
        return; // the release that ends a drag on a button does not step
    // SetValueNotifying applies the limits, so a click at the maximum yields the same value and
    // notifies nobody.
    if (button == incButton.get())
        SetValueNotifying(GetValue() + step, juce::sendNotificationSync);
    else if (button == decButton.get())
        SetValueNotifying(GetValue() - step, juce::sendNotificationSync);
}

void MySliderBase::mouseDown(const juce::MouseEvent& event)
{
    // The press may come from one of the buttons, with coordinates relative to that button.
    const juce::MouseEvent e = event.getEventRelativeTo(this);
    // Cleared before the early returns, so that mouseDrag and mouseUp ignore a press that was
    // turned away here.
    mousePressed = false;
    dragStarted = false;
    pressPosition = lastDragPosition = e.position;

    if (!isEnabled())
        return;
    if (e.mods.isRightButtonDown() && menuEnabled)
    {
        ShowDefaultMenu();
        return;
    }
    if (maximum > minimum)
    {
        mousePressed = true;
        HideEditor(true);
        // The value at the press is the base of the whole drag and what mouseUp compares with.
        valueAtMouseDown = valueWhileDragging = GetValue();
        if (bubbleEnabled)
            ShowBubble();
    }
}

void MySliderBase::mouseDrag(const juce::MouseEvent& event)
{
    if (!isEnabled() || !mousePressed || !(maximum > minimum) || valueBox == nullptr || !valueBox->isEditable())
        return;
    const juce::MouseEvent e = event.getEventRelativeTo(this);

    if (!dragStarted)
    {
        // The pointer must move more than 4 pixels along the drag axis first; until then the press
        // can still be a plain click.
        const float distance = dragMode == 1 ? std::abs(e.position.x - pressPosition.x)
                                             : std::abs(pressPosition.y - e.position.y);
        if (distance <= 4.0f || !e.mouseWasDraggedSinceMouseDown())
            return;
        // The drag starts here, without a jump.
        pressPosition = lastDragPosition = e.position;
    }

    dragStarted = true;
    const double d = dragMode == 1 ? static_cast<double>(e.position.x - pressPosition.x)
                                   : static_cast<double>(pressPosition.y - e.position.y);
    incButton->setState(d >= 0.0 ? juce::Button::buttonDown : juce::Button::buttonNormal);
    decButton->setState(d <= 0.0 ? juce::Button::buttonDown : juce::Button::buttonNormal);

    // Reckoned from the value at the press and not step by step, so rounding to the grid never
    // adds up. With dragPixels 200 and a drag range of 100, 30 pixels up from 50 give 50 + 30 /
    // 200 * 100 = 65.
    valueWhileDragging =
        juce::jlimit(minimum, maximum, valueAtMouseDown + d / static_cast<double>(dragPixels) * dragRange);
    // Lets the drag go on when the pointer would otherwise stop at the edge of the screen.
    e.source.enableUnboundedMouseMovement(true, true);

    SetValueNotifying(valueWhileDragging,
                      notifyOnRelease ? juce::dontSendNotification : juce::sendNotificationSync);
    lastDragPosition = e.position;
}

void MySliderBase::mouseUp(const juce::MouseEvent&)
{
    if (isEnabled() && mousePressed && maximum > minimum && dragStarted)
    {
        // With notifyOnRelease the drag itself was silent, so listeners hear of it once, here, and
        // only if the value differs from the one at the press. The call is deferred, so this
        // method ends before a listener runs.
        if (notifyOnRelease && GetValue() != valueAtMouseDown)
            triggerAsyncUpdate();
        bubble.reset();
        incButton->setState(juce::Button::buttonNormal);
        decButton->setState(juce::Button::buttonNormal);
    }
    else if (bubble != nullptr)
    {
        // After a press that did not become a drag the bubble stays two seconds more, then
        // timerCallback removes it.
        bubble->startTimer(2000);
    }
}

void MySliderBase::mouseDoubleClick(const juce::MouseEvent&)
{
}

void MySliderBase::mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // One wheel event may come twice (from a forwarding button and through
    // the parent chain): the second is dropped, also when it would go on to
    // the parent.
    if (e.eventTime == sLastWheelTime)
        return;
    sLastWheelTime = e.eventTime;

    if (!isEnabled() || !wheelEnabled)
    {
        juce::Component::mouseWheelMove(e.getEventRelativeTo(this), wheel); // the form scrolls
        return;
    }
    if (!(maximum > minimum) || e.mods.isAnyMouseButtonDown())
        return;

    valueBox->hideEditor(false); // commits what was typed
    // The axis that moved further decides, with the horizontal one counted in the opposite sense.
    float amount = std::abs(wheel.deltaX) > std::abs(wheel.deltaY) ? -wheel.deltaX : wheel.deltaY;
    if (wheel.isReversed)
        amount = -amount;
    if (amount == 0.0f)
        return;

    // Only the direction counts, so an event moves by one change however far the wheel turned.
    // With step 1 and interval 0.1, Shift gives 10 and Ctrl or Alt 0.1; Shift is tested first and
    // wins over the others.
    const double direction = amount > 0.0f ? 1.0 : -1.0;
    double change = step;
    if (e.mods.isShiftDown())
        change = step * 10.0;
    else if (e.mods.isCtrlDown())
        change = step / 10.0;
    else if (e.mods.isAltDown())
        change = interval;
    SetValueNotifying(GetValue() + direction * change, juce::sendNotificationSync);
}

// --- Menu and bubble --------------------------------------------------------------------------

void MySliderBase::ShowDefaultMenu()
{
    // A NaN default means there is none, and then no menu opens.
    if (!std::isfinite(defaultValue))
        return;
    juce::PopupMenu menu;
    menu.setLookAndFeel(&getLookAndFeel());
    menu.addItem(1, "Default: " + GetTextFromValue(defaultValue), true, false);
    menu.addSeparator();
    // The menu returns at once and may outlive the slider; forComponent keeps a weak reference and
    // hands the callback null in that case.
    menu.showMenuAsync(juce::PopupMenu::Options(),
                       juce::ModalCallbackFunction::forComponent(DefaultMenuHandler, this));
}

void MySliderBase::ShowBubble()
{
    bubble = std::make_unique<BoubleDisplayComponent>(*this);
    // Marks the bubble as a value display, which ClearRefusal leaves alone. A message that was
    // showing has just been replaced.
    bubbleIsMessage = false;
    bubble->setAlwaysOnTop(true);
    bubble->setAllowedPlacement(juce::BubbleComponent::above | juce::BubbleComponent::below |
                                juce::BubbleComponent::left | juce::BubbleComponent::right);
    if (bubbleParent != nullptr)
        bubbleParent->addChildComponent(*bubble);
    else
        bubble->addToDesktop(juce::ComponentPeer::windowIsTemporary | juce::ComponentPeer::windowIgnoresMouseClicks);
    bubble->setVisible(true);
}

// --- Row form ------------------------------------------------------------------------------------

MySlider::MySlider()
{
    label.attachToComponent(this, true);
    unitLabel.attachToComponent(this, true);
    // The row listens to itself: the base class calls SliderValueChanged below, which passes the
    // value on to the one outside listener.
    AddListener(this);
    SetDragMode(2);
    SetMenuEnabled(true);
    // The zeros resolve to a step of 0.1 and a drag range of 200. With the NaN default a right
    // click opens no menu, although the menu is enabled.
    SetRange(-100.0, 100.0, 0.1, 0.0, 0.0, std::numeric_limits<double>::quiet_NaN());
}

MySlider::~MySlider() = default;

void MySlider::SliderValueChanged(MySliderBase*)
{
    if (listener != nullptr)
        listener->DoubleValueChanged(this, GetValue());
}
