// The position rows, pages and tab (declared in Comp_PositionTab.h).
#include "ui/panels/Comp_PositionTab.h"

#include "app/Command.h"
#include "controller/MachineState.h"
#include "interp/Interp.h"
#include "preview/GCodeLoader.h"
#include "settings/SettingsStruct.h"
#include "ui/panels/Comp_GCode.h"
#include "ui/toolkit/IconData.h"
#include "ui/toolkit/UIColours.h"
#include "ui/toolkit/WindowKinds.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace
{
constexpr int kMachineGroup = 902;
constexpr int kMachineToValue = 905;
constexpr int kMachineToZero = 906;
constexpr int kWorkGroup = 923;
constexpr int kWorkToValue = 926;
constexpr int kWorkToZero = 927;
constexpr int kOffsetGroup = 943;
constexpr int kOffsetToZero = 947;

constexpr juce::uint32 kAtMinimumColour = 0xFFFF0000;
constexpr juce::uint32 kAtMaximumColour = 0xFFDC143C;

// Axes 0 to 2 and 6 to 8 are lengths and follow the display units; 3 to 5 (A, B, C) are never
// scaled.
bool IsLinear(int axis) { return axis < 3 || axis > 5; }

// Whether the component and all its parents are visible on a window. Unlike
// juce::Component::isShowing it never asks the window system whether the
// window is minimised, which costs a round trip to the X server per row.
bool IsOnWindow(const juce::Component& c)
{
    for (const juce::Component* p = &c; p != nullptr; p = p->getParentComponent())
        if (!p->isVisible())
            return false;
    return c.getPeer() != nullptr;
}

// Modes 1 to 4 take colour roles 13 to 16 and any other mode takes 12, so mode 4 gives 16, the
// role Refresh names directly for G-code rows.
int ModeRole(int mode) { return mode >= 1 && mode <= 4 ? 12 + mode : 12; }

struct AxisIcon
{
    const char* const* data;
    const int* size;
};

AxisIcon IconOf(int axis)
{
    using namespace IconData;
    static const AxisIcon icons[9] = {
        {&Brevantic_Panel_AxisX, &Brevantic_Panel_AxisXSize}, {&Brevantic_Panel_AxisY, &Brevantic_Panel_AxisYSize},
        {&Brevantic_Panel_AxisZ, &Brevantic_Panel_AxisZSize}, {&Brevantic_Panel_AxisA, &Brevantic_Panel_AxisASize},
        {&Brevantic_Panel_AxisB, &Brevantic_Panel_AxisBSize}, {&Brevantic_Panel_AxisC, &Brevantic_Panel_AxisCSize},
        {&Brevantic_Panel_AxisU, &Brevantic_Panel_AxisUSize}, {&Brevantic_Panel_AxisV, &Brevantic_Panel_AxisVSize},
        {&Brevantic_Panel_AxisW, &Brevantic_Panel_AxisWSize}};
    // An axis out of range falls back to the X icon instead of reading past the table.
    return icons[axis >= 0 && axis < 9 ? axis : 0];
}

double ToDisplay(double v, int axis)
{
    return gSettings.units == 1 && IsLinear(axis) ? v / Position9::kInchToMM : v;
}

// The command item when the table exists and has one.
const CommandItem* ItemOf(int id)
{
    Command* c = gCommand;
    return c != nullptr ? c->GetItem(id) : nullptr;
}

void Run(int id, int axis, double value)
{
    if (Command* c = gCommand)
    {
        // The argument lives on this stack frame, so it is valid only until Execute returns.
        // Without a command table the call does nothing.
        CommandAxisArg arg;
        arg.axis = axis;
        arg.value = value;
        c->Execute(id, &arg, 0);
    }
}

} // namespace

// ---- row

