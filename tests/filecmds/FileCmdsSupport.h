#pragma once
// The File commands' test set-up: the command tests' profile, program and
// preview, a file chooser that answers from a script and records what it was
// asked, and converters that record what they were handed (the settings
// side of the option records stays the real one).

#include "CommandTestSupport.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "app/FileDialogs.h"
#include "app/FileOpen.h"
#include "import/ImportOptions.h"

namespace FileCmdsTest
{

// A main form that records its busy overlay's changes.
class RecordingForm : public MainForm
{
public:
    void SetBusy(bool on) override
    {
        changes.push_back(on);
        MainForm::SetBusy(on);
    }
    std::vector<bool> changes;
};

struct ChooserLog
{
    std::vector<FileChooserRequest> requests;
    std::vector<bool> busyDuring;   // the form's overlay while the chooser was open
    juce::File answer;              // what the operator picks; empty cancels
};
inline ChooserLog gChooser;

inline juce::File ScriptedChooser(const FileChooserRequest& request)
{
    gChooser.requests.push_back(request);
    gChooser.busyDuring.push_back(gMainForm != nullptr && gMainForm->IsBusy());
    return gChooser.answer;
}

// What the recording converters were handed.
struct Handed
{
    std::vector<std::string> calls;
    ImportCADOptions cad;
    ImportGerberOptions gerber;
    ImportNCDrillOptions drill;
    juce::String path;
    bool programEmptyAtStart = true;
};
inline Handed gHanded;

inline void Note(const char* what)
{
    gHanded.calls.push_back(what);
    gHanded.programEmptyAtStart = gHanded.programEmptyAtStart && gProgram.GetLineCount() == 0;
}

inline FileConverters Recorders(FileConverters real)
{
    real.startDxf = [](const ImportCADOptions& o) { gHanded.cad = o; Note("dxf"); };
    real.startHpgl = [](const ImportCADOptions& o) { gHanded.cad = o; Note("hpgl"); };
    real.startGerber = [](const ImportGerberOptions& o) { gHanded.gerber = o; Note("gerber"); };
    real.startDrill = [](const ImportNCDrillOptions& o) { gHanded.drill = o; Note("drill"); };
    real.startCsv = [](const juce::String& p) { gHanded.path = p; Note("csv"); };
    real.exportDxf = [](const juce::String& p, void (*)(bool)) { gHanded.path = p; Note("export dxf"); return true; };
    real.exportCsv = [](const juce::String& p, void (*)(bool)) { gHanded.path = p; Note("export csv"); return true; };
    return real;
}

// Runs the message loop until the condition holds or seconds have passed.
inline bool PumpUntil(const std::function<bool()>& condition, double seconds = 10.0)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + seconds * 1000.0;
    while (!condition())
    {
        if (juce::Time::getMillisecondCounterHiRes() > end)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
    }
    return true;
}

// The open error message box, or null.
inline juce::AlertWindow* FindErrorBox()
{
    for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
        if (auto* alert = dynamic_cast<juce::AlertWindow*>(juce::TopLevelWindow::getTopLevelWindow(i)))
            if (alert->isVisible() && alert->getName() == "Error")
                return alert;
    return nullptr;
}

// Closes every open modal window and lets the closes be delivered.
inline void CloseModalWindows()
{
    juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
    for (int i = 0; i < 10; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
}

// A write into this folder fails for every user, root included: the folder is
// read-only and the name the safe write uses for its temporary file is taken
// by a folder. The old file stays.
inline void MakeUnwritable(const std::filesystem::path& folder, const std::string& fileName)
{
    std::filesystem::create_directories(folder / (fileName + ".tmp"));
    std::filesystem::permissions(folder, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec
                                             | std::filesystem::perms::group_read
                                             | std::filesystem::perms::group_exec);
}
inline void MakeWritable(const std::filesystem::path& folder)
{
    std::error_code ec;
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all, ec);
}

class FileCommands : public CommandTest::CommandEnv
{
protected:
    void SetUp() override
    {
        CommandEnv::SetUp();
        gMainForm = &recordingForm;
        gChooser = {};
        gHanded = {};
        chooserBefore = SetFileChooserFunction(&ScriptedChooser);
        convertersBefore = SetFileConverters(Recorders(GetFileConverters()));
        gSettings.displayDialogNative = 0;
        CopyToWide(gSettings.fileLastOpen, 1040, 1039, "");
    }
    void TearDown() override
    {
        CloseModalWindows();
        SetFileConverters(convertersBefore);
        SetFileChooserFunction(chooserBefore);
        CommandEnv::TearDown();
    }

    static std::string Read(const juce::File& f)
    {
        return TestSupport::ReadAll(f.getFullPathName().toStdString());
    }

    RecordingForm recordingForm;
    FileChooserFunction chooserBefore = nullptr;
    FileConverters convertersBefore;
};

} // namespace FileCmdsTest
