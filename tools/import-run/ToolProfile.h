#pragma once
// The profile folder of a headless tool: the folder named on its command line,
// or a fresh temporary one that goes with this object; its settings are
// loaded read-only (a tool never writes them).

#include <string>

#include <juce_core/juce_core.h>

class ToolProfile
{
public:
    ToolProfile() = default;
    ~ToolProfile();
    ToolProfile(const ToolProfile&) = delete;
    ToolProfile& operator=(const ToolProfile&) = delete;

    // path (relative to the working folder), or with an empty path a new
    // temporary folder whose name begins with prefix. False with the reason
    // when the folder does not exist or cannot be made.
    bool Open(const juce::String& path, const char* prefix, std::string* error);
    const juce::File& Folder() const { return folder; }
    // gSettings from the folder's settings file (defaults for missing keys).
    void LoadSettings() const;

private:
    juce::File folder;
    bool temporary = false;
};
