/*
 * Turns presses on a strip of arrow buttons into continuous and single-step jogs. Groups of
 * buttons, one per axis or crossed pair, carry direction bits and report to the pad, which acts on
 * changes of button state. A press first stops a differing jog, then starts its own; releasing or
 * leaving the button stops it. The pad's own timer watches a continuous jog, and a second timer
 * repeats a refused step. An ownership flag and the stored direction bits let the pad tell its jog
 * from one started elsewhere, such as at the keyboard.
 */
#include "ui/panels/Comp_Jog.h"

#include "app/Command.h"
#include "app/StopRule.h"
#include "core/AxisTables.h"
#include "motion/MotionEngine.h"
#include "settings/SettingsStruct.h"
#include "ui/panels/KeyCommand.h"
#include "ui/toolkit/ButtonImages.h"
#include "ui/toolkit/IconData.h"
#include "ui/toolkit/StopControls.h"
#include "ui/toolkit/UIColours.h"

#include <algorithm>

namespace
{
// 45 degrees in radians: leans the straight arrow pictures towards the corners of a cross.
constexpr float kQuarterTurn = juce::MathConstants<float>::pi / 4.0f;

// How long a step pressed while the engine still ends a continuous jog
// waits for it to become idle. The wait ends as soon as the engine leaves
// the jog; the bound is only for an engine that never does. A fast jog with
// a low deceleration limit takes seconds to stop, and a loaded computer adds
// to it: a shorter bound would drop a step the operator asked for.
constexpr juce::uint32 kStepWaitMs = 10000;
constexpr int kStepRetryMs = 10;

juce::String Letter(int axis)
{
    return juce::String::charToString(static_cast<juce::juce_wchar>(AxisLetter(axis)));
}

// Gives the mask of one direction, ready to be joined with others: X+ is 2 and Y+ is 8, so the
// X+Y+ diagonal carries 10.
uint32_t Bit(int axis, bool positive)
{
    return static_cast<uint32_t>(AxisDirBit(AxisLetter(axis), positive));
}

MotionEngine* Engine() { return gMotionEngine; }

uint32_t RunningJog()
{
    MotionEngine* e = Engine();
    return e != nullptr ? e->GetJogDir(nullptr) : 0u;
}
} // namespace

// ---- button

Comp_JogDrawableButton::Comp_JogDrawableButton() : juce::DrawableButton("", juce::DrawableButton::ImageStretched)
{
    // A focused button would jog on the space bar; the keys stay with the
    // window (shortcuts, keyboard jog, emergency stop).
    setWantsKeyboardFocus(false);
}

// ---- groups

void Comp_JogButton::SetUnit(int u)
{
    unit = std::max(0, u);
    // Called directly because JUCE calls resized only when the size changes, and a new unit must
    // move the buttons in unchanged bounds too.
    resized();
}

void Comp_JogDrawableButton::SetPicture(const Picture& p, juce::Colour colour)
{
    // Kept so that Recolour can draw the same picture in another colour. Recolour passes this very
    // member as p, so the assignment must tolerate being made to itself.
    picture = p;
    const auto make = [&p, colour](bool frame, bool highlight) {
        return CreateButtonImage(p.width, p.height, p.dx, p.dy, p.scale, p.angle, nullptr, 0, p.icon, p.iconSize,
                                 colour, frame, highlight, colour, juce::String());
    };
    const auto normal = make(false, false);
    const auto over = make(false, true);
    const auto down = make(true, true);
    setImages(normal.get(), over.get(), down.get());
}

void Comp_JogButton::MakeButton(Comp_JogDrawableButton& b, const juce::String& name, uint32_t bits, bool isStep,
                                const char* icon, int iconSize, int w, int h, int dx, int dy, float scale,
                                float angle, juce::Button::Listener* listener)
{
    Comp_JogDrawableButton::Picture p;
    p.icon = icon;
    p.iconSize = iconSize;
    p.width = w;
    p.height = h;
    p.dx = dx;
    p.dy = dy;
    p.scale = scale;
    p.angle = angle;
    b.SetPicture(p, GetUIColour(12));
    b.setName(name);
    b.setButtonText(name);
    b.SetDir(bits);
    b.SetStep(isStep);
    b.addListener(listener);
    addAndMakeVisible(b);
    // The list holds plain pointers to members of the derived group, valid as long as the group
    // lives. Setup must run once per group, or its buttons would be listed twice.
    buttons.push_back(&b);
}