Comp_PositionPanel::Comp_PositionPanel(int a, int m) : axis(a), mode(m)
{
    // Starting unset keeps a row from showing a plausible 0 before its first successful copy.
    machine.SetUnset();
    motors.SetUnset();
    work.SetUnset();
    setName(juce::String("Position ") + juce::String(mode) + "/" + juce::String(axis));
    Comp_BasePanel::SetTextColour(GetUIColour(ModeRole(mode)));
    const AxisIcon icon = IconOf(axis);
    SetButtonImage(38, *icon.data, *icon.size, 0.7f, GetUIColour(12));
    SetDecimals(std::max(0, gSettings.displayNumberOfDecimals));
    ShowMarker(true);
    gUIStateManager.Register(this);
}

Comp_PositionPanel::~Comp_PositionPanel()
{
    // The manager was given a raw pointer to this row, so it has to let go before the row is
    // destroyed.
    gUIStateManager.Unregister(this);
    // An editor still open must not report to a row that is gone.
    for (auto& e : editors)
        if (Comp_Panel_Editor* editor = e.getComponent())
            editor->removeChangeListener(this);
}

void Comp_PositionPanel::SetButtonColour(juce::Colour colour) { Comp_BasePanel::SetButtonColour(colour); }

void Comp_PositionPanel::SetTextColour(juce::Colour colour) { Comp_BasePanel::SetTextColour(colour); }

void Comp_PositionPanel::CopyPositions()
{
    MachineState* m = gMachineState;
    if (m == nullptr)
        return;
    {
        // One lock covers both copies, so machine and motor positions belong to the same moment.
        // It is released before the interpreter's lock is tried, so this method never holds the
        // two together. When it is busy the work position is not recomputed either.
        std::unique_lock<PiRecursiveMutex> hold(m->lock, std::try_to_lock);
        if (!hold.owns_lock())
            return;
        machine = m->machinePosition;
        motors = m->motorPosition;
    }
    if (mode == 1)
    {
        std::unique_lock<PiRecursiveMutex> hold(gInterpreter.sharedLock, std::try_to_lock);
        if (hold.owns_lock())
        {
            Position9 w;
            // Converts the copy made above, not the live state, so the state lock is not needed
            // here. If the interpreter is busy, the machine position is new while the work
            // position stays at its last value.
            gInterpreter.ToWork(machine, &w);
            work = w;
        }
    }
}

void Comp_PositionPanel::SetMarker(bool shown, double value, double minimum, double maximum)
{
    // NaN is unequal to itself, so without the second test an unset position would count as
    // changed and repaint the row at every refresh.
    const auto same = [](double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); };
    if (shown == IsMarkerShown() && same(value, GetMarkerValue()) && same(minimum, GetMarkerMin()) &&
        same(maximum, GetMarkerMax()))
        return;
    ShowMarker(shown);
    SetMarkerValue(value);
    SetMarkerMin(minimum);
    SetMarkerMax(maximum);
    repaint();
}

