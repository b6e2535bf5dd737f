#include "host/Application.h"
#include "host/StartLib.h"

#include <cstdio>

#include "app/Alerts.h"
#include "host/ApplicationInstance.h"
#include "app/Command.h"
#include "settings/Profile.h"
#include "ui/mainwindow/MainForm.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/mainwindow/Splash.h"

namespace
{
// The command "File/Open ...".
constexpr int kFileOpenId = 3;
} // namespace

std::atomic<MainWindow*> BrevanticApplication::mainWindow{nullptr};

juce::String UnquoteArgument(const juce::String& text)
{
    if (text.length() >= 2 && text.startsWithChar('"') && text.endsWithChar('"'))
        return text.substring(1, text.length() - 1);
    return text;
}

juce::String JoinCommandLine(const juce::StringArray& arguments)
{
    juce::String line;
    for (const juce::String& a : arguments)
    {
        const bool quote = a.containsChar(' ') && !a.isQuotedString();
        line << (quote ? a.quoted('"') : a) << ' ';
    }
    return line.trim();
}

juce::StringArray SplitCommandLine(const juce::String& commandLine)
{
    juce::StringArray arguments;
    arguments.addTokens(commandLine, " ", "\"");
    arguments.removeEmptyStrings(false);
    for (juce::String& a : arguments)
        a = UnquoteArgument(a);
    return arguments;
}

bool IsProfileOption(const juce::String& argument)
{
    return argument.equalsIgnoreCase("/P") || argument.equalsIgnoreCase("-P") || argument.equalsIgnoreCase("profile");
}

juce::String CommandLineNotDone(const juce::String& commandLine, const juce::File& runningProfile)
{
    const juce::StringArray arguments = SplitCommandLine(commandLine);
    juce::StringArray notDone;

    const juce::String named = FindProfileArgument(arguments);
    if (named.isNotEmpty())
    {
        const juce::File folder = ResolveProfileLocation(named).GetProfileFolder();
        if (folder != runningProfile)
            notDone.add("The profile " + folder.getFullPathName() + " was not loaded: Brevantic runs on the profile "
                        + runningProfile.getFullPathName()
                        + " and changes its profile only when it starts. Quit it and start it again to run on "
                        + folder.getFileName() + ".");
    }

    // A profile option: what is beside it and its name is not looked at.
    if (!commandLine.containsIgnoreCase(".settings"))
    {
        juce::String option;
        juce::StringArray others;
        for (int i = 0; i < arguments.size(); ++i)
        {
            if (IsProfileOption(arguments[i]) && i + 1 < arguments.size())
                option = arguments[i++];
            else
                others.add(arguments[i]);
        }
        if (option.isNotEmpty() && !others.isEmpty())
            notDone.add("Not acted on: " + JoinCommandLine(others) + ". A command line that names the profile with "
                        + option + " does nothing else; open a program with File/Open, or by starting Brevantic with "
                        "the file's name alone.");
    }
    return notDone.joinIntoString(" ");
}

juce::String CommandLineFileName(const juce::String& commandLine)
{
    const juce::String name = UnquoteArgument(commandLine);
    if (name.isEmpty() || name.containsChar('"') || name.containsIgnoreCase(".settings"))
        return {};
    // A blank only inside one quoted argument: the line is one argument.
    if (name.containsChar(' ') && name == commandLine)
        return {};
    const juce::String last = name.fromLastOccurrenceOf("/", false, false);
    if (!name.containsChar('/') && !last.containsChar('.'))
        return {};
    return name;
}

CommandLineAction DecideCommandLine(const juce::String& commandLine)
{
    const int settings = commandLine.indexOfIgnoreCase(".settings");
    if (settings >= 0)
    {
        // ".settings" and the character after it (the blank, or the closing
        // quote of a name holding a blank: then the blank after it too).
        int from = settings + 10;
        if (commandLine[from - 1] == '"' && commandLine[from] == ' ')
            ++from;
        return {CommandLineAction::Kind::Text, commandLine.substring(from)};
    }

    const juce::String name = UnquoteArgument(commandLine);
    if (name.isNotEmpty())
    {
        const juce::File file = juce::File::getCurrentWorkingDirectory().getChildFile(name);
        if (file.existsAsFile())
        {
            Command* command = gCommand;
            const CommandItem* open = command != nullptr ? command->GetItem(kFileOpenId) : nullptr;
            if (open != nullptr && open->enabled)
                return {CommandLineAction::Kind::OpenFile, file.getFullPathName()};
            return {CommandLineAction::Kind::Nothing, file.getFullPathName()};
        }
        if (CommandLineFileName(commandLine).isNotEmpty())
            return {CommandLineAction::Kind::NoFile, file.getFullPathName()};
    }
    return {CommandLineAction::Kind::Text, commandLine};
}

