// gcode-run: runs a G-code program through the interpreter, the motion
// engine's ring and the trajectory planner in simulated time, against a
// recording stand-in for the controller, and prints what the machine would do.
// The program runs through the machine's interpreter set up from the profile,
// as the engine runs it (its arcs split at curveTolerance).
//
//   gcode-run [--profile DIR] [--set KEY=VALUE]... [--planner NAME] [--trace]
//             [--pause-at T:R] [--stop-at T] [--hardstop-at T] [--abort-at T:N]
//             [--override-at T:F] [--max-time S] [--engine [--world FILE]]
//             FILE | --macro ID
//   gcode-run --help
//
// --profile DIR   settings, coordinate systems, tool table and parameters of
//                 the profile folder DIR (default: a fresh profile with the
//                 default settings, removed at exit)
// --set KEY=VALUE a settings key ("motorMaxAcceleration1" is Y's), the key's
//                 range rule applied; may be repeated
// --planner NAME  v1 (default) the axis-space planner; v2 the motor-space
//                 planner, through the profile's kinematics model (the
//                 positions printed and measured are then motor positions);
//                 with --engine it is registered with the engine as a host
//                 registers its planner
// --trace         first prints per move period "p T X Y Z A B C U V W" (T the
//                 period's end), per other record "r T Type line", per
//                 backlash announcement "b T" and the nine backlash amounts
// --pause-at T:R  pauses after the period reaching machine time T and resumes
//                 R seconds after standstill
// --stop-at T     soft stop after the period reaching T
// --hardstop-at T hard stop after the period reaching T
// --abort-at T:N  posts the event code N (a non-zero integer; negative asks
//                 for a ramp to rest first) after the period reaching T, as
//                 the controller would
// --override-at T:F  sets speedFeedOverride to F after the period reaching T
// --max-time S    machine time limit in seconds (default 86400); with
//                 --engine also the job's wall time limit
// --engine        runs FILE as a job of the real motion engine (its thread,
//                 the ring, the planner) in real time against the controller
//                 the profile's settings name (connectionPrimary...; the
//                 simulated controller for a fresh profile): operator and
//                 program dialogs are answered OK, engine alerts go to
//                 standard error (an error alert gives exit code 1), the
//                 summary comes from the commands the controller's driver
//                 accepted, "end" is the position the controller reports at
//                 the end and "wall" the elapsed time; the times of
//                 --pause-at, --stop-at, --hardstop-at, --abort-at and
//                 --override-at act through the engine's controls; SIGUSR1 or
//                 SIGINT during the job gives the emergency stop (exit code 1,
//                 state 8); a controller that cannot be connected gives exit
//                 code 1; --trace is not available
// --world FILE    (with --engine) the simulated workshop of FILE (switches and
//                 surfaces, see controller/SimWorkshop.h) installed on the
//                 simulated controller; "carriage X Y Z A B C U V W" (its
//                 carriage at the end) follows the summary
// --macro ID      runs the built-in macro of the command id in place of FILE
// --dialog LABEL=VALUE  (with --engine) the program dialog's field LABEL
//                 gets VALUE (other fields keep their defaults); may be
//                 repeated. A VALUE outside the field's range cancels the
//                 dialog and fails the run (exit code 1), as the form refuses it;
//                 a LABEL that no dialog of the program has fails it too
// --param NAME    (with --engine) "param NAME VALUE" of the named parameter
//                 after the summary; may be repeated
// With --world, --macro or --dialog, each message dialog prints "dialog TEXT"
// and each probe move of the simulated controller "probe tripped X .. W" or
// "probe missed X .. W" (the motor position then).
//
// Program pauses (M0, M1) resume at once. The summary ("%.6f"):
//   time T         steps x cycleTime + dwells + pauses
//   steps N        move output periods
//   state S NAME   the planner's final state
//   end X Y Z A B C U V W
//   axis L v V vlimit V a A alimit A d D dlimit D    per axis, limits motorMax*
//   path v V vlimit V a A alimit A d D dlimit D      XYZ speed and tangential
//                                                    acceleration, motionMax*
//   wall W         seconds spent in the planner
// Velocities are the change per period / cycleTime (at rest before and
// after); accelerations the change of velocity / cycleTime, under a while the
// speed grows, else under d.
//
// --help (or -h) prints the usage and the options on standard output and
// exits with 0.
//
// Exit codes: 0 the End record was reached or a requested stop or event
// completed, or --help;
// 1 the planner ended in an error state or the interpreter failed (the text
// goes to standard error, the summary is printed), or FILE could not be
// opened, its load was refused (a zero byte, an overlong line) or it holds
// no line (an empty file, a folder): the reason goes to standard error and
// nothing is printed; 2 bad arguments; 3 no output for 10^6 planner steps or
// machine time over --max-time.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <juce_core/juce_core.h>

