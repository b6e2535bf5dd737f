/*
 * Draws a panel row and keeps its number, icon and colours up to date. A value given to SetValue
 * is stored, told to the listener and then formatted into the label, while clicks on the row, its
 * number or its button go straight to the listener. Refresh recolours the icon and the number as
 * long as their follow flags are set; both flags start true and are only ever cleared, by a colour
 * that differs from the text role. The background is painted into an image that paint reuses until
 * the size or the colours change.
 */
#include "ui/panels/Comp_BasePanel.h"

#include "settings/SettingsStruct.h"
#include "ui/toolkit/UIColours.h"

#include <cmath>

namespace
{
// Without decimals the number is rounded half away from zero: 2.5 shows "3" and -2.5 shows "-3".
// From 9.0e18 on it could leave the range of a 64-bit integer, so there the text is cut at the
// point instead.
juce::String FormatPanelValue(double v, int decimals)
{
    if (!std::isfinite(v))
        return "---";
    if (decimals > 0)
        return juce::String(v, decimals);
    if (std::fabs(v) < 9.0e18)
        return juce::String(static_cast<juce::int64>(std::llround(v)));
    return juce::String(v, 1).upToFirstOccurrenceOf(".", false, false);
}
} // namespace

Comp_BasePanel::Comp_BasePanel()
    : buttonColour(GetUIColour(12)), textColour(GetUIColour(12)), decimals(gSettings.displayNumberOfDecimals)
{
    button.addListener(this);
    valueLabel.setFont(largeFont);
    valueLabel.setJustificationType(juce::Justification::bottomRight);
    valueLabel.setEditable(false, false, false);
    valueLabel.setText("---", juce::dontSendNotification);
    // The label covers most of the row and would keep the clicks to itself; as its mouse listener
    // the panel gets them in its own mouse handlers.
    valueLabel.addMouseListener(this, false);
    ApplyLabelColour(valueLabel, textColour);
    addAndMakeVisible(valueLabel);
    // Over the number, which reaches under it, so that clicks find it.
    addAndMakeVisible(button);
}

Comp_BasePanel::~Comp_BasePanel()
{
    valueLabel.removeMouseListener(this);
    button.removeListener(this);
}

void Comp_BasePanel::ApplyLabelColour(juce::Label& label, juce::Colour colour)
{
    const juce::Colour clear = juce::Colours::transparentBlack;
    label.setColour(juce::Label::backgroundColourId, clear);
    label.setColour(juce::Label::backgroundWhenEditingColourId, clear);
    label.setColour(juce::Label::outlineColourId, clear);
    label.setColour(juce::Label::outlineWhenEditingColourId, clear);
    label.setColour(juce::Label::textColourId, colour);
    label.setColour(juce::Label::textWhenEditingColourId, colour);
}

void Comp_BasePanel::SetButtonColour(juce::Colour colour)
{
    if (colour != GetUIColour(12))
        buttonFollowsTheme = false;
    buttonColour = colour;
    button.SetIcon(buttonSize, iconData, iconDataSize, iconScale, buttonColour);
}

void Comp_BasePanel::SetTextColour(juce::Colour colour)
{
    if (colour != GetUIColour(12))
        textFollowsTheme = false;
    textColour = colour;
    ApplyLabelColour(valueLabel, textColour);
}

void Comp_BasePanel::ShowValueText()
{
    // Text being typed is not overwritten; the new value is already stored.
    if (valueLabel.isBeingEdited())
        return;
    valueLabel.setText(FormatPanelValue(value, decimals), juce::dontSendNotification);
}

void Comp_BasePanel::SetValue(double v)
{
    // A NaN never equals itself, so an unset value is always new.
    if (v == value)
        return;
    // The value is stored before the listener is told, so the listener reads the new one. The
    // label comes last and formats the member, so a value set from within the callback is the one
    // shown.
    value = v;
    if (listener != nullptr)
        listener->PanelValueChanged(this);
    ShowValueText();
}

void Comp_BasePanel::SetDecimals(int n)
{
    decimals = n;
    ShowValueText();
}