BrevanticApplication::~BrevanticApplication() = default;

void BrevanticApplication::initialise(const juce::String& commandLine)
{
    // From here on a logout, a system shutdown or kill ends the run through
    // shutdown (the settings, recent files and window state are saved).
    HandleEndSignalsAsInterrupt();
    // Settings that will not be saved are told once: on standard error, and
    // in an alert once the main window runs its messages.
    SetSettingsProblemHandler([](const juce::String& text) {
        std::fprintf(stderr, "Brevantic: %s\n", text.toRawUTF8());
        PostToMessageThread([text] { ShowOperatorWarning(text); });
    });
    InitProfile();
    const juce::String channelProblem = ApplicationInstance::GetProblem();
    if (channelProblem.isNotEmpty())
        PostToMessageThread([channelProblem] { ShowOperatorWarning("Brevantic is " + channelProblem); });
    RunStartHooks();
    juce::Desktop::setScreenSaverEnabled(false);
    // The splash screen shows while the main window builds its objects.
    ShowSplashAtStart();
    auto* window = new MainWindow();
    mainWindow.store(window);
    if (commandLine == "hide")
        window->SetVisible(false);
    // What of the command line is not done is told on standard error and to
    // the operator; the rest goes on.
    const juce::File profile = GetProfileFolder();
    const juce::String notDone = CommandLineNotDone(commandLine, profile);
    if (notDone.isNotEmpty())
    {
        std::fprintf(stderr, "Brevantic: %s\n", notDone.toRawUTF8());
        PostToMessageThread([notDone] { ShowOperatorWarning(notDone); });
    }
    anotherInstanceStarted(commandLine);
    // Later starts are taken from here on: their command lines run after this
    // start's own. What of one is not done goes back to the later start (which
    // says so) and is told to the operator here.
    ApplicationInstance::StartTaking([profile](const juce::String& text) {
        const juce::String notDone = CommandLineNotDone(text, profile);
        PostToMessageThread([text, notDone] {
            if (notDone.isNotEmpty())
                ShowOperatorWarning("A later start of Brevantic: " + notDone);
            if (auto* app = dynamic_cast<BrevanticApplication*>(juce::JUCEApplicationBase::getInstance()))
                app->anotherInstanceStarted(text);
        });
        return notDone;
    });
}

void BrevanticApplication::shutdown()
{
    ApplicationInstance::StopTaking();
    if (MainWindow* window = mainWindow.exchange(nullptr))
        delete window;
    CloseSplash();
    ShutdownProfile();
    juce::Desktop::setScreenSaverEnabled(true);
}

void BrevanticApplication::anotherInstanceStarted(const juce::String& commandLine)
{
    const CommandLineAction action = DecideCommandLine(commandLine);
    switch (action.kind)
    {
    case CommandLineAction::Kind::Text:
        if (Command* command = gCommand)
            command->ProcessCommandLine(action.text, false);
        break;
    case CommandLineAction::Kind::OpenFile: {
        const juce::String path = action.text;
        // Opening runs as an ordinary queued call after start-up; a file gone
        // by then is reported and the loaded program kept.
        PostToMessageThread([path] {
            Command* command = gCommand;
            if (command == nullptr)
                return;
            if (!juce::File(path).existsAsFile())
            {
                ShowOperatorWarning("File not found: " + path);
                return;
            }
            command->OpenFile(juce::File(path));
        });
        break;
    }
    case CommandLineAction::Kind::NoFile:
        ShowOperatorWarning("File not found: " + action.text);
        break;
    case CommandLineAction::Kind::Nothing:
        if (action.text.isNotEmpty())
            ShowOperatorWarning("The file " + action.text + " was not opened: File/Open is not available now.");
        break;
    }
}

void BrevanticApplication::systemRequestedQuit()
{
    quit();
}

MainWindow* BrevanticApplication::GetMainWindow()
{
    return mainWindow.load();
}

juce::JUCEApplicationBase* CreateBrevanticApplication()
{
    return new BrevanticApplication();
}
