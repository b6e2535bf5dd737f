/*
 * Holds the number and text leaves and the label helpers they share. A number comes from a setter
 * or, at a refresh, from the polled source; it is compared with the stored one, and ShowValue
 * formats it into the label. A text is split into words, from which GetHeight estimates the
 * wrapped lines, and a change of its width makes the ancestors lay out again. Both leaves follow
 * colour role 12 until SetTextColour is given another colour.
 */
#include "ui/panels/Comp_ValueBase.h"

#include "settings/SettingsStruct.h"
#include "settings/Translations.h"
#include "ui/toolkit/UIColours.h"

#include <cmath>
#include <cstdio>

bool PanelIsOnWindow(const juce::Component& c)
{
    for (const juce::Component* p = &c; p != nullptr; p = p->getParentComponent())
        if (!p->isVisible())
            return false;
    // The visibility flags can all be set in a tree that was never put on the desktop; only the
    // peer shows that there is a window.
    return c.getPeer() != nullptr;
}

void ApplyLeafLabelColour(juce::Label& label, juce::Colour colour)
{
    const juce::Colour clear = juce::Colours::transparentBlack;
    label.setColour(juce::Label::backgroundColourId, clear);
    label.setColour(juce::Label::backgroundWhenEditingColourId, clear);
    label.setColour(juce::Label::outlineColourId, clear);
    label.setColour(juce::Label::outlineWhenEditingColourId, clear);
    label.setColour(juce::Label::textColourId, colour);
    label.setColour(juce::Label::textWhenEditingColourId, colour);
}

void PaintLeafBottomLines(juce::Graphics& g, int width, int height)
{
    const float w = static_cast<float>(width);
    g.setColour(GetUIColour(11));
    g.drawHorizontalLine(height - 1, 0.0f, w);
    g.setColour(GetUIColour(10));
    g.drawHorizontalLine(height - 2, 0.0f, w);
}

namespace
{
void SetUpLabel(juce::Label& label, juce::Component& owner, const juce::Font& font, juce::Justification j)
{
    label.setFont(font);
    label.setJustificationType(j);
    label.setEditable(false, false, false);
    // The labels cover the leaf and receive its clicks, so the owner listens to them to get the
    // events in its own mouse handlers.
    label.addMouseListener(&owner, false);
    owner.addAndMakeVisible(label);
}
} // namespace

// ---- value leaf

Comp_BaseValue::Comp_BaseValue() : textColour(GetUIColour(12)), decimals(gSettings.displayNumberOfDecimals)
{
    largeFont.setHeight(28.0f);
    nameLabel.setText("Name:", juce::dontSendNotification);
    SetUpLabel(valueLabel, *this, largeFont, juce::Justification::bottomRight);
    SetUpLabel(nameLabel, *this, smallFont, juce::Justification::centredLeft);
    ApplyLeafLabelColour(nameLabel, textColour);
    ApplyLeafLabelColour(valueLabel, textColour);
    // Needed once here: the setters return early for the value already held, so setting 0 on a new
    // leaf would otherwise leave the label blank.
    ShowValue();
}

Comp_BaseValue::~Comp_BaseValue()
{
    nameLabel.removeMouseListener(this);
    valueLabel.removeMouseListener(this);
}

juce::String Comp_BaseValue::FormatValue(double v, int decimals)
{
    // Tested first, so that an unset flag shows "---" and not "False".
    if (!std::isfinite(v))
        return "---";
    if (decimals < 0)
        return Translate(v > 0.0 ? "True" : "False");
    if (decimals == 0)
    {
        // Rounded as a double (halves to even), so that values beyond the
        // range of an int keep their digits; no "-0".
        const double r = std::nearbyint(v);
        // The largest double has 309 digits; with sign and terminator that is 311 characters, so
        // the buffer holds any finite value.
        char text[400];
        // -0.3 rounds to -0.0, which equals 0.0 and is printed as "0"; 2.5 gives "2" and 3.5 gives
        // "4".
        std::snprintf(text, sizeof text, "%.0f", r == 0.0 ? 0.0 : r);
        return text;
    }
    return juce::String(v, decimals);
}

void Comp_BaseValue::ShowValue()
{
    // Leaves the operator's typing alone; the value is already stored and appears at the next
    // ShowValue after the edit.
    if (valueLabel.isBeingEdited())
        return;
    valueLabel.setText(FormatValue(value, decimals), juce::dontSendNotification);
}

void Comp_BaseValue::SetValue(double v)
{
    if (v == value)
        return;
    value = v;
    ShowValue();
}

void Comp_BaseValue::SetDecimals(int n)
{
    if (n == decimals)
        return;
    decimals = n;
    ShowValue();
}

void Comp_BaseValue::SetValueAndDecimals(double v, int n)
{
    // Both are stored before the one ShowValue, so the new number never appears with the old
    // decimals.
    if (v == value && n == decimals)
        return;
    value = v;
    decimals = n;
    ShowValue();
}

// The double must outlive the leaf or be replaced by null first, because each Refresh reads
// through the pointer.
void Comp_BaseValue::SetSource(const double* s) { source = s; }

