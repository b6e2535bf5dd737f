/*
 * Builds the simple widgets a form is made of: separators, captions, text fields, a drop-down,
 * toggle rows, a colour row, a push button, message bubbles and byte-wise address fields. Rows
 * with a caption attach it to their left side in the constructor. Values set by the program are
 * applied silently, while the operator's edits arrive in a JUCE callback and are passed on through
 * the listener pointer, which may be null. The address rows also remember the last whole address,
 * which fills in for an emptied field and decides whether an edit counts as a change.
 */
#include "ui/toolkit/MyWidgets.h"

#include "ui/toolkit/UIColours.h"
#include "ui/toolkit/WindowKinds.h"

#include <atomic>

// --- Separators ---------------------------------------------------------------

MySeparatorH::MySeparatorH()
{
    height = 6;
}

void MySeparatorH::paint(juce::Graphics& g)
{
    // Both lines run from x = 1 to width - 1, so a separator 100 pixels wide draws from 1 to 99.
    // The two colours on neighbouring pixel rows give the engraved look.
    const float right = static_cast<float>(getWidth() - 1);
    g.setColour(GetUIColour(11));
    g.drawHorizontalLine(1, 1.0f, right);
    g.setColour(GetUIColour(10));
    g.drawHorizontalLine(0, 1.0f, right);
}

MySeparatorV::MySeparatorV()
{
    width = 8;
}

void MySeparatorV::paint(juce::Graphics& g)
{
    const float bottom = static_cast<float>(getHeight() - 1);
    g.setColour(GetUIColour(11));
    g.drawVerticalLine(1, 1.0f, bottom);
    g.setColour(GetUIColour(10));
    g.drawVerticalLine(0, 1.0f, bottom);
}

// --- Label and text box -------------------------------------------------------

MyLabel::MyLabel()
{
    label.attachToComponent(this, true);
    setFont(juce::Font(14.0f, juce::Font::bold));
    setJustificationType(juce::Justification::centredLeft);
    setColour(juce::Label::textColourId, GetUIColour(12).withAlpha(0.9f));
}

void MyLabel::SetText(const juce::String& text)
{
    setText(text, juce::dontSendNotification);
}

MyTextBox::MyTextBox()
{
    height = 44;
    label.attachToComponent(this, true);
    setFont(juce::Font(15.0f, juce::Font::plain));
    // Alpha 0 makes the background fully transparent, so the text appears to stand directly on the
    // form.
    setColour(juce::TextEditor::backgroundColourId, juce::Colour(0x00FFFFFFu));
    setColour(juce::TextEditor::textColourId, GetUIColour(12).withAlpha(1.0f));
    // Word wrap is on because the scrollbars are hidden below: without it a long line would run
    // out of view.
    setMultiLine(true, true);
    setReturnKeyStartsNewLine(true);
    setScrollbarsShown(false);
    setReadOnly(true);
}

void MyTextBox::SetText(const juce::String& text)
{
    setText(text, false);
}

// --- Text fields ----------------------------------------------------------------

MyTextEditor::MyTextEditor()
{
    label.attachToComponent(this, true);
    setColour(juce::TextEditor::backgroundColourId, juce::Colours::whitesmoke);
    setMultiLine(false);
    // The editor listens to itself, which is how its own edits reach textEditorTextChanged.
    addListener(this);
}

void MyTextEditor::SetText(const juce::String& text)
{
    setText(text, false);
}

// Called while typing goes on, not on leaving the field, so the listener must cope with half-typed
// text.
void MyTextEditor::textEditorTextChanged(juce::TextEditor&)
{
    if (listener != nullptr)
        listener->TextChanged(this, getText());
}

MyTextMulti::MyTextMulti()
{
    height = 88;
    label.attachToComponent(this, true);
    setColour(juce::TextEditor::backgroundColourId, juce::Colours::whitesmoke);
    addListener(this);
    // No word wrap here, unlike MyTextBox: a line on screen is a line of the text, and long ones
    // are reached by scrolling.
    setMultiLine(true, false);
    setReturnKeyStartsNewLine(true);
    setScrollbarsShown(true);
}

void MyTextMulti::SetText(const juce::String& text)
{
    setText(text, false);
}

void MyTextMulti::textEditorTextChanged(juce::TextEditor&)
{
    if (listener != nullptr)
        listener->TextChanged(this, getText());
}

// --- Drop-down --------------------------------------------------------------------

