#pragma once
// One running instance per user: a later start hands its command line to the
// running one and ends.
//
// The channel is a lock file and a local socket in the user's runtime folder
// (XDG_RUNTIME_DIR; without it a folder of the user's own in /tmp). A folder
// that is a link, another user's or open to others is not used: the program
// then runs without the channel and says so. The profile folder has a lock
// of its own (ClaimProfile), so that copies started with different runtime
// folders never share a profile. The
// running instance holds the lock for as long as it runs, so whatever a crash
// leaves behind is taken over by the next start. A later start that finds the
// lock held connects to the socket, sends its command line (a file or a
// profile path relative to its working folder made absolute) and waits for
// the running instance's receipt.

#include <juce_core/juce_core.h>

#include <functional>
#include <string>

namespace ApplicationInstance
{
enum class Claim
{
    First,      // this process is the running instance now
    HandedOver, // the running instance took the command line
    NotAllDone, // it took the command line but does not do all it asks: what and why in message
    Failed,     // neither: the reason is in message
};

struct ClaimResult
{
    Claim claim = Claim::Failed;
    juce::String message;
};

// The channel's folder: XDG_RUNTIME_DIR when set to an absolute path, else
// "/tmp/brevantic-" + the user id.
juce::String GetChannelFolder();

// The lock file in a profile folder.
constexpr const char* kProfileLockName = "Brevantic.lock";

// Becomes the running instance, or hands commandLine to the running one
// (waiting at most timeoutMs for its receipt). A relative file name that is
// the whole command line, and the profile it names, are made absolute from
// this process's working folder before it goes.
ClaimResult ClaimOrHandOver(const juce::String& commandLine, int timeoutMs = 20000);

// Guards the profile folder, after ClaimOrHandOver returned First: two
// copies never run on one profile, whatever channel folder each of them
// uses. The lock file kProfileLockName in the folder is held while the
// program runs and holds the path of this copy's socket. When another copy
// holds it, commandLine goes to that copy (HandedOver, NotAllDone) or the start gives up
// with the reason (Failed). A profile whose lock file cannot be opened or
// locked runs unguarded (First, the reason in message).
ClaimResult ClaimProfile(const juce::File& profileFolder, const juce::String& commandLine, int timeoutMs = 20000);

// Why this instance runs without its channel (its folder is not the user's
// own, or the socket could not be made); empty when it has the channel.
juce::String GetProblem();

// The running instance starts taking later starts' command lines: take is
// called on the channel's own thread ("Instance") for each; it must only post
// work. What it returns goes back to the later start with the receipt: empty
// when the command line is done as asked, else what of it is not done and
// why (the later start says so and ends with NotAllDone). Does nothing unless
// ClaimOrHandOver returned First.
void StartTaking(std::function<juce::String(const juce::String&)> take);

// Stops taking (waits for the channel's thread).
void StopTaking();

// Stops taking and gives the channel and the profile up (socket removed,
// locks released; the profile's lock file stays).
void Release();

// The hand-over message: "BRV1", the text's byte count (32 bits, host
// order) and the text in UTF-8. The receipt is "A", or "N" followed by a
// message of this form holding what of the command line is not done.
std::string MakeHandOver(const juce::String& text);
// The text of a whole message; false for anything else (another magic, a
// count that does not match, more than 64 KiB). Bytes that are not UTF-8
// are read as code page 1252.
bool ParseHandOver(const char* data, size_t size, juce::String& text);
} // namespace ApplicationInstance
