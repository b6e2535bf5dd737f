/*
 * Loads the panels' embedded typeface once for the whole program and builds the panel fonts on it,
 * and gives the icon button its three state images and a background from the current colour set.
 */
#include "ui/panels/Comp_Base.h"

#include "ui/toolkit/ButtonImages.h"
#include "ui/toolkit/UIColours.h"

// The panels' typeface, embedded at build time (src/ui/panels/CMakeLists.txt).
extern const unsigned char PanelFontData[];
extern const int PanelFontDataSize;

juce::Typeface::Ptr GetPanelTypeface()
{
    // The static's initialiser runs at the first call only; later calls return the same instance.
    static const juce::Typeface::Ptr typeface = [] {
        juce::Typeface::Ptr t = juce::Typeface::createSystemTypefaceFor(PanelFontData,
                                                                          static_cast<size_t>(PanelFontDataSize));
        // Only the face is taken from this fallback font; its height of 16 does not matter,
        // because MakePanelFont sets the height itself.
        if (t == nullptr)
            t = juce::Font(16.0f, juce::Font::bold).getTypefacePtr();
        return t;
    }();
    return typeface;
}

juce::Font MakePanelFont(float height)
{
    juce::Font f(GetPanelTypeface());
    f.setHeight(height);
    f.setHorizontalScale(1.05f);
    return f;
}

Comp_Base::Comp_Base()
    : largeFont(MakePanelFont(36.0f)), mediumFont(MakePanelFont(30.0f)), smallFont(16.0f, juce::Font::plain)
{
}

Comp_Base::~Comp_Base() = default;

// The cast drops a fraction: 36.0 gives 36 + 2 = 38.
int Comp_Base::GetHeight() { return static_cast<int>(largeFont.getHeight()) + 2; }

Comp_DrawableButton::Comp_DrawableButton() : juce::DrawableButton("", juce::DrawableButton::ImageOnButtonBackgroundOriginalSize)
{
}

void Comp_DrawableButton::SetIcon(int size, const void* iconData, int iconDataSize, float scale, juce::Colour colour)
{
    const std::unique_ptr<juce::Drawable> normal = CreateIconImage(size, iconData, iconDataSize, colour, false, scale);
    const std::unique_ptr<juce::Drawable> over =
        CreateButtonImage(size, size, 0, 0, scale, 0.0f, nullptr, 0, iconData, iconDataSize, colour, false, true,
                          colour, juce::String());
    const std::unique_ptr<juce::Drawable> down =
        CreateButtonImage(size, size, 0, 0, scale, 0.0f, nullptr, 0, iconData, iconDataSize, colour, true, true,
                          colour, juce::String());
    // The button keeps copies.
    setImages(normal.get(), over.get(), down.get());
    FollowColourSet();
}

void Comp_DrawableButton::FollowColourSet()
{
    // The panels' refresh calls this again and again, so the colour is set only when it differs
    // from the one in use.
    const juce::Colour panel = GetUIColour(8);
    if (findColour(juce::TextButton::buttonColourId) != panel)
        setColour(juce::TextButton::buttonColourId, panel);
}