void Comp_JogButton::MakeLabel(juce::Label& l, const juce::String& text, juce::Justification justification)
{
    l.setText(text, juce::dontSendNotification);
    l.setJustificationType(justification);
    l.setFont(juce::Font(11.0f, juce::Font::bold));
    l.setBorderSize(juce::BorderSize<int>(0));
    l.setColour(juce::Label::textColourId, GetUIColour(12));
    l.setInterceptsMouseClicks(false, false);
    addAndMakeVisible(l);
    labels.push_back(&l);
}

void Comp_JogButton::Recolour()
{
    const juce::Colour text = GetUIColour(12);
    for (Comp_JogDrawableButton* b : buttons)
        b->SetPicture(b->GetPicture(), text);
    for (juce::Label* l : labels)
        l->setColour(juce::Label::textColourId, text);
}

// The picture sizes follow the shapes set in resized, 40 x 40 for a full unit and 40 x 20 for a
// half: ImageStretched fits the picture to the button, and other proportions would distort it.
void Comp_JogButtonV::Setup(int a, juce::Button::Listener* listener)
{
    using namespace IconData;
    axis = a;
    const juce::String L = Letter(a);
    MakeLabel(label, L, juce::Justification::centred);
    MakeButton(plus, L + "+", Bit(a, true), false, Brevantic_Jog_Arrowup, Brevantic_Jog_ArrowupSize, 40, 40, 0, -3,
               1.2f, 0.0f, listener);
    MakeButton(plusStep, L + "+ Step", Bit(a, true), true, Brevantic_Jog_Stepup, Brevantic_Jog_StepupSize, 40, 20, 0,
               0, 0.8f, 0.0f, listener);
    MakeButton(minusStep, L + "- Step", Bit(a, false), true, Brevantic_Jog_Stepdown, Brevantic_Jog_StepdownSize, 40,
               20, 0, 0, 0.8f, 0.0f, listener);
    MakeButton(minus, L + "-", Bit(a, false), false, Brevantic_Jog_Arrowdown, Brevantic_Jog_ArrowdownSize, 40, 40, 0,
               3, 1.2f, 0.0f, listener);
}

void Comp_JogButtonV::resized()
{
    const int u = unit;
    const int h = u / 2;
    auto area = getLocalBounds().withWidth(u);
    // Takes no more than is left, so in a low group the lower parts shrink to nothing instead of
    // leaving the bounds. Unit 40 needs 40 + 20 + 20 + 40 + 10 = 130 pixels.
    const auto take = [&area](int height) { return area.removeFromTop(std::min(height, area.getHeight())); };
    plus.setBounds(take(u));
    plusStep.setBounds(take(h));
    minusStep.setBounds(take(h));
    minus.setBounds(take(u));
    label.setBounds(take(10));
}

