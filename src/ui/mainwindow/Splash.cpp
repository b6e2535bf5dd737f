#include "ui/mainwindow/Splash.h"

#include "controller/MachineState.h"
#include "ui/mainwindow/IconData.h"
#include "ui/toolkit/ButtonImages.h"
#include "ui/toolkit/WindowKinds.h"

extern const unsigned char SplashFontData[];
extern const int SplashFontDataSize;

namespace
{
const juce::uint32 kNameColour = 0xFF40406B;
const juce::uint32 kRestColour = 0xFF34312F;
const float kNameHeight = 50.0f;
} // namespace

Splash::Splash() : juce::SplashScreen("Brevantic", 400, 180, false)
{
    logo = CreateFittedIconImage(135, IconData::Brevantic_Application_Brevantic,
                                 IconData::Brevantic_Application_BrevanticSize, juce::Colour(kNameColour));
    // Every pixel is painted: an opaque window needs no transparent visual.
    // The base shows the window before the logo exists: paint it again.
    setOpaque(true);
    // Given the keyboard (by a window manager or a click), it has it: the
    // stop keys reach the machine from it, and the keyboard goes back to the
    // main window when it goes.
    setWantsKeyboardFocus(true);
    repaint();
}

juce::Typeface::Ptr Splash::CreateTypeface()
{
    return juce::Typeface::createSystemTypefaceFor(SplashFontData, static_cast<size_t>(SplashFontDataSize));
}

juce::String Splash::SoftwareText()
{
    return juce::String("SW: 20") + "18" + "." + "4" + "." + "24";
}

juce::String Splash::HardwareText(int controllerType, int firmwareVersion)
{
    if (controllerType < 2 || firmwareVersion < 1)
        return "HW: ---";
    const juce::String digits(firmwareVersion);
    return "HW: " + digits.substring(0, 4) + "." + digits.substring(4, 6) + "." + digits.substring(6, 8);
}

void Splash::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colours::white);
    g.drawImageAt(logo, 10, 0);

    juce::Font nameFont(kNameHeight);
    if (juce::Typeface::Ptr face = CreateTypeface())
        nameFont = juce::Font(face).withHeight(kNameHeight);
    juce::AttributedString name;
    name.setWordWrap(juce::AttributedString::none);
    name.append("Brev", nameFont, juce::Colour(kNameColour));
    name.append("antic", nameFont, juce::Colour(kRestColour));
    name.draw(g, juce::Rectangle<float>(140.0f, 45.0f, static_cast<float>(getWidth() - 140), nameFont.getHeight()));

    g.setColour(juce::Colours::black);
    g.drawRect(getLocalBounds(), 1);

    const juce::Font lineFont(16.0f);
    juce::AttributedString sw;
    sw.append(SoftwareText(), lineFont, juce::Colours::black);
    sw.draw(g, juce::Rectangle<float>(15.0f, 130.0f, 200.0f, 20.0f));

    // The fields are read as the status displays read them: a paint never
    // waits for the controller's lock.
    if (const MachineState* m = gMachineState)
    {
        juce::AttributedString hw;
        hw.append(HardwareText(m->controllerType, m->firmwareVersion), lineFont, juce::Colours::black);
        hw.draw(g, juce::Rectangle<float>(15.0f, 150.0f, 200.0f, 20.0f));
    }
}

namespace
{
// The splash on the screen, if any; it deletes itself after its time.
juce::Component::SafePointer<Splash> gShownSplash;
const WindowKind kAbout("about");
} // namespace

void ShowSplash(int milliseconds)
{
    CloseSplash();
    auto* splash = new Splash();
    kAbout.Mark(*splash);
    gShownSplash = splash;
    splash->deleteAfterDelay(juce::RelativeTime::milliseconds(milliseconds), true);
}

void CloseSplash()
{
    // A quit before the splash's time would leave its window behind.
    delete gShownSplash.getComponent();
    gShownSplash = nullptr;
}

void ShowSplashAtStart()
{
    ShowSplash(3000);
}