void Comp_PositionPanel::Refresh()
{
    Comp_BasePanel::Refresh();
    // Rows on a hidden page stop here, before any lock is tried or position copied; they catch up
    // at the first refresh after they are shown.
    if (!IsOnWindow(*this))
        return;
    // The number of decimals follows the settings as the colours do.
    const int decimals = std::max(0, gSettings.displayNumberOfDecimals);
    if (decimals != GetDecimals())
        SetDecimals(decimals);
    const int p = axis;
    if (mode >= 1 && mode <= 3)
    {
        CopyPositions();
        double shown = 0.0;
        double marker = 0.0;
        double minimum = 0.0;
        double maximum = 0.0;
        if (mode == 3)
        {
            shown = ToDisplay(motors.axis[p], p);
            // The marker and the limits stay in the unscaled units of the settings; only the shown
            // number is converted for display.
            marker = motors.axis[p];
            minimum = gSettings.motorLimitNeg[p];
            maximum = gSettings.motorLimitPos[p];
        }
        else
        {
            shown = mode == 1 ? Position9::ToInch(work, gSettings.units == 1).axis[p] : ToDisplay(machine.axis[p], p);
            // A work row shows the work position but marks the machine position, because the
            // motion limits are compared with that one.
            marker = machine.axis[p];
            minimum = gSettings.motionLimitNeg[p];
            maximum = gSettings.motionLimitPos[p];
        }
        SetValue(shown);
        SetMarker(true, marker, minimum, maximum);
        const juce::Colour role = GetUIColour(ModeRole(mode));
        if (GetTextColour() != role)
            SetTextColour(role);
        juce::Colour button = GetUIColour(12);
        // Equal limits mean that no range is set. With both at 0, an axis standing at 0 would
        // otherwise be painted as being at its minimum.
        if (minimum != maximum)
        {
            // The small margin absorbs rounding: with limits 0 and 100, a marker at
            // 99.999999999999 still counts as at the maximum. An unset (NaN) marker fails both
            // comparisons and keeps the normal colour.
            if (marker <= minimum + 1e-11)
                button = juce::Colour(kAtMinimumColour);
            else if (marker >= maximum - 1e-11)
                button = juce::Colour(kAtMaximumColour);
        }
        if (button != GetButtonColour())
        {
            SetButtonColour(button);
            repaint();   // the marker takes the button colour
        }
        return;
    }
    if (mode == 4)
    {
        const Position9 sim = gCompGCode != nullptr ? gCompGCode->GetSimPosition() : Position9();
        const double shown = ToDisplay(sim.axis[p], p);
        SetValue(shown);
        GCode_Loader* loader = gGCodeLoader;
        // The range is the extent of the loaded program instead of the machine's limits. Value,
        // minimum and maximum are all converted to display units here, so they can be compared
        // with each other. Without a loaded program the marker is hidden.
        if (loader != nullptr && loader->IsLoaded())
            SetMarker(true, shown, ToDisplay(loader->GetFeedExtentsMin().axis[p], p),
                      ToDisplay(loader->GetFeedExtentsMax().axis[p], p));
        else
            SetMarker(false, 0.0, 0.0, 0.0);
        if (GetTextColour() != GetUIColour(16))
            SetTextColour(GetUIColour(16));
        return;
    }
    SetValue(0.0);
    SetMarker(false, 0.0, 0.0, 0.0);
    if (GetTextColour() != GetUIColour(12))
        SetTextColour(GetUIColour(12));
}

int Comp_PositionPanel::GetValueCommand() const
{
    return mode == 1 ? kWorkToValue : mode == 2 ? kMachineToValue : 0;
}

void Comp_PositionPanel::OpenEditor(int commandId)
{
    const double v = GetValue();
    // The editor opens with the value the row displays, in display units and with the row's
    // decimals. A position that is not finite gives an empty field.
    const juce::String text = std::isfinite(v) ? juce::String(v, std::max(0, GetDecimals())) : juce::String();
    auto editor = std::make_unique<Comp_Panel_Editor>(row, commandId, text);
    editor->addChangeListener(this);
    // Safe pointers turn null when their editor is deleted; dropping those here keeps the list
    // from growing with each opening.
    editors.erase(std::remove_if(editors.begin(), editors.end(),
                                 [](const auto& e) { return e.getComponent() == nullptr; }),
                  editors.end());
    // The pointer is taken before the editor is moved into the call-out box, which owns it from
    // then on. The row only watches it, so that the destructor can detach from an editor still
    // open.
    editors.emplace_back(editor.get());
    kPanelEditorWindow.Mark(juce::CallOutBox::launchAsynchronously(std::move(editor), getScreenBounds(), nullptr));
}

int Comp_PositionPanel::GetOpenEditorCount() const
{
    int n = 0;
    for (const auto& e : editors)
        n += e.getComponent() != nullptr ? 1 : 0;
    return n;
}

void Comp_PositionPanel::mouseDoubleClick(const juce::MouseEvent&)
{
    const int id = GetValueCommand();
    if (id == 0)
        return;
    // Only this path checks that the command is enabled; a menu entry carries its own enabled
    // state, and OpenEditor itself does not test it.
    const CommandItem* item = ItemOf(id);
    if (item != nullptr && item->enabled.load())
        OpenEditor(id);
}