void Comp_JogButtonXY::Setup(int a, juce::Button::Listener* listener)
{
    using namespace IconData;
    axis = a;
    const int b = a + 1;
    const juce::String L1 = Letter(a);
    const juce::String L2 = Letter(b);
    const uint32_t m1 = Bit(a, false), p1 = Bit(a, true), m2 = Bit(b, false), p2 = Bit(b, true);
    // The first letter stands left of the cross, in the margin before the
    // group: the group and the letter paint beyond their bounds.
    MakeLabel(label1, L1, juce::Justification::centredLeft);
    label1.setBorderSize(juce::BorderSize<int>(0, 3, 0, 0));
    label1.setPaintingIsUnclipped(true);
    setPaintingIsUnclipped(true);
    MakeLabel(label2, L2, juce::Justification::centred);
    MakeButton(minus1, L1 + "-", m1, false, Brevantic_Jog_Arrowleft, Brevantic_Jog_ArrowleftSize, 27, 40, -3, 0,
               1.2f, 0.0f, listener);
    MakeButton(minusStep1, L1 + "- Step", m1, true, Brevantic_Jog_Stepleft, Brevantic_Jog_StepleftSize, 20, 20, 0, 0,
               0.8f, 0.0f, listener);
    MakeButton(plusStep1, L1 + "+ Step", p1, true, Brevantic_Jog_Stepright, Brevantic_Jog_SteprightSize, 20, 20, 0,
               0, 0.8f, 0.0f, listener);
    MakeButton(plus1, L1 + "+", p1, false, Brevantic_Jog_Arrowright, Brevantic_Jog_ArrowrightSize, 27, 40, 3, 0,
               1.2f, 0.0f, listener);
    MakeButton(plus2, L2 + "+", p2, false, Brevantic_Jog_Arrowup, Brevantic_Jog_ArrowupSize, 40, 27, 0, -3, 1.2f,
               0.0f, listener);
    MakeButton(plusStep2, L2 + "+ Step", p2, true, Brevantic_Jog_Stepup, Brevantic_Jog_StepupSize, 20, 20, 0, 0,
               0.8f, 0.0f, listener);
    MakeButton(minusStep2, L2 + "- Step", m2, true, Brevantic_Jog_Stepdown, Brevantic_Jog_StepdownSize, 20, 20, 0,
               0, 0.8f, 0.0f, listener);
    MakeButton(minus2, L2 + "-", m2, false, Brevantic_Jog_Arrowdown, Brevantic_Jog_ArrowdownSize, 40, 27, 0, 3, 1.2f,
               0.0f, listener);
    // A diagonal joins one bit of each axis, so a single Jog call covers both: X-Y+ is 1 | 8 = 9.
    MakeButton(diagMinusPlus, L1 + "-" + L2 + "+", m1 | p2, false, Brevantic_Jog_Arrowup, Brevantic_Jog_ArrowupSize,
               40, 40, -1, -1, 1.2f, -kQuarterTurn, listener);
    MakeButton(diagPlusPlus, L1 + "+" + L2 + "+", p1 | p2, false, Brevantic_Jog_Arrowup, Brevantic_Jog_ArrowupSize,
               40, 40, 1, -1, 1.2f, kQuarterTurn, listener);
    MakeButton(diagMinusMinus, L1 + "-" + L2 + "-", m1 | m2, false, Brevantic_Jog_Arrowdown,
               Brevantic_Jog_ArrowdownSize, 40, 40, -1, 1, 1.2f, kQuarterTurn, listener);
    MakeButton(diagPlusMinus, L1 + "+" + L2 + "-", p1 | m2, false, Brevantic_Jog_Arrowdown,
               Brevantic_Jog_ArrowdownSize, 40, 40, 1, 1, 1.2f, -kQuarterTurn, listener);
}

void Comp_JogButtonXY::resized()
{
    const int u = unit;
    // With unit 40, c is 26, h is 20 and q is 50. Across the middle, minus1 spans 6 to 32, its
    // step 32 to 52, the plus step 80 to 100 and plus1 100 to 126, which is GetWidth. The 6 at the
    // left is the letter's margin; q centres a step button on its arrow.
    const int c = 2 * u / 3;
    const int h = u / 2;
    const int q = 5 * u / 4;
    label1.setBounds(-6, u - 5 + h, 24, 10);
    minus1.setBounds(6, u, c, u);
    minusStep1.setBounds(c + 6, q, h, h);
    plusStep1.setBounds(3 * u + 6 - h - c, q, h, h);
    plus1.setBounds(3 * u + 6 - c, u, c, u);
    label2.setBounds(u - 6 + h, 3 * u, 24, 10);
    plus2.setBounds(u + 6, 0, u, c);
    plusStep2.setBounds(q + 6, c, h, h);
    minusStep2.setBounds(q + 6, 3 * u - h - c, h, h);
    minus2.setBounds(u + 6, 3 * u - c, u, c);
    diagMinusPlus.setBounds(6, 0, u, u);
    diagPlusPlus.setBounds(2 * u + 6, 0, u, u);
    diagMinusMinus.setBounds(6, 2 * u, u, u);
    diagPlusMinus.setBounds(2 * u + 6, 2 * u, u, u);
}

// ---- pad