// The stored value stays as it was, so SetValue with that same number returns early and leaves
// this text standing.
void Comp_BaseValue::SetValueText(const juce::String& t) { valueLabel.setText(t, juce::dontSendNotification); }

void Comp_BaseValue::SetName(const juce::String& name) { nameLabel.setText(name, juce::dontSendNotification); }

void Comp_BaseValue::SetTextColour(juce::Colour colour)
{
    // One-way: nothing sets followsTheme back to true. Refresh passes role 12 itself and so keeps
    // the leaf following.
    if (colour != GetUIColour(12))
        followsTheme = false;
    textColour = colour;
    ApplyLeafLabelColour(nameLabel, colour);
    ApplyLeafLabelColour(valueLabel, colour);
}

void Comp_BaseValue::Refresh()
{
    const juce::Colour text = GetUIColour(12);
    if (followsTheme && text != textColour)
        SetTextColour(text);
    // The source wins over SetValue: a number set by hand lasts until the next refresh that finds
    // the source different. NaN never equals itself, so it is written again at each refresh as
    // "---".
    if (source != nullptr && !(*source == value))
    {
        value = *source;
        ShowValue();
    }
}

void Comp_BaseValue::paint(juce::Graphics& g) { PaintLeafBottomLines(g, getWidth(), getHeight()); }

void Comp_BaseValue::resized()
{
    // Shifted down by 2 at full height, so the bottom-aligned number sits lower; the caption
    // shares the area and lies on top.
    valueLabel.setBounds(0, 2, getWidth(), getHeight());
    nameLabel.setBounds(0, 0, getWidth(), getHeight());
}

// ---- text leaf

Comp_BaseText::Comp_BaseText() : textColour(GetUIColour(12))
{
    largeFont.setHeight(24.0f);
    nameLabel.setText("Name:", juce::dontSendNotification);
    SetUpLabel(textLabel, *this, largeFont, juce::Justification::centredRight);
    SetUpLabel(nameLabel, *this, smallFont, juce::Justification::topLeft);
    textLabel.setMinimumHorizontalScale(0.88f);
    ApplyLeafLabelColour(nameLabel, textColour);
    ApplyLeafLabelColour(textLabel, textColour);
    textWidth = largeFont.getStringWidthFloat(text);
}

Comp_BaseText::~Comp_BaseText()
{
    nameLabel.removeMouseListener(this);
    textLabel.removeMouseListener(this);
}

void Comp_BaseText::SetText(const juce::String& t)
{
    if (t == text)
        return;
    text = t;
    words.clear();
    words.addTokens(text, " ", "");
    const float width = textLabel.getFont().getStringWidthFloat(text);
    if (!textLabel.isBeingEdited())
        textLabel.setText(text, juce::dontSendNotification);
    if (width != textWidth)
    {
        textWidth = width;
        // The row's wanted height depends on the words, but no ancestor changes size by itself, so
        // resized is called directly, from the parent outwards.
        for (juce::Component* p = getParentComponent(); p != nullptr; p = p->getParentComponent())
            p->resized();
    }
}

void Comp_BaseText::SetName(const juce::String& name) { nameLabel.setText(name, juce::dontSendNotification); }

void Comp_BaseText::SetTextColour(juce::Colour colour)
{
    if (colour != GetUIColour(12))
        followsTheme = false;
    textColour = colour;
    ApplyLeafLabelColour(nameLabel, colour);
    ApplyLeafLabelColour(textLabel, colour);
}

int Comp_BaseText::GetHeight()
{
    const juce::Font& font = textLabel.getFont();
    const float w = static_cast<float>(getWidth());
    float s = textLabel.getMinimumHorizontalScale();
    // A scale of 0 would give every word no width and put any text on one line.
    if (s == 0.0f)
        s = 1.0f;
    int n = 2;
    if (w >= 1.0f && !words.isEmpty())
    {
        // Each line starts 10 pixels in. At width 200, three words of 88 scaled pixels reach 98,
        // 186 and 274; the third wraps, so lines is 2, n is 3 and a 24 pixel font gives 26 x 3 =
        // 78.
        float x = 10.0f;
        int lines = 1;
        for (const juce::String& word : words)
        {
            const float ww = s * font.getStringWidthFloat(word + " ");
            x += ww;
            if (x > w)
            {
                ++lines;
                x = ww + 10.0f;
            }
        }
        n = lines + 1;
    }
    return static_cast<int>((font.getHeight() + 2.0f) * static_cast<float>(n));
}

void Comp_BaseText::Refresh()
{
    const juce::Colour c = GetUIColour(12);
    if (followsTheme && c != textColour)
        SetTextColour(c);
}

void Comp_BaseText::paint(juce::Graphics& g) { PaintLeafBottomLines(g, getWidth(), getHeight()); }

void Comp_BaseText::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    // The caption strip is 16 pixels, or the whole leaf if that is lower, so the text label's
    // height cannot go negative.
    const int d = std::min(h, 16);
    nameLabel.setBounds(0, 2, w, h);
    textLabel.setBounds(0, d, w, h - d);
}