juce::PopupMenu Comp_PositionPanel::BuildMenu() const
{
    juce::PopupMenu menu;
    const auto add = [&menu](int group, int id) {
        const CommandItem* g = ItemOf(group);
        const CommandItem* item = ItemOf(id);
        // An entry is left out when its group or its command is not in the table, so the menu can
        // come out shorter or empty.
        if (g == nullptr || item == nullptr)
            return;
        juce::PopupMenu::Item entry(g->name + "/" + item->name);
        // The command number doubles as the menu result, which is how MenuResult knows what was
        // chosen.
        entry.itemID = id;
        entry.isEnabled = item->enabled.load();
        entry.isTicked = item->ticked.load();
        entry.shortcutKeyDescription = item->shortcutText;
        menu.addItem(std::move(entry));
    };
    if (mode == 1)
    {
        add(kWorkGroup, kWorkToZero);
        add(kWorkGroup, kWorkToValue);
        menu.addSeparator();
        add(kOffsetGroup, kOffsetToZero);
    }
    else if (mode == 2)
    {
        add(kMachineGroup, kMachineToZero);
        add(kMachineGroup, kMachineToValue);
    }
    return menu;
}

void Comp_PositionPanel::MenuResult(int result)
{
    // A "to value" command needs a number first, so it runs later from changeListenerCallback; the
    // zero commands run at once.
    if (result == kMachineToValue || result == kWorkToValue)
        OpenEditor(result);
    else if (result == kMachineToZero || result == kWorkToZero || result == kOffsetToZero)
        Run(result, axis, 0.0);
}

void Comp_PositionPanel::mouseDown(const juce::MouseEvent& e)
{
    if (!e.mods.isRightButtonDown())
        return;
    // The menu is asynchronous and the row may be deleted while it is open; the callback then
    // receives null for the row, hence the test inside.
    BuildMenu().showMenuAsync(juce::PopupMenu::Options().withTargetComponent(this).withMousePosition(),
                              juce::ModalCallbackFunction::forComponent(
                                  +[](int result, Comp_PositionPanel* self) {
                                      if (self != nullptr)
                                          self->MenuResult(result);
                                  },
                                  this));
}

void Comp_PositionPanel::buttonClicked(juce::Button*)
{
    // The button zeroes the axis only if the setting for that mode is 1; rows of the other modes
    // ignore it.
    if (mode == 2 && gSettings.displayMachinePosBtnMode == 1)
        Run(kMachineToZero, axis, 0.0);
    else if (mode == 1 && gSettings.displayWorkPosBtnMode == 1)
        Run(kWorkToZero, axis, 0.0);
}

void Comp_PositionPanel::changeListenerCallback(juce::ChangeBroadcaster* source)
{
    auto* editor = dynamic_cast<Comp_Panel_Editor*>(source);
    if (editor == nullptr)
        return;
    double v = 0.0;
    if (editor->ReadValue(v))
    {
        // The text was typed in display units, so a length in inches is scaled back before the
        // command gets it. This is the reverse of ToDisplay.
        if (gSettings.units == 1 && IsLinear(axis))
            v *= Position9::kInchToMM;
        // Cuts to four decimals toward zero, after the unit conversion: 12.34567 becomes 12.3456
        // and -12.34567 becomes -12.3456. Magnitudes of 200000 and above pass unchanged.
        if (std::fabs(v) < 200000.0)
            v = std::trunc(v * 10000.0) / 10000.0;
        const int id = editor->GetCommandId();
        if (id == kMachineToValue || id == kWorkToValue)
            Run(id, axis, v);
    }
    // The editor closes even when its text could not be read; in that case no command has run.
    editor->Close();
}

// ---- page

Comp_PositionPanels::Comp_PositionPanels(int m) : mode(m)
{
    for (int a = 0; a < 9; ++a)
    {
        // All nine rows exist for the life of the page, indexed by axis and not by screen
        // position. A new axis order therefore only moves and hides them in resized.
        rows[static_cast<size_t>(a)] = std::make_unique<Comp_PositionPanel>(a, mode);
        addAndMakeVisible(*rows[static_cast<size_t>(a)]);
    }
}

Comp_PositionPanels::~Comp_PositionPanels() = default;