// Retries a step that the engine refused while it was still ending the
// continuous jog the same press stopped.
class Comp_Jog::StepRetry : public juce::Timer
{
public:
    // The pad's own timer base serves the keep-alive, so the retry needs a timer object of its
    // own. The reference stays valid because the pad owns this object.
    explicit StepRetry(Comp_Jog& p) : pad(p) {}
    void timerCallback() override { pad.RetryStep(); }

private:
    Comp_Jog& pad;
};

Comp_Jog::Comp_Jog() : stepRetry(std::make_unique<StepRetry>(*this))
{
    setName("Jog");
    Build();
}

Comp_Jog::~Comp_Jog()
{
    // The safe pointer is null if the holder has gone already; a holder that lives on must not
    // keep a listener that is being destroyed.
    if (juce::Component* holder = stopKeyHolder.getComponent())
        holder->removeKeyListener(this);
    EndOwnJog();
    stepRetry->stopTimer();
}

void Comp_Jog::Rebuild()
{
    // Done before the buttons go: a held button, once destroyed, can no longer report its release,
    // and the jog would lose that stop.
    EndOwnJog();
    stepRetry->stopTimer();
    Build();
    ++rebuilds;
    // The pad's bounds have not changed, so the new groups get their places only through this
    // call.
    resized();
    repaint();
}

void Comp_Jog::Build()
{
    drawnText = GetUIColour(12);
    crossXY = gSettings.displayJogCrossXY != 0;
    crossUV = gSettings.displayJogCrossUV != 0;
    for (auto& slot : slots)
        if (slot != nullptr)
        {
            removeChildComponent(slot.get());
            slot.reset();
        }
    const auto make = [this](int axis, bool cross) {
        std::unique_ptr<Comp_JogButton> g;
        if (cross)
            g = std::make_unique<Comp_JogButtonXY>();
        else
            g = std::make_unique<Comp_JogButtonV>();
        g->Setup(axis, this);
        addAndMakeVisible(*g);
        slots[static_cast<size_t>(axis)] = std::move(g);
    };
    // With a cross, slot 0 serves both axes and slot 1 stays empty; slots 6 and 7 work the same
    // way.
    make(0, crossXY);
    if (!crossXY)
        make(1, false);
    for (int a = 2; a <= 5; ++a)
        make(a, false);
    make(6, crossUV);
    if (!crossUV)
        make(7, false);
    make(8, false);
}

Comp_JogButton* Comp_Jog::GetGroup(int axis) const
{
    return axis >= 0 && axis < 9 ? slots[static_cast<size_t>(axis)].get() : nullptr;
}

Comp_JogDrawableButton* Comp_Jog::FindButton(const juce::String& name) const
{
    for (const auto& slot : slots)
        if (slot != nullptr)
            for (Comp_JogDrawableButton* b : slot->GetButtons())
                if (b->getName() == name)
                    return b;
    return nullptr;
}

void Comp_Jog::resized()
{
    // The 20 pixels are 5 above, 10 for the letters and 5 below the three units: height 140 gives
    // unit 40.
    const int u = std::max(0, (getHeight() - 20) / 3);
    for (auto& slot : slots)
        if (slot != nullptr)
            slot->SetIndex(-1);
    auto free = getLocalBounds();
    free.removeFromTop(std::min(5, free.getHeight()));
    free.removeFromLeft(std::min(10, free.getWidth()));
    int total = 0;
    const int rows = std::clamp(gSettings.displayNumberOfPosRows, 0, 9);
    for (int i = 0; i < rows; ++i)
    {
        const int a = gSettings.displayAxisOrder[i];
        if (a < 0)
            continue;
        Comp_JogButton* g = GetGroup(a);
        // An axis placed twice keeps its first place.
        if (g != nullptr && g->GetIndex() < 0)
        {
            g->SetUnit(u);
            g->SetIndex(i);
            const int w = g->GetWidth();
            g->setBounds(free.removeFromLeft(std::min(w, free.getWidth())));
            // Adds the full width even where the free area is clipped, so the pad can grow to what
            // it needs. At height 140, order X Y Z A with the X/Y cross gives 126 + 40 + 40 and
            // four gaps of 9 (Y has no group but keeps its gap), 242 in all, and a pad 262 wide.
            total += w;
        }
        if (rows <= 4)
        {
            free.removeFromLeft(std::min(9, free.getWidth()));
            total += 9;
        }
    }
    for (auto& slot : slots)
        if (slot != nullptr)
            slot->setVisible(slot->GetIndex() >= 0);
    // Inside a parent (the left column) the pad never reaches past its right
    // edge; a pad without one (a pop-up's content) takes its whole width.
    int width = total + 20;
    if (const juce::Component* parent = getParentComponent())
        width = std::max(0, std::min(width, parent->getWidth() - getX()));
    // A changed width makes JUCE call resized again from in here. It settles because total depends
    // on the height and the settings, not on the current width, so the second pass asks for the
    // same bounds.
    setBounds(getX(), getY(), width, getHeight());
}