MyComboBox::MyComboBox()
{
    // The qualifier is needed because juce::ComboBox has a member called label too, and the bare
    // name would be ambiguous.
    MyBaseComp::label.attachToComponent(this, true);
    setColour(juce::ComboBox::backgroundColourId, juce::Colours::whitesmoke);
    addListener(this);
}

void MyComboBox::SetSelectedId(int id)
{
    setSelectedId(id, juce::dontSendNotification);
}

int MyComboBox::GetSelectedId() const
{
    return getSelectedId();
}

void MyComboBox::comboBoxChanged(juce::ComboBox*)
{
    if (listener != nullptr)
        listener->IntValueChanged(this, getSelectedId());
}

// --- Toggle-button row --------------------------------------------------------------

namespace
{
// The pop-up of a colour picker.
const WindowKind kColourPicker("colour picker");
} // namespace

namespace
{
// Radio groups are resolved among the buttons of one parent, so any id that is
// not 0 would do; every row still gets a number of its own.
int NextRadioGroupId()
{
    // The increment comes before the value is used, so the first id is 0x4001. A signed atomic
    // wraps to negative numbers in a defined way, which is what lets the test below notice it.
    static std::atomic<int> next{0x4000};
    int id = ++next;
    if (id <= 0) // wrapped after two thousand million rows: start again
    {
        next = 0x4000;
        id = ++next;
    }
    return id;
}
} // namespace

MyRadioButton::MyRadioButton() : radioGroupId(NextRadioGroupId())
{
    label.attachToComponent(this, true);
}

MyRadioButton::~MyRadioButton()
{
    buttons.clear(true); // last added first
}

// Adds a button at the right end of the row and then regroups the whole row. The exclusive flag of
// the latest call therefore decides for all buttons, including those added earlier.
void MyRadioButton::AddButton(const juce::String& text, bool initialState, bool exclusive, int buttonWidth)
{
    auto* b = new juce::ToggleButton(text);
    b->setColour(juce::ToggleButton::textColourId, GetUIColour(12).withAlpha(1.0f));
    // Placed before the button joins the array, so the number of earlier buttons gives its
    // position: with a buttonWidth of 60 the third button starts at x = 120.
    b->setBounds(buttons.size() * buttonWidth, 0, width > 0 ? width : buttonWidth, 22);
    b->setToggleState(initialState, juce::dontSendNotification);
    b->addListener(this);
    addAndMakeVisible(b);
    buttons.add(b);

    // A lone button stays in group 0, that is, in no group: JUCE does not let a click switch off a
    // button in a radio group, so a single one could never be turned off again. From the second
    // button on, the first is moved into the group as well.
    const int group = (exclusive && buttons.size() > 1) ? radioGroupId : 0;
    for (auto* each : buttons)
        each->setRadioGroupId(group, juce::dontSendNotification);
}

void MyRadioButton::SetToggleState(int index, bool state)
{
    // An index outside the row yields a null pointer and the call does nothing; GetToggleState
    // answers false in that case.
    if (auto* b = buttons[index])
        b->setToggleState(state, juce::dontSendNotification);
}

bool MyRadioButton::GetToggleState(int index) const
{
    const auto* b = buttons[index];
    return b != nullptr && b->getToggleState();
}

void MyRadioButton::buttonClicked(juce::Button* button)
{
    // The cast relies on this row listening to nothing but the toggle buttons made in AddButton.
    // The index is the order in which they were added.
    const int index = buttons.indexOf(static_cast<juce::ToggleButton*>(button));
    const bool state = button->getToggleState();
    if (listener != nullptr)
        listener->ToggleChanged(this, index, state, buttons.size());
}

// --- Colour picker ----------------------------------------------------------------------

namespace
{
// Makes a five-pointed star around the origin. Its coordinates set only the proportions, since the
// button scales the image to its own size.
std::unique_ptr<juce::Drawable> MakeStar(juce::Colour fill)
{
    juce::Path star;
    star.addStar({0.0f, 0.0f}, 5, 20.0f, 50.0f, 0.2f);
    auto d = std::make_unique<juce::DrawablePath>();
    d->setPath(star);
    d->setFill(fill);
    d->setStrokeFill(juce::Colours::black);
    d->setStrokeType(juce::PathStrokeType(5.0f));
    return d;
}
} // namespace