void Comp_PositionPanels::resized()
{
    juce::Rectangle<int> area = getLocalBounds();
    area.removeFromLeft(std::min(2, area.getWidth()));
    // Two pixels are kept free on the left and 18 on the right: a page 200 wide gives rows of 180.
    // Narrower pages end at width 0, not below.
    area.setWidth(area.getWidth() <= 18 ? 0 : area.getWidth() - 18);
    // Every row is first marked as not placed, so an axis dropped from the order does not keep its
    // old row number and is hidden at the end.
    for (auto& r : rows)
        r->SetRow(-1);
    const int count = std::clamp(gSettings.displayNumberOfPosRows, 0, 9);
    for (int i = 0; i < count; ++i)
    {
        // With a count of 3 and the order 0, 9, 2, X gets row 0, a gap of 44 pixels follows and Z
        // gets row 2. An axis listed twice ends up at its later place, and the earlier space stays
        // blank.
        const int a = gSettings.displayAxisOrder[i];
        if (a < 0 || a > 8)
        {
            area.removeFromTop(std::min(44, area.getHeight()));   // a gap
            continue;
        }
        Comp_PositionPanel& r = *rows[static_cast<size_t>(a)];
        r.SetRow(i);
        r.setBounds(area.removeFromTop(std::min(r.GetHeight(), area.getHeight())));
    }
    for (auto& r : rows)
        r->setVisible(r->GetRow() >= 0);
}

// ---- tab

Comp_PositionTab::Comp_PositionTab() : juce::TabbedComponent(juce::TabbedButtonBar::TabsAtTop)
{
    Comp_PositionPanels* pages[4] = {&workPage, &machinePage, &motorsPage, &gcodePage};
    static const char* const names[4] = {"Work", "Machine", "Motors", "GCode"};
    lastRole0 = GetUIColour(0);
    for (size_t i = 0; i < 4; ++i)
    {
        viewports[i] = std::make_unique<Comp_TabViewport>(pages[i], -1);
        // The last argument keeps the tab component from deleting the viewport, which the array
        // owns.
        addTab(juce::translate(names[i]), GetUIColour(3), viewports[i].get(), false);
    }
    setColour(juce::TabbedComponent::backgroundColourId, GetUIColour(3));
    setColour(juce::TabbedComponent::outlineColourId, GetUIColour(10));
    setOutline(0);
    setIndent(0);
    setTabBarDepth(26);
    // The stored index is clamped because it comes from the settings; this has to follow the loop,
    // when all four tabs exist.
    setCurrentTabIndex(std::clamp(gSettings.displayTabPos, 0, 3), true);
}

Comp_PositionTab::~Comp_PositionTab()
{
    // Takes the tabs down while the viewports they refer to still exist, since members are
    // destroyed after this body and before the base class.
    clearTabs();
}

juce::Component* Comp_PositionTab::GetPage(int index)
{
    switch (index)
    {
    case 0: return &workPage;
    case 1: return &machinePage;
    case 2: return &motorsPage;
    case 3: return &gcodePage;
    default: return nullptr;
    }
}

void Comp_PositionTab::paint(juce::Graphics& g) { PaintPanelTabs(*this, lastRole0, g); }

void Comp_PositionTab::resized()
{
    juce::TabbedComponent::resized();
    const int top = std::min(getTabBarDepth() + 2, getHeight());
    // The page height follows the number of rows and not the height of the tab: 5 rows give 5 * 44
    // + 5 = 225 pixels. A setting of 0 still gets the height of one row.
    const int rows = std::clamp(gSettings.displayNumberOfPosRows, 1, 9);
    for (int i = 0; i < 4; ++i)
        GetPage(i)->setBounds(0, top, getWidth(), rows * 44 + 5);
}

void Comp_PositionTab::currentTabChanged(int newIndex, const juce::String&)
{
    // The first tab added becomes current by itself, which would overwrite the stored tab with 0
    // before the constructor reads it. Changes are therefore ignored until more than two tabs
    // exist, as is the negative index that comes when the tabs are cleared.
    if (newIndex >= 0 && getNumTabs() > 2)
        gSettings.displayTabPos = newIndex;
}