void Comp_Jog::paint(juce::Graphics&)
{
    if (GetUIColour(12) == drawnText || recolourPosted)
        return;
    // Not while painting: the buttons' new pictures repaint them.
    recolourPosted = true;
    // One post serves the repaints that come before it runs, and the safe pointer covers a pad
    // deleted in between.
    juce::MessageManager::callAsync([self = juce::Component::SafePointer<Comp_Jog>(this)] {
        if (Comp_Jog* pad = self.getComponent())
        {
            pad->recolourPosted = false;
            pad->drawnText = GetUIColour(12);
            for (auto& slot : pad->slots)
                if (slot != nullptr)
                    slot->Recolour();
        }
    });
}

// The jog follows the button's state, since a click is reported only at the release; listeners are
// just told here.
void Comp_Jog::buttonClicked(juce::Button*) { sendChangeMessage(); }

void Comp_Jog::buttonStateChanged(juce::Button* button)
{
    auto* b = dynamic_cast<Comp_JogDrawableButton*>(button);
    if (b == nullptr)
        return;
    const uint32_t running = RunningJog();
    // A click shorter than one repaint makes JUCE flash the button down
    // after the release: no press, so nothing starts.
    if (b->getState() == juce::Button::buttonDown && b->isMouseButtonDown())
    {
        stepRetry->stopTimer();
        // A jog already running in the button's direction is taken over without a stop. With X+
        // running, pressing X+ goes straight to Start, while Y+ or X+ Step ends the old jog first.
        if (running != 0 && !(running == b->GetDir() && !b->IsStep()))
            Stop();
        Start(*b);
    }
    else if (running != 0)
        Stop();
    sendChangeMessage();
}

void Comp_Jog::Start(const Comp_JogDrawableButton& b)
{
    MotionEngine* e = Engine();
    if (e == nullptr)
        return;
    if (b.IsStep())
    {
        // These fields are set before RetryStep, which decides by them. pendingAfterJog records
        // that the engine is still in a manual job, perhaps the one just stopped; without it a
        // refusal drops the step at once.
        pendingStep = b.GetDir();
        pendingSince = juce::Time::getMillisecondCounter();
        pendingAfterJog = e->GetEngineState() == MotionEngine::StateManual;
        RetryStep();
        if (pendingStep != 0)
            stepRetry->startTimer(kStepRetryMs);
        return;
    }
    e->Jog(b.GetDir(), gSettings.jogSpeed);
    ownJog = true;
    ownDir = b.GetDir();
    lastKeepAlive = juce::Time::getMillisecondCounter();
    // A quarter of the timeout leaves room for several refreshes before it expires: 200 ms gives a
    // tick every 50 ms, and for 3 ms the quotient 0 is raised to 1. At 0 or less no keep-alive
    // runs.
    if (gSettings.jogTimeout > 0)
        startTimer(std::max(1, gSettings.jogTimeout / 4));
    else
        stopTimer();
}

