#pragma once
// The application object: loads the profile, creates the main window (whose
// constructor starts every long-lived part of the system), hands its own
// command line to the same handling a later start's command line gets, and
// on shutdown deletes the main window and saves the settings.

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

class MainWindow;

// What a command line asks for once the profile has been chosen.
struct CommandLineAction
{
    enum class Kind
    {
        Text,     // text commands: handed to Command::ProcessCommandLine
        OpenFile, // a file to open as the program (posted to the message thread)
        Nothing,  // a file while File/Open is disabled (shown in an alert)
        NoFile,   // a file name of a file that does not exist (shown in an alert)
    };
    Kind kind = Kind::Text;
    juce::String text; // the text commands, or the file's full path
};

// The file name a command line holds when it is one argument that names a
// file by its form: no blank outside one pair of quotes, no quote inside,
// no ".settings", and a "/" or an extension. Empty for anything else (text
// commands are words, or words and an argument after a blank).
juce::String CommandLineFileName(const juce::String& commandLine);

// The command line's meaning: with ".settings" in it (any letter case) the
// text after it and the one character that follows (a blank, or a closing
// quote and its blank) goes on as text commands; else a
// text naming an existing file (quotes around it removed, a relative name
// taken from the working folder) opens it while "File/Open ..." (id 3) exists
// and is enabled, and is refused otherwise; a file name (CommandLineFileName)
// of no existing file is NoFile; any other text goes on as text commands.
CommandLineAction DecideCommandLine(const juce::String& commandLine);

// Removes one pair of double quotes around a text (as a command line carries
// an argument holding a blank).
juce::String UnquoteArgument(const juce::String& text);

// The application's arguments after the program name joined by blanks, an
// argument holding a blank enclosed in double quotes.
juce::String JoinCommandLine(const juce::StringArray& arguments);

// The arguments of a joined command line, their quotes removed.
juce::StringArray SplitCommandLine(const juce::String& commandLine);

// Whether the argument takes the next one as the profile: "/P", "-P" or
// "profile", letter case ignored.
bool IsProfileOption(const juce::String& argument);

// What of a command line a copy running on the profile folder runningProfile
// does not do, told plainly for the operator; empty when it does all of it.
// A profile it names (by an option or a ".settings" name) other than the one
// the copy runs on is not loaded: the profile is chosen once, at the start.
// Next to a profile option and its name the command line's other arguments
// (a program file, text commands) are not acted on either; only the text
// after a ".settings" name is.
juce::String CommandLineNotDone(const juce::String& commandLine, const juce::File& runningProfile);

class BrevanticApplication : public juce::JUCEApplication
{
public:
    BrevanticApplication() = default;
    ~BrevanticApplication() override;

    const juce::String getApplicationName() override { return "Brevantic"; }
    const juce::String getApplicationVersion() override { return "3001.18.424.1"; }
    // One instance per user is kept by the application's own channel
    // (ApplicationInstance) before JUCE starts. JUCE's own check, which its
    // module source switches on whatever the build says, takes one lock file
    // for every user of the machine and would end a start silently while any
    // other user's instance runs: it is left out.
    bool moreThanOneInstanceAllowed() override { return true; }
    void initialise(const juce::String& commandLine) override;
    void shutdown() override;
    void anotherInstanceStarted(const juce::String& commandLine) override;
    void systemRequestedQuit() override;

    // The running application's main window; null before it exists and once
    // shutdown has begun. Any thread may read it while GetIsReady() is true.
    static MainWindow* GetMainWindow();

private:
    static std::atomic<MainWindow*> mainWindow;
};

// The factory StartLib installs.
juce::JUCEApplicationBase* CreateBrevanticApplication();