#include "EngineRun.h"
#include "PlannerDriver.h"
#include "core/SafeFile.h"
#include "core/TextHelpers.h"
#include "interp/CodeTables.h"
#include "interp/Interp.h"
#include "interp/LineList.h"
#include "controller/SimWorkshop.h"
#include "machinecmds/BuiltInMacros.h"
#include "kinematics/KinematicsBase.h"
#include "motion/MotionInterpKin.h"
#include "kinematics/KinematicsParams.h"
#include "settings/MySettings.h"
#include "settings/Profile.h"
#include "settings/Settings.h"

namespace
{
void Usage(FILE* out = stderr)
{
    std::fprintf(out, "usage: gcode-run [--profile DIR] [--set KEY=VALUE]... [--planner NAME] [--trace] "
                      "[--pause-at T:R] [--stop-at T] [--hardstop-at T] [--abort-at T:N] [--override-at T:F] "
                      "[--max-time S] [--engine [--world FILE]] FILE | --macro ID\n");
}

// --help: the usage and what each option does, on standard output.
void Help()
{
    Usage(stdout);
    std::fputs("\n"
               "Runs a G-code program through the interpreter and the planner in simulated time and prints\n"
               "the summary (time, steps, state, end, per axis and path peaks against their limits, wall).\n"
               "\n"
               "  --profile DIR      the profile folder DIR (default: a fresh profile, removed at exit)\n"
               "  --set KEY=VALUE    a settings key, its range rule applied; may be repeated\n"
               "  --planner NAME     v1 (default) or v2\n"
               "  --trace            per period \"p T X..W\", per other record \"r T Type line\", per backlash \"b T ...\"\n"
               "  --pause-at T:R     pause at machine time T, resume R seconds after standstill\n"
               "  --stop-at T        soft stop at machine time T\n"
               "  --hardstop-at T    hard stop at machine time T\n"
               "  --abort-at T:N     post the event code N at machine time T\n"
               "  --override-at T:F  set the feed override to F at machine time T\n"
               "  --max-time S       machine time limit in seconds (default 86400)\n"
               "  --engine           run as a job of the real motion engine against the profile's controller\n"
               "  --world FILE       (with --engine) the simulated workshop of FILE\n"
               "  --dialog LABEL=VALUE  (with --engine) a program dialog field's value; may be repeated\n"
               "  --param NAME       (with --engine) print the named parameter after the summary; may be repeated\n"
               "  --macro ID         run the built-in macro of the command id in place of FILE\n"
               "  --help             this text\n"
               "\n"
               "Exit codes: 0 done, 1 error, 2 bad arguments, 3 stuck or over --max-time.\n",
               stdout);
}

// A whole text as a finite number.
bool ParseNumber(const std::string& text, double* out)
{
    const char* begin = text.c_str();
    const char* end = begin;
    const double v = StrToDouble(begin, &end);
    if (end == begin || *end != '\0' || !std::isfinite(v))
        return false;
    *out = v;
    return true;
}

// "A:B" as two numbers.
bool ParsePair(const std::string& text, double* a, double* b)
{
    const size_t colon = text.find(':');
    return colon != std::string::npos && ParseNumber(text.substr(0, colon), a) &&
           ParseNumber(text.substr(colon + 1), b);
}

void LoadProfileSettings(const juce::File& folder)
{
    auto store = std::make_unique<MySettings>(folder.getChildFile(ProfileFiles::Settings), "Settings");
    store->readOnly = true;
    gMySettings = store.get();
    LoadSettings();
    LoadKinematicsSettings();
    gMySettings = nullptr;
}

int BadArgument(const std::string& text)
{
    std::fprintf(stderr, "%s\n", text.c_str());
    Usage();
    return 2;
}
} // namespace

