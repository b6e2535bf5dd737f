// Loading a settings file into the running program, and the language switch.

#include "app/Command.h"
#include "core/Report.h"
#include "app/FileOpen.h"
#include "app/SettingsReconnect.h"
#include "app/WindowSeam.h"

#include <cstring>
#include <memory>
#include <mutex>

#include "controller/MachineState.h"
#include "interp/Interp.h"
#include "interp/LineList.h"
#include "kinematics/KinematicsBase.h"
#include "motion/MotionEngine.h"
#include "kinematics/KinematicsParams.h"
#include "settings/MySettings.h"
#include "settings/Profile.h"
#include "settings/Settings.h"
#include "settings/SettingsReaders.h"
#include "settings/SettingsStruct.h"
#include "settings/Translations.h"
#include "preview/GCodeLoader.h"

namespace
{
void RefreshCommands()
{
    if (Command* c = gCommand)
        c->Refresh();
}

void ReportLoadError(const juce::String& text)
{
    Report::Log(text.toStdString());
    Report::SetStatus(text.toStdString());
}

// Why the file cannot be loaded as a settings file; empty when it can. The
// file is read into a store of its own first, so that a file that is no
// settings file changes nothing of the running program.
juce::String CheckSettingsFile(const juce::File& file, const juce::String& rootTag)
{
    const juce::int64 size = file.getSize();
    if (size > kMaxSettingsFileBytes)
        return "is too large for a settings file (" + juce::String(size) + " bytes)";
    MySettings probe(juce::File(), rootTag);
    probe.readOnly = true;
    probe.saveDelayMs = -1;
    if (!probe.ImportFromFile(file))
        return "is not a settings file or cannot be read";
    return {};
}

template <typename T, size_t N>
bool ArraysDiffer(const T (&a)[N], const T (&b)[N])
{
    for (size_t i = 0; i < N; ++i)
        if (a[i] != b[i])
            return true;
    return false;
}

// Whether a key the 3D scene is built from differs.
bool SceneChanged(const SettingsStruct& a, const SettingsStruct& b)
{
    return a.color3DBack != b.color3DBack || a.color3DAxes != b.color3DAxes || a.color3DGrid != b.color3DGrid ||
           a.color3DLimits != b.color3DLimits || a.color3DExtents != b.color3DExtents ||
           a.color3DExtentsFeed != b.color3DExtentsFeed || a.color3DToolpathHistory != b.color3DToolpathHistory ||
           a.color3DPositionPos != b.color3DPositionPos || a.color3DPositionSim != b.color3DPositionSim ||
           a.color3DPositionG28 != b.color3DPositionG28 || a.color3DPositionG30 != b.color3DPositionG30 ||
           a.color3DWire != b.color3DWire || a.color3DWireSkin != b.color3DWireSkin ||
           a.displayCameraRotationX != b.displayCameraRotationX ||
           a.displayCameraRotationY != b.displayCameraRotationY ||
           a.displayCameraRotationZ != b.displayCameraRotationZ || a.displayCameraScaleX != b.displayCameraScaleX ||
           a.displayCameraScaleY != b.displayCameraScaleY || a.displayCameraScaleZ != b.displayCameraScaleZ ||
           a.displayHandleSize != b.displayHandleSize || a.displayNumberOfPosRows != b.displayNumberOfPosRows;
}

// Whether a key of the machine's geometry differs.
bool MachineChanged(const SettingsStruct& a, const SettingsStruct& b)
{
    return ArraysDiffer(a.displayAxisOrder, b.displayAxisOrder) ||
           ArraysDiffer(a.displayAxisEnabled, b.displayAxisEnabled) ||
           ArraysDiffer(a.displayAxisOrigin, b.displayAxisOrigin) ||
           ArraysDiffer(a.displayAxisOrientation, b.displayAxisOrientation) ||
           ArraysDiffer(a.motionLimitNeg, b.motionLimitNeg) || ArraysDiffer(a.motionLimitPos, b.motionLimitPos) ||
           a.motionKinematics != b.motionKinematics;
}

} // namespace