MyColorPicker::MyColorPicker() : pickerButton({}, juce::DrawableButton::ImageOnButtonBackground)
{
    label.attachToComponent(this, true);

    // The swatch is a text editor used as a colour patch. Its background colour is also where the
    // row keeps the current colour, and buttonClicked reads it back from there.
    swatch.setReadOnly(true);
    swatch.setMultiLine(false, false);
    swatch.setScrollbarsShown(false);
    swatch.setCaretVisible(false);
    swatch.setBounds(0, 0, 150, 22);
    addAndMakeVisible(swatch);

    auto normal = MakeStar(juce::Colours::lightgrey);
    auto over = MakeStar(juce::Colours::darkgrey);
    // The button keeps copies of the drawables, so the two local stars may be destroyed at the end
    // of the constructor.
    pickerButton.setImages(normal.get(), over.get());
    pickerButton.setButtonText({});
    pickerButton.addListener(this);
    pickerButton.setBounds(160, 0, 30, 22);
    addAndMakeVisible(pickerButton);
}

MyColorPicker::~MyColorPicker()
{
    // A selector may outlive the row in its call-out box: it must not deliver
    // a change message to the destroyed row.
    for (auto& s : selectors)
        if (auto* sel = s.getComponent())
            sel->removeChangeListener(this);
}

void MyColorPicker::SetColour(uint32_t argb)
{
    SetColour(juce::Colour(argb));
}

void MyColorPicker::SetColour(juce::Colour colour)
{
    swatch.setColour(juce::TextEditor::backgroundColourId, colour);
    swatch.repaint();
}

void MyColorPicker::resized()
{
    // In a row 190 pixels wide the swatch covers 0 to 155 and the button 160 to 190, leaving a gap
    // of 5. The swatch must be placed first, because removeFromRight shrinks the area it is called
    // on.
    auto area = getLocalBounds();
    swatch.setBounds(area.withTrimmedRight(35));
    pickerButton.setBounds(area.removeFromRight(30));
}

// Opens a colour selector in a call-out box. The box owns the selector; the row keeps only a weak
// reference, so that the destructor can unregister from those still open.
void MyColorPicker::buttonClicked(juce::Button*)
{
    auto selector = std::make_unique<juce::ColourSelector>(
        juce::ColourSelector::showAlphaChannel | juce::ColourSelector::showColourAtTop |
            juce::ColourSelector::showSliders | juce::ColourSelector::showColourspace,
        4, 7);
    // The selector starts from the colour shown, set without notification and before the row
    // listens, so that opening it reports no change.
    selector->setCurrentColour(swatch.findColour(juce::TextEditor::backgroundColourId), juce::dontSendNotification);
    selector->setColour(juce::ColourSelector::backgroundColourId, juce::Colour(0x00000000u));
    selector->setSize(250, 300);
    selector->addChangeListener(this);

    // Forget selectors whose boxes have closed.
    for (int i = selectors.size(); --i >= 0;)
        if (selectors.getReference(i).getComponent() == nullptr)
            selectors.remove(i);
    // Must come before the launch below, which moves the selector away and leaves this pointer
    // null.
    selectors.add(selector.get());

    // Without a parent component the box goes on the desktop, hence the button's bounds in screen
    // coordinates.
    kColourPicker.Mark(juce::CallOutBox::launchAsynchronously(std::move(selector), pickerButton.getScreenBounds(), nullptr));
}

void MyColorPicker::changeListenerCallback(juce::ChangeBroadcaster* source)
{
    auto* sel = dynamic_cast<juce::ColourSelector*>(source);
    if (sel == nullptr)
        return;
    const juce::Colour colour = sel->getCurrentColour();
    SetColour(colour);
    // The ARGB bits travel as a signed int, so opaque colours are negative: 0xFFFF0000 arrives as
    // -65536. The receiver casts back to unsigned to get the colour.
    if (listener != nullptr)
        listener->IntValueChanged(this, static_cast<int>(colour.getARGB()));
}

// --- Push button --------------------------------------------------------------------------

MyButton::MyButton()
{
    height = 25; // the button's own height
    label.attachToComponent(this, true);
    button.setButtonText({});
    button.addListener(this);
    button.setBounds(0, 0, 80, 25);
    addAndMakeVisible(button);
}

void MyButton::SetText(const juce::String& text)
{
    button.setButtonText(text);
}

void MyButton::buttonClicked(juce::Button*)
{
    if (listener != nullptr)
        listener->Clicked(this);
}

// --- Text bubble -------------------------------------------------------------------------

MyTextBubble::MyTextBubble(juce::Component* source)
    : colourSource(source != nullptr ? source : this), font(15.0f, juce::Font::bold)
{
}

void MyTextBubble::getContentSize(int& w, int& h)
{
    w = font.getStringWidth(text) + 18;
    // With the 15-point font this gives a height of 24.
    h = static_cast<int>(font.getHeight() * 1.6f);
}