int main(int argc, char** argv)
{
    juce::String profile;
    juce::String file;
    bool trace = false;
    bool engine = false;
    std::string worldFile;
    int macroId = 0;
    EngineRun::Extras extras;
    std::vector<std::string> params;
    std::string plannerName = "v1";
    std::vector<std::pair<std::string, std::string>> sets;
    PlannerDriver::RunOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--help" || arg == "-h") {
            Help();
            return 0;
        } else if (arg == "--profile" && hasValue) {
            profile = juce::String::fromUTF8(argv[++i]);
        } else if (arg == "--set" && hasValue) {
            const std::string kv = argv[++i];
            const size_t eq = kv.find('=');
            if (eq == std::string::npos || eq == 0)
                return BadArgument("--set needs KEY=VALUE: " + kv);
            sets.emplace_back(kv.substr(0, eq), kv.substr(eq + 1));
        } else if (arg == "--planner" && hasValue) {
            plannerName = argv[++i];
            if (plannerName != "v1" && plannerName != "v2")
                return BadArgument("Unknown planner (v1 or v2): " + plannerName);
        } else if (arg == "--trace") {
            trace = true;
        } else if (arg == "--engine") {
            engine = true;
        } else if (arg == "--world" && hasValue) {
            worldFile = argv[++i];
        } else if (arg == "--dialog" && hasValue) {
            const std::string kv = argv[++i];
            const size_t eq = kv.find('=');
            double v = 0;
            if (eq == std::string::npos || eq == 0 || !ParseNumber(kv.substr(eq + 1), &v))
                return BadArgument("--dialog needs LABEL=VALUE: " + kv);
            extras.dialogValues.emplace_back(kv.substr(0, eq), v);
        } else if (arg == "--param" && hasValue) {
            params.emplace_back(argv[++i]);
        } else if (arg == "--macro" && hasValue) {
            double id = 0;
            if (!ParseNumber(argv[++i], &id) || id != std::floor(id) || id < 1 || id > 100000 ||
                BuiltInMacroText(static_cast<int>(id)).empty())
                return BadArgument(std::string("--macro needs the id of a built-in macro: ") + argv[i]);
            macroId = static_cast<int>(id);
        } else if (arg == "--pause-at" && hasValue) {
            if (!ParsePair(argv[++i], &options.pauseAt, &options.pauseResume) || options.pauseAt < 0 ||
                options.pauseResume < 0)
                return BadArgument(std::string("--pause-at needs T:R, both 0 or more: ") + argv[i]);
        } else if (arg == "--stop-at" && hasValue) {
            if (!ParseNumber(argv[++i], &options.stopAt) || options.stopAt < 0)
                return BadArgument(std::string("--stop-at needs a time of 0 or more: ") + argv[i]);
        } else if (arg == "--hardstop-at" && hasValue) {
            if (!ParseNumber(argv[++i], &options.hardStopAt) || options.hardStopAt < 0)
                return BadArgument(std::string("--hardstop-at needs a time of 0 or more: ") + argv[i]);
        } else if (arg == "--abort-at" && hasValue) {
            double code = 0;
            if (!ParsePair(argv[++i], &options.abortAt, &code) || options.abortAt < 0 || code == 0 ||
                code != std::floor(code) || code < -2147483648.0 || code > 2147483647.0)
                return BadArgument(std::string("--abort-at needs T:N with T 0 or more and N a non-zero integer: ") +
                                   argv[i]);
            options.abortCode = static_cast<uint32_t>(static_cast<int32_t>(code));
        } else if (arg == "--override-at" && hasValue) {
            if (!ParsePair(argv[++i], &options.overrideAt, &options.overrideValue) || options.overrideAt < 0)
                return BadArgument(std::string("--override-at needs T:F with T 0 or more: ") + argv[i]);
        } else if (arg == "--max-time" && hasValue) {
            if (!ParseNumber(argv[++i], &options.maxTime) || !(options.maxTime > 0))
                return BadArgument(std::string("--max-time needs a time above 0: ") + argv[i]);
        } else if (arg.size() > 1 && arg[0] == '-' && arg[1] == '-') {
            return BadArgument("Unknown or incomplete option: " + arg);
        } else if (file.isEmpty()) {
            file = juce::String::fromUTF8(argv[i]);
        } else {
            return BadArgument("Only one program file: " + arg);
        }
    }
    if (file.isEmpty() == (macroId == 0)) {
        if (macroId != 0)
            return BadArgument("Either FILE or --macro ID");
        Usage();
        return 2;
    }
    if ((!worldFile.empty() || !extras.dialogValues.empty() || !params.empty()) && !engine)
        return BadArgument("--world, --dialog and --param need --engine");
    extras.printEvents = !worldFile.empty() || macroId != 0 || !extras.dialogValues.empty();
    if (!worldFile.empty()) {
        auto workshop = std::make_shared<SimWorkshop>();
        std::string error;
        const juce::File path = juce::File::getCurrentWorkingDirectory().getChildFile(juce::String::fromUTF8(worldFile.c_str()));
        if (!workshop->Load(path.getFullPathName().toStdString(), &error)) {
            std::fprintf(stderr, "%s: %s\n", worldFile.c_str(), error.c_str());
            return 1;
        }
        extras.workshop = workshop;
    }
    if (engine && trace)
        return BadArgument("--trace is not available with --engine");

    bool temporary = false;
    juce::File folder;
    if (profile.isNotEmpty()) {
        folder = juce::File::getCurrentWorkingDirectory().getChildFile(profile);
        if (!folder.isDirectory())
            return BadArgument("Profile folder not found: " + folder.getFullPathName().toStdString());
    } else {
        folder = CreateFreshFolder("gcode-run");
        temporary = true;
        if (folder == juce::File()) {
            std::fprintf(stderr, "Unable to create a temporary profile\n");
            return 1;
        }
    }
    struct RemoveTemp
    {
        juce::File folder;
        bool remove;
        ~RemoveTemp()
        {
            if (remove)
                folder.deleteRecursively();
        }
    } removeTemp{folder, temporary};

    LoadProfileSettings(folder);
    for (const auto& kv : sets) {
        std::string error;
        if (!PlannerDriver::ApplySetting(kv.first, kv.second, &error))
            return BadArgument(error);
    }
    Interpreter::InitCodeTables();
    Interpreter::SetupMachineInterpreter(gInterpreter, folder);

    Interpreter::LineListCls program;
    const juce::File input = juce::File::getCurrentWorkingDirectory().getChildFile(file);
    if (macroId != 0) {
        const std::string& text = BuiltInMacroText(macroId);
        program.LoadFromMemory(text.c_str(), static_cast<int>(text.size()));
    } else if (program.LoadFromPath(input.getFullPathName()) < 0) {
        // A named pipe, a device or a folder is refused unopened: the reason.
        const std::string why = program.GetLoadError();
        std::fprintf(stderr, "Unable to open file: %s\n",
                     why.empty() ? input.getFullPathName().toRawUTF8() : why.c_str());
        return 1;
    } else if (!program.GetLoadError().empty()) {
        // A refused load (a zero byte, an overlong line) leaves nothing to
        // run: its reason, not the summary of an empty run.
        std::fprintf(stderr, "%s: %s\n", input.getFullPathName().toRawUTF8(), program.GetLoadError().c_str());
        return 1;
    }
    if (program.BuildIndex() <= 0) {
        // Nothing was read (an empty file, a folder): no program to run.
        std::fprintf(stderr, "%s: Program is empty\n", input.getFullPathName().toRawUTF8());
        return 1;
    }

    options.trace = trace ? stdout : nullptr;
    options.machineInterpreter = true;
    std::unique_ptr<MotionInterpKin> kin;
    if (plannerName == "v2") {
        // The profile's kinematics model; the planner is large and lives on
        // the heap, as a host would make it.
        ApplyCurrentKinematics(true);
        kin = std::make_unique<MotionInterpKin>();
        options.planner = kin.get();
    }
    const PlannerDriver::RunResult result =
        engine ? EngineRun::Run(program, options, &extras) : PlannerDriver::Run(program, options);
    kin.reset();
    DeleteKinematics();
    const std::string summary = PlannerDriver::FormatSummary(result);
    std::fwrite(summary.data(), 1, summary.size(), stdout);
    for (const std::string& name : params)
        std::printf("param %s %.6f\n", name.c_str(), gInterpreter.state.globalParams.GetNamedParam(name.c_str()));
    if (extras.workshop != nullptr) {
        std::printf("carriage");
        for (int i = 0; i < 9; ++i)
            std::printf(" %.6f", extras.carriage.axis[i]);
        std::printf("\n");
    }
    std::fflush(stdout);
    if (result.exitCode != 0 && !result.error.empty())
        std::fprintf(stderr, "%s\n", result.error.c_str());
    return result.exitCode;
}
