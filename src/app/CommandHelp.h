#pragma once
// The Help menu's services: the manuals beside the host executable, the
// update check and the windows the menu opens.

#include <juce_core/juce_core.h>

#include <string>

// The running release text.
juce::String GetReleaseText();
// The request headers of the update check, one "Name: value\n" per line.
juce::String GetUpdateCheckHeaders();

enum class UpdateCheckResult
{
    Unable,   // no answer, an HTTP error, not a release text
    Latest,   // the answer is this release
    NewVersion,
};
// Asks the release address (an empty address connects to nothing) by an
// HTTP POST with an empty body; reads at most 4096 bytes of the answer.
// Blocks: call it on a thread of its own.
UpdateCheckResult CheckForUpdates(const juce::String& releaseUrl);
// The check on a thread of its own; its alert is posted to the message
// thread and, for a new release, the download address is opened. False
// (nothing started) while an earlier check still runs.
bool StartUpdateCheck(const juce::String& releaseUrl, const juce::String& downloadUrl);
// True while a check started by StartUpdateCheck runs.
bool IsUpdateCheckRunning();

// The manual file of a relative name beside the host executable.
juce::File GetManualFile(const juce::String& relativeName);

// The windows the Help menu opens, filled at start-up by the layer that
// owns them; a null entry does nothing.
struct HelpWindowHandlers
{
    void (*showLog)() = nullptr;
    // Shows the about screen for the given time; a click removes it earlier.
    void (*showAbout)(int milliseconds) = nullptr;
};
void SetHelpWindowHandlers(const HelpWindowHandlers& handlers);