void MyTextBubble::paintContent(juce::Graphics& g, int w, int h)
{
    g.setFont(font);
    // Looked up at each paint, through the parents of the source too, so the bubble follows a
    // colour change. The source must therefore outlive the bubble.
    g.setColour(colourSource->findColour(juce::TooltipWindow::textColourId, true));
    g.drawFittedText(text, juce::Rectangle<int>(w, h), juce::Justification::centred, 1);
}

// --- Field message ------------------------------------------------------------------------

MyFieldMessage::MyFieldMessage()
{
    setAlwaysOnTop(true);
    setAllowedPlacement(juce::BubbleComponent::above | juce::BubbleComponent::below);
    // Clicks go through the message to whatever lies beneath it.
    setInterceptsMouseClicks(false, false);
}

MyFieldMessage::~MyFieldMessage()
{
    stopTimer();
}

// Shows the message at the field for ms milliseconds. It becomes a child of the top-level
// component, so that the panel around the field does not clip it. A field without a parent is its
// own top level and gets no message.
void MyFieldMessage::Show(juce::Component& field, const juce::String& message, int ms)
{
    juce::Component* top = field.getTopLevelComponent();
    if (top == nullptr || top == &field)
        return;
    // The text must be set before setPosition, which sizes the bubble from its content, and the
    // parent must be known by then too, because the placement is worked out within it. The message
    // stays hidden until it is in place.
    SetText(message);
    if (getParentComponent() != top)
        top->addChildComponent(*this);
    setPosition(&field, 2, 6);
    setVisible(true);
    // False leaves the keyboard focus in the field, so the operator can go on typing.
    toFront(false);
    repaint();
    // Starting a running timer again restarts its countdown, so a new message gets its full time.
    startTimer(ms);
}

// Also detaches the message from the window, so the next Show can attach it to another one.
// Calling it when nothing is shown does no harm.
void MyFieldMessage::Hide()
{
    stopTimer();
    setVisible(false);
    if (juce::Component* parent = getParentComponent())
        parent->removeChildComponent(this);
}

void MyFieldMessage::timerCallback()
{
    Hide();
}

// --- Address fields -----------------------------------------------------------------------

namespace
{
// Leading decimal digits, held to 0..255 (no digits give 0).
int ReadDecimalByte(const juce::String& text)
{
    int v = 0;
    for (auto p = text.getCharPointer(); !p.isEmpty(); ++p)
    {
        const juce::juce_wchar c = *p;
        if (c < '0' || c > '9')
            break;
        // The cap keeps a long run of digits from overflowing the int, and lies above 255 so that
        // the final limit still applies: "300" gives 255, "12a" gives 12.
        v = juce::jmin(v * 10 + static_cast<int>(c - '0'), 1000);
    }
    return juce::jmin(v, 255);
}

// Every hexadecimal digit of the text, others skipped, held to 0..255.
int ReadHexByte(const juce::String& text)
{
    int v = 0;
    for (auto p = text.getCharPointer(); !p.isEmpty(); ++p)
    {
        const int d = juce::CharacterFunctions::getHexDigitValue(*p);
        // Works like the decimal cap: "1F" gives 31, while "1FF" reaches 511 and is held to 255.
        if (d >= 0)
            v = juce::jmin(v * 16 + d, 4096);
    }
    return juce::jmin(v, 255);
}

// Upper case without a leading zero: 5 becomes "5" and 10 becomes "A".
juce::String HexByteText(int v)
{
    return juce::String::toHexString(v).toUpperCase();
}
} // namespace

MyIPComponent::MyIPComponent()
{
    label.attachToComponent(this, true);
}

// Field i shows byte i, the lowest byte first: 0x0100A8C0 is shown as 192, 168, 0, 1. The fields
// are also placed, filtered and made visible here, so the row stays bare until the first call.
void MyIPComponent::SetAddress(int address)
{
    const auto a = static_cast<uint32_t>(address);
    for (int i = 0; i < 4; ++i)
    {
        MyTextEditor& f = fields[i];
        f.SetLabelText({});
        f.SetText(juce::String(static_cast<int>((a >> (8 * i)) & 0xFFu)));
        f.setBounds(50 * i, 0, 45, 22);
        f.setInputRestrictions(3, "0123456789");
        f.removeListener(this); // at most once
        f.addListener(this);
        addAndMakeVisible(f);
    }
    lastAddress = GetAddress();
}