void Comp_BasePanel::SetButtonImage(int size, const void* data, int dataSize, float scale, juce::Colour colour)
{
    buttonColour = colour;
    buttonSize = size;
    iconScale = scale;
    // The pointer is kept, not a copy, because SetButtonColour draws from it again; the data must
    // outlive the panel.
    iconData = data;
    iconDataSize = dataSize;
    button.SetIcon(buttonSize, iconData, iconDataSize, iconScale, buttonColour);
    if (colour != GetUIColour(12))
        buttonFollowsTheme = false;
}

void Comp_BasePanel::Refresh()
{
    const juce::Colour text = GetUIColour(12);
    // Passing the text role itself leaves the follow flag set, so the next change of the colour
    // set is followed too.
    if (buttonFollowsTheme && text != buttonColour)
        SetButtonColour(text);
    if (textFollowsTheme && text != textColour)
        SetTextColour(text);
    button.FollowColourSet();
}

juce::Rectangle<float> Comp_BasePanel::GetMarkerArea() const
{
    // Written as a negated comparison so that a NaN limit is refused as well. The 3 pixels of the
    // marker's width are taken off the travel: at width 203, limits 0 to 100 and value 50, x is
    // 200 * 50 / 100 = 100.
    if (!markerShown || !(markerMax > markerMin + 0.0001) || !std::isfinite(markerValue))
        return {};
    const float x = static_cast<float>(getWidth() - 3) * static_cast<float>(markerValue - markerMin) /
                    static_cast<float>(markerMax - markerMin);
    // A lower limit of minus infinity passes the test above and makes this infinity divided by
    // infinity, a NaN.
    if (!std::isfinite(x))
        return {};
    return {x, static_cast<float>(getHeight() - 8), 3.0f, 5.0f};
}

void Comp_BasePanel::PaintBackground(juce::Graphics& g, int width, int height)
{
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    g.setGradientFill(juce::ColourGradient(GetUIColour(8), 0.0f, 0.0f, GetUIColour(9), 0.0f, h - 1.0f, true));
    g.fillRect(1.0f, 1.0f, w - 1.0f, h - 2.0f);
    g.setColour(GetUIColour(11));
    g.drawHorizontalLine(2, 1.0f, w - 1.0f);
    g.setColour(GetUIColour(10));
    g.drawRect(1.0f, 1.0f, w - 1.0f, h - 2.0f, 1.0f);
}

void Comp_BasePanel::paint(juce::Graphics& g)
{
    // The background changes only with the size and the colour set; a new
    // number repaints the row, so it is drawn once and kept.
    const int w = getWidth();
    const int h = getHeight();
    // The different factors keep the roles apart: with a plain XOR, two roles swapping their
    // colours would leave the key unchanged.
    const juce::uint32 key = GetUIColour(8).getARGB() ^ (GetUIColour(9).getARGB() * 3u) ^
                             (GetUIColour(10).getARGB() * 5u) ^ (GetUIColour(11).getARGB() * 7u);
    // An image needs a size above zero. Before the first paint the kept image is invalid and has
    // width 0, so it is built then.
    if (w > 0 && h > 0 && (background.getWidth() != w || background.getHeight() != h || backgroundKey != key))
    {
        background = juce::Image(juce::Image::ARGB, w, h, true);
        juce::Graphics bg(background);
        PaintBackground(bg, w, h);
        backgroundKey = key;
    }
    if (background.isValid())
        g.drawImageAt(background, 0, 0);
    const juce::Rectangle<float> marker = GetMarkerArea();
    if (!marker.isEmpty())
    {
        g.setColour(buttonColour);
        g.fillRect(marker);
    }
}

void Comp_BasePanel::resized()
{
    button.setBounds(3, 3, 38, 38);
    // The label stays within the top 44 pixels or so, even when a derived panel is taller and puts
    // more controls below.
    valueLabel.setBounds(0, 2, getWidth(), std::min(getHeight(), 44));
}

void Comp_BasePanel::mouseDown(const juce::MouseEvent&)
{
    // A double click also brings its presses here, so PanelClicked comes before
    // PanelDoubleClicked.
    if (listener != nullptr)
        listener->PanelClicked(this);
}

void Comp_BasePanel::mouseDoubleClick(const juce::MouseEvent&)
{
    if (listener != nullptr)
        listener->PanelDoubleClicked(this);
}

void Comp_BasePanel::buttonClicked(juce::Button*)
{
    if (listener != nullptr)
        listener->PanelButtonClicked(this);
}