void RunProfileLoad(const juce::File& file, bool fromOpen)
{
    // 1. Nothing while the machine works.
    if (IsMachineBusy())
        return;
    // 2. A cancelled dialog, a missing file or a folder.
    if (file == juce::File() || !file.existsAsFile())
    {
        RefreshCommands();
        return;
    }
    MySettings* store = gMySettings;
    if (store == nullptr)
    {
        ReportLoadError("Settings not loaded: there is no settings store for " + file.getFullPathName());
        RefreshCommands();
        return;
    }
    // A file that is not a settings file is refused before anything changes.
    const juce::String problem = CheckSettingsFile(file, store->GetRootTag());
    if (problem.isNotEmpty())
    {
        ReportLoadError("Settings not loaded: " + file.getFullPathName() + " " + problem);
        RefreshCommands();
        return;
    }

    // 3. The refresh timer's input-bound commands wait until the end.
    const Window::RefreshHold refreshHold;

    // The engine's thread reads the settings with no lock (its idle work, the
    // driver's status decoding): it stands between two passes until the new
    // values are in and the controller is connected anew. A thread that does
    // not get there soon works on a job, and the load is refused before
    // anything has changed. A running import or export reads the record
    // with no lock: the load is refused too.
    EngineIdleHold engineHold(500);
    if (!engineHold.Held() || IsMachineBusy() || SettingsReaders::AnyRunning())
    {
        ReportLoadError("Settings not loaded: the machine is busy.");
        RefreshCommands();
        return;
    }

    // 4. The loaded program is closed.
    if (!IsMachineBusy())
    {
        if (GCode_Loader* loader = gGCodeLoader)
            loader->Clear();
        gProgram.Clear();
    }

    // 5 to 10. The controller goes, the file's values come in, and the
    // controller the new values name is connected anew.
    std::unique_ptr<SettingsStruct> before;
    bool sceneChanged = false;
    bool machineChanged = false;
    ReconnectController([&] {
        // 5. The values before the load; a simulator that was connected has
        // handed where it stands to them.
        before = std::make_unique<SettingsStruct>(gSettings);

        // 6. The file's keys are merged into the store. The store first takes
        // the record's values of this run (nothing is written to the file
        // here), so that a key the file lacks keeps its current value and not
        // the value last saved.
        {
            const int saveDisabled = gSettings.saveDisabled;
            gSettings.saveDisabled = 1;
            SaveSettings();
            gSettings.saveDisabled = saveDisabled;
        }
        if (!store->ImportFromFile(file))
            Report::Log(("Cannot read the settings from " + file.getFullPathName()).toStdString());
        LoadSettings();
        LoadKinematicsSettings();

        // A file's simPosition and simBacklash are where a simulator stood
        // when the file was saved, not where this machine stands: the
        // simulator opens again where it stood.
        for (int i = 0; i < kSettingsAxes; ++i)
        {
            gSettings.simPosition[i] = before->simPosition[i];
            gSettings.simBacklash[i] = before->simBacklash[i];
        }

        // 7. Loaded settings carry no password.
        std::memset(gSettings.password, 0, sizeof(gSettings.password));

        // 8. Opened: the profile's settings file is not written in this run.
        // Imported: it is written now.
        if (fromOpen)
        {
            gSettings.saveDisabled = 1;
            const juce::ScopedLock sl(store->getLock());
            store->readOnly = true;
        }
        else
        {
            gSettings.saveDisabled = 0;
            {
                // The merged keys differ from the file on disk.
                const juce::ScopedLock sl(store->getLock());
                store->needsWriting = true;
            }
            SaveSettings();
        }

        // 9. What the new values change.
        sceneChanged = SceneChanged(*before, gSettings);
        machineChanged = MachineChanged(*before, gSettings);
    });
    // The settings are final (the connection wrote the firmware's version and
    // serial): the engine polls the new connection again.
    engineHold.Release();

    // 11 to 14. The scene and the timers, the custom colour set and the
    // window's title.
    Window::SettingsLoaded(sceneChanged || machineChanged);

    // 15. The kinematics model: a new one for another id (swapped under the
    // kinematics lock while the engine may decode a status with the old
    // one), else the same object with the new parameters.
    ApplyCurrentKinematics();

    // 16 to 21. The machine interpreter from the profile's files. The S of
    // a turning spindle stays for its next start; its spindle and coolant
    // then take what the new connection runs.
    {
        std::lock_guard<PiRecursiveMutex> guard(gInterpreter.sharedLock);
        auto& modal = gInterpreter.state.modal;
        const bool turning = modal.spindle != 0;
        const double spindleRpm = modal.spindleRpm;
        Interpreter::SetupMachineInterpreter(gInterpreter, GetProfileFolder());
        if (turning)
            modal.spindleRpm = spindleRpm;
    }
    MachineConnectedAnew();

    // 22. The new connection's first status, at most 500 ms.
    if (MachineState* m = gMachineState)
        WaitForEmptyControllerBuffer(*m, 500);

    // 23. The layout in the new settings, and the command states (the
    // spindle's and the coolant's ticks).
    Window::ApplyDisplaySettings();
    RefreshCommands();
}

void Command::On_File_LanguageID(int index)
{
    Translations* translations = gTranslations;
    if (translations == nullptr)
        return;
    const LanguageEntry* entry = translations->GetLanguage(index);
    if (entry == nullptr)
        return;
    const juce::String fileName = entry->fileName;
    if (translations->LoadLanguage(fileName) || fileName.isEmpty())
    {
        // The settings field holds 259 characters and its terminator.
        CopyToWide(gSettings.lang, (int) std::size(gSettings.lang), (int) std::size(gSettings.lang) - 1, fileName);
    }
    else
    {
        // The language in use stays.
        const juce::String previous = WideToString(gSettings.lang, (int) std::size(gSettings.lang));
        Report::Log(("The language file " + Translations::GetLanguageFolder().getChildFile(fileName).getFullPathName()
                          + " could not be read; the language stays as it was")
                             .toStdString());
        translations->LoadLanguage(previous);
    }

    for (int id = 0; id < kCount; ++id)
        if (CommandItem* item = GetItem(id))
            UpdateItemText(item);
    // The toolbar buttons' tooltips and the layout.
    Window::CommandNamesChanged(*this);
    Refresh();
}