// Runs once at the press, then from the retry timer until pendingStep is 0. A step taken, a step
// given up and a missing engine all clear it, and the timer stops with it.
void Comp_Jog::RetryStep()
{
    MotionEngine* e = Engine();
    const uint32_t bits = pendingStep;
    if (e == nullptr || bits == 0)
    {
        pendingStep = 0;
        stepRetry->stopTimer();
        return;
    }
    if (e->JogStep(bits, gSettings.jogStep, gSettings.jogSpeed))
    {
        e->ClearJogStep();
        pendingStep = 0;
    }
    else
    {
        e->ClearJogStep();
        // Only the end of a manual job (the jog this press stopped) is
        // waited for, and not for long; any other refusal drops the step.
        // The job passes through stopping and finishing on its way to idle.
        const int s = e->GetEngineState();
        const bool ending = pendingAfterJog && RunningJog() == 0 &&
                            (s == MotionEngine::StateManual || s == MotionEngine::StateStopping ||
                             s == MotionEngine::StateFinishing);
        // The unsigned difference survives the counter's wrap to 0: pressed at 4294967000 and now
        // 704 gives 1000 ms, still within the bound.
        if (!ending || juce::Time::getMillisecondCounter() - pendingSince > kStepWaitMs)
            pendingStep = 0;
    }
    if (pendingStep == 0)
        stepRetry->stopTimer();
}

// Does not ask who started the jog, unlike EndOwnJog: a button changing to a state other than
// pressed ends a keyboard jog too.
void Comp_Jog::Stop()
{
    if (MotionEngine* e = Engine())
        e->Jog(0, 0.0);
    stopTimer();
    ownJog = false;
    ownDir = 0;
}

void Comp_Jog::EndOwnJog()
{
    stopTimer();
    // The direction must still match: if the jog has since been turned to other bits from
    // elsewhere, it goes on.
    if (ownJog && ownDir != 0 && RunningJog() == ownDir)
        if (MotionEngine* e = Engine())
            e->Jog(0, 0.0);
    ownJog = false;
    ownDir = 0;
}

void Comp_Jog::timerCallback()
{
    const uint32_t running = RunningJog();
    if (running == 0 || running != ownDir)
    {
        // Ended, or turned into another jog (the keyboard's): not the pad's.
        stopTimer();
        ownJog = false;
        ownDir = 0;
        return;
    }
    const juce::ModifierKeys held = juce::ModifierKeys::getCurrentModifiersRealtime();
    const juce::uint32 now = juce::Time::getMillisecondCounter();
    // Holding another mouse button as well also ends the refreshing. If a release went unnoticed
    // with a 200 ms timeout, the ticks at 50, 100 and 150 ms after the last refresh pass, and the
    // one at 200 stops the jog.
    if (held.isLeftButtonDown() && !held.isRightButtonDown() && !held.isMiddleButtonDown())
    {
        if (MotionEngine* e = Engine())
            e->JogKeepAlive();
        lastKeepAlive = now;
        return;
    }
    // The engine does not time out a jog started here: the pad ends it once
    // jogTimeout passed without a keep-alive.
    if (now - lastKeepAlive >= static_cast<juce::uint32>(std::max(0, gSettings.jogTimeout)))
        Stop();
}

bool Comp_Jog::IsAnyTimerRunning() const { return isTimerRunning() || stepRetry->isTimerRunning(); }

void Comp_Jog::ListenForStopKey(juce::Component& holder)
{
    // The old holder is left first, so the pad listens to one component at most and the destructor
    // has only that one to leave.
    if (juce::Component* old = stopKeyHolder.getComponent())
        old->removeKeyListener(this);
    stopKeyHolder = &holder;
    holder.addKeyListener(this);
    StopControls::MarkRunsEmergencyStopKey(holder);
}

bool Comp_Jog::keyPressed(const juce::KeyPress& key, juce::Component*)
{
    Command* command = gCommand;
    if (command == nullptr || CommandOfKey(*command, key) != kEmergencyStopCommandId)
        return false;
    // The stop is judged first, while the jog still moves; the jog then ends
    // (the engine refuses every jog call once the stop is pending).
    const bool closes = key.isKeyCode(juce::KeyPress::escapeKey);
    const StopRule::Act act = StopRule::Decide(StopRule::Control::EmergencyStop, StopRule::Now(closes));
    if (RunningJog() != 0)
        Stop();
    // A waiting step would otherwise be tried again within about 10 ms and could move an axis
    // after the stop.
    stepRetry->stopTimer();
    pendingStep = 0;
    // Only the command depends on the rule's answer; the jog and the waiting step are ended in
    // either case.
    if (act != StopRule::Act::Nothing)
        command->Execute(kEmergencyStopCommandId, nullptr, 0);
    // Not taken: the pop-up may still close on the key.
    return false;
}