// Reverses SetAddress by putting the byte of field i back at bit 8 * i.
int MyIPComponent::GetAddress() const
{
    uint32_t a = 0;
    for (int i = 0; i < 4; ++i)
    {
        // An emptied field keeps its byte until something is typed into it.
        const juce::String t = fields[i].getText();
        const uint32_t byte = t.isEmpty() ? (static_cast<uint32_t>(lastAddress) >> (8 * i)) & 0xFFu
                                          : static_cast<uint32_t>(ReadDecimalByte(t));
        a |= byte << (8 * i);
    }
    return static_cast<int>(a);
}

void MyIPComponent::textEditorFocusLost(juce::TextEditor& editor)
{
    // An emptied field is refused: it shows its byte again.
    for (int i = 0; i < 4; ++i)
        if (&editor == &fields[i] && editor.getText().isEmpty())
            editor.setText(juce::String((static_cast<uint32_t>(lastAddress) >> (8 * i)) & 0xFFu), false);
}

// Return counts as leaving the field. Nothing is reported, because the address did not change
// while the field was empty.
void MyIPComponent::textEditorReturnKeyPressed(juce::TextEditor& editor)
{
    textEditorFocusLost(editor);
}

// Rewrites the field to the number it stands for ("007" becomes "7", "300" becomes "255") and
// reports the address if it changed. Each keystroke counts: clearing 192 and typing 10 reports the
// address with 1 and then with 10.
void MyIPComponent::textEditorTextChanged(juce::TextEditor& editor)
{
    if (editor.getText().isEmpty())
        return; // being retyped: the address stays
    const juce::String shown(ReadDecimalByte(editor.getText()));
    // Rewritten only when it differs, which leaves the caret alone during normal typing, and
    // without notification, so this callback does not run again.
    if (editor.getText() != shown)
        editor.setText(shown, false);
    // A refused key (a fourth digit, a letter) leaves the address as it was.
    const int address = GetAddress();
    if (address == lastAddress)
        return;
    // Stored before the listener is called, so that a listener which sets or reads the address
    // meets the new state.
    lastAddress = address;
    if (listener != nullptr)
        listener->IntValueChanged(this, address);
}

MyMACComponent::MyMACComponent()
{
    label.attachToComponent(this, true);
}

// Lowest byte first, as in the IP row: 0x060504030201 fills the fields with 1 to 6.
void MyMACComponent::SetAddress(uint64_t address)
{
    for (int i = 0; i < 6; ++i)
    {
        MyTextEditor& f = fields[i];
        f.SetLabelText({});
        f.SetText(HexByteText(static_cast<int>((address >> (8 * i)) & 0xFFu)));
        f.setBounds(40 * i, 0, 35, 22);
        f.setInputRestrictions(2, "0123456789aAbBcCdDeEfF");
        f.removeListener(this);
        f.addListener(this);
        addAndMakeVisible(f);
    }
    // Read back from the fields rather than copied, which drops bits 48 to 63. Otherwise the
    // comparison in textEditorTextChanged would see a change that nobody typed.
    lastAddress = GetAddress();
}

uint64_t MyMACComponent::GetAddress() const
{
    uint64_t a = 0;
    for (int i = 0; i < 6; ++i)
    {
        // An emptied field keeps its byte until something is typed into it.
        const juce::String t = fields[i].getText();
        // The byte is held in 64 bits because the last field is shifted left by 40, beyond the
        // width of an int.
        const uint64_t byte = t.isEmpty() ? (lastAddress >> (8 * i)) & 0xFFu : static_cast<uint64_t>(ReadHexByte(t));
        a |= byte << (8 * i);
    }
    return a;
}

void MyMACComponent::textEditorFocusLost(juce::TextEditor& editor)
{
    // An emptied field is refused: it shows its byte again.
    for (int i = 0; i < 6; ++i)
        if (&editor == &fields[i] && editor.getText().isEmpty())
            editor.setText(HexByteText(static_cast<int>((lastAddress >> (8 * i)) & 0xFFu)), false);
}

void MyMACComponent::textEditorReturnKeyPressed(juce::TextEditor& editor)
{
    textEditorFocusLost(editor);
}

void MyMACComponent::textEditorTextChanged(juce::TextEditor& editor)
{
    if (editor.getText().isEmpty())
        return; // being retyped: the address stays
    // Typed text takes the form of HexByteText at once: "a" turns into "A" and "0A" into "A", so a
    // leading zero does not stay.
    const juce::String shown = HexByteText(ReadHexByte(editor.getText()));
    if (editor.getText() != shown)
        editor.setText(shown, false);
    const uint64_t address = GetAddress();
    if (address == lastAddress)
        return;
    lastAddress = address;
    if (listener != nullptr)
        listener->UInt64ValueChanged(this, address);
}
