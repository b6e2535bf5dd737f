// import-run: runs a drawing or point-list import headless and prints the
// program it makes; or exports a program's path.
//
//   import-run --kind csv|paths|dxf|hpgl|gerber|drill [--profile DIR]
//              [--set KEY=VALUE]... [--option NAME=VALUE]... [--print-options]
//              [--detect] [--messages] [--max-time S] FILE
//   import-run --export csv|dxf --out TARGET [--profile DIR]
//              [--set KEY=VALUE]... [--messages] [--max-time S] PROGRAM
//
// --kind K          the import: csv (point list), paths (layers of paths,
//                   the text format of src/import/PathsImport.h, written with
//                   the CAD import options), dxf, hpgl, gerber, drill
// --profile DIR     the settings of the profile folder DIR (default: a fresh
//                   profile with the default settings, removed at exit)
// --set KEY=VALUE   a settings key, the key's range rule applied; repeatable
// --option N=V      after the kind's option record was filled from the
//                   settings as the import command fills it: sets its field N
//                   (flags 0, 1, true or false); repeatable
// --print-options   prints the record, "NAME=VALUE" per field in order, and
//                   exits (the CSV import has no record: nothing is printed)
// --detect          drill: prints the five file-format fields that detection
//                   found ("NAME=VALUE") and exits. The drill import always
//                   detects them first, as its option dialog does; --option
//                   then overrides them.
// --export K        loads PROGRAM, sets up the machine interpreter from the
//                   profile, exports the program's path as CSV or DXF into
//                   TARGET and waits for the end of the export
// --messages        writes each import message to standard error as it
//                   arrives: "progress V", "state N"
// --max-time S      seconds to wait for the end state (default 600)
//
// The loaded program is emptied, the kind's start called, and the posted
// calls are run until the end state comes; then the loaded program is
// printed, one line per line.
//
// The profile folder's "Scripts.txt" serves the imports with "Enable
// Scripts" on. What a script shows with msg is written to standard error as
// "msg TEXT" (the box is closed at once), and the lines the import wrote to
// the log, after the import, as "log TEXT".
//
// A paths import that fails writes its reason to standard error:
// "import-run: " and the reason (for example "line 3: a point before any
// path").
//
// Exit codes: 0 state 5 (finished); 1 state 6 (failed); 2 bad arguments, an
// unknown kind or field; 3 no state within
// --max-time. An export: 0 completed true; 1 completed false, or nothing
// exported (an empty program or an unreadable one); 3 no completion within
// --max-time. The log lines of a failure go to standard error.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <juce_core/juce_core.h>

#include "PlannerDriver.h"
#include "ToolProfile.h"
#include "app/Command.h"
#include "core/TextHelpers.h"
#include "import/CSV2GCode.h"
#include "import/Dxf2GCode.h"
#include "import/GCode2CSV.h"
#include "import/GCode2Dxf.h"
#include "import/Gerber2GCode.h"
#include "import/HPGL2GCode.h"
#include "import/ImportFrame.h"
#include "import/ImportOptions.h"
#include "import/ImportScript.h"
#include "import/NCDrill2GCode.h"
#include "interp/CodeTables.h"
#include "interp/Interp.h"
#include "import/PathsImport.h"
#include "interp/LineList.h"
#include "settings/Settings.h"
#include "core/Report.h"

namespace
{
const char* const kUsage = "usage: import-run --kind csv|paths|dxf|hpgl|gerber|drill [--profile DIR] "
                           "[--set KEY=VALUE]... [--option NAME=VALUE]... [--print-options] [--detect] "
                           "[--messages] [--max-time S] FILE\n"
                           "       import-run --export csv|dxf --out TARGET [--profile DIR] [--set KEY=VALUE]... "
                           "[--messages] [--max-time S] PROGRAM\n";

int BadArgument(const std::string& text)
{
    std::fprintf(stderr, "import-run: %s\n%s", text.c_str(), kUsage);
    return 2;
}

// The end state and, with --messages, every message on standard error.
class Messages : public ImportMessageReceiver
{
public:
    explicit Messages(bool show) : print(show) {}
    void ImportProgress(double value) override
    {
        if (print)
            std::fprintf(stderr, "progress %g\n", value);
    }
    void ImportState(int code) override
    {
        if (print)
            std::fprintf(stderr, "state %d\n", code);
        state = code;
    }
    int state = 0;

private:
    bool print;
};

// An option record with its fields by name.
template <typename Record>
int ApplyOptions(Record& record, const std::vector<std::pair<std::string, std::string>>& options, bool printIt)
{
    for (const auto& nv : options) {
        const auto* f = FindImportOptionField<Record>(juce::String::fromUTF8(nv.first.c_str()));
        if (f == nullptr)
            return BadArgument("Unknown option field: " + nv.first);
        if (!f->SetText(record, juce::String::fromUTF8(nv.second.c_str())))
            return BadArgument("Not a value of field " + nv.first + ": " + nv.second);
    }
    if (printIt)
        for (const auto& f : Record::Fields())
            std::printf("%s=%s\n", f.name, f.GetText(record).toRawUTF8());
    return 0;
}

void PrintProgram()
{
    std::vector<char> line(Interpreter::kLineListLineBuffer);
    for (int n = 0; n < gProgram.GetLineCount(); ++n) {
        const int length = gProgram.GetLine(n, line.data(), (int)line.size());
        if (length < 0)
            continue;
        std::fwrite(line.data(), 1, (size_t)std::min(length, (int)line.size() - 1), stdout);
        std::fputc('\n', stdout);
    }
    std::fflush(stdout);
}

void PrintLog()
{
    for (const std::string& line : Report::LogLines())
        std::fprintf(stderr, "%s\n", line.c_str());
}

// Runs the posted calls until done() or the deadline; false at the deadline.
template <typename Done>
bool RunPostedUntil(const Done& done, double maxTime)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(maxTime);
    while (!done()) {
        if (RunPostedCalls() == 0) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    return true;
}

// The result of an export: 0 running, 1 true, 2 false.
std::atomic<int> gExportResult{0};

void ExportDone(bool ok)
{
    gExportResult.store(ok ? 1 : 2);
}

int RunExportTool(const std::string& kind, const juce::String& target, const ToolProfile& folder,
                  const juce::String& programPath, bool messages, double maxTime)
{
    Interpreter::InitCodeTables();
    Interpreter::SetupMachineInterpreter(gInterpreter, folder.Folder());
    gProgram.Clear();
    if (gProgram.LoadFromPath(programPath) < 0 || gProgram.BuildIndex() < 0) {
        // A named pipe, a device or a folder is refused unopened: the reason.
        const std::string why = gProgram.GetLoadError();
        std::fprintf(stderr, "import-run: unable to read the program %s\n",
                     why.empty() ? programPath.toRawUTF8() : why.c_str());
        return 1;
    }
    Messages receiver(messages);
    SetImportMessageReceiver(&receiver);
    const bool started = kind == "csv" ? GCode2CSV::Start(target, &ExportDone) : GCode2Dxf::Start(target, &ExportDone);
    if (!started) {
        SetImportMessageReceiver(nullptr);
        std::fprintf(stderr, "import-run: the program has no lines; nothing exported\n");
        return 1;
    }
    const bool done = RunPostedUntil([] { return gExportResult.load() != 0; }, maxTime);
    RunPostedCalls();
    SetImportMessageReceiver(nullptr);
    if (!done) {
        std::fprintf(stderr, "import-run: the export did not end within %g s\n", maxTime);
        std::fflush(stderr);
        std::_Exit(3);   // the export thread still runs
    }
    if (gExportResult.load() != 1) {
        PrintLog();
        return 1;
    }
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    std::string kind;
    juce::String profile;
    juce::String file;
    bool printOptions = false;
    bool detect = false;
    std::string exportKind;
    juce::String target;
    bool messages = false;
    double maxTime = 600;
    std::vector<std::pair<std::string, std::string>> sets;
    std::vector<std::pair<std::string, std::string>> options;
    auto splitPair = [](const std::string& kv, std::vector<std::pair<std::string, std::string>>& into) {
        const size_t eq = kv.find('=');
        if (eq == std::string::npos || eq == 0)
            return false;
        into.emplace_back(kv.substr(0, eq), kv.substr(eq + 1));
        return true;
    };
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--kind" && hasValue) {
            kind = argv[++i];
        } else if (arg == "--profile" && hasValue) {
            profile = juce::String::fromUTF8(argv[++i]);
        } else if (arg == "--set" && hasValue) {
            if (!splitPair(argv[++i], sets))
                return BadArgument(std::string("--set needs KEY=VALUE: ") + argv[i]);
        } else if (arg == "--option" && hasValue) {
            if (!splitPair(argv[++i], options))
                return BadArgument(std::string("--option needs NAME=VALUE: ") + argv[i]);
        } else if (arg == "--print-options") {
            printOptions = true;
        } else if (arg == "--detect") {
            detect = true;
        } else if (arg == "--export" && hasValue) {
            exportKind = argv[++i];
        } else if (arg == "--out" && hasValue) {
            target = juce::String::fromUTF8(argv[++i]);
        } else if (arg == "--messages") {
            messages = true;
        } else if (arg == "--max-time" && hasValue) {
            const char* text = argv[++i];
            const char* end = text;
            maxTime = StrToDouble(text, &end);
            if (end == text || *end != '\0' || !std::isfinite(maxTime) || !(maxTime > 0))
                return BadArgument(std::string("--max-time needs a time above 0: ") + text);
        } else if (arg.size() > 1 && arg[0] == '-' && arg[1] == '-') {
            return BadArgument("Unknown or incomplete option: " + arg);
        } else if (file.isEmpty()) {
            file = juce::String::fromUTF8(argv[i]);
        } else {
            return BadArgument("Only one input file: " + arg);
        }
    }
    const std::vector<std::string> kinds = {"csv", "paths", "dxf", "hpgl", "gerber", "drill"};
    if (!exportKind.empty()) {
        if (exportKind != "csv" && exportKind != "dxf")
            return BadArgument("Unknown export (csv or dxf): " + exportKind);
        if (!kind.empty() || !options.empty() || printOptions || detect)
            return BadArgument("--export takes no --kind, --option, --print-options or --detect");
        if (target.isEmpty())
            return BadArgument("--export needs --out TARGET");
        if (file.isEmpty())
            return BadArgument("No program file");
    } else if (target.isNotEmpty()) {
        return BadArgument("--out belongs to --export");
    } else if (detect && kind != "drill") {
        return BadArgument("--detect belongs to --kind drill");
    }
    if (exportKind.empty() && kind.empty())
        return BadArgument("--kind is required");
    if (exportKind.empty() && std::find(kinds.begin(), kinds.end(), kind) == kinds.end())
        return BadArgument("Unknown kind (csv, paths, dxf, hpgl, gerber or drill): " + kind);
    if (file.isEmpty())
        return BadArgument("No input file");

    ToolProfile folder;
    std::string error;
    if (!folder.Open(profile, "import-run", &error))
        return BadArgument(error);
    folder.LoadSettings();
    for (const auto& kv : sets) {
        if (!PlannerDriver::ApplySetting(kv.first, kv.second, &error))
            return BadArgument(error);
    }

    const juce::String path = juce::File::getCurrentWorkingDirectory().getChildFile(file).getFullPathName();
    if (!exportKind.empty()) {
        const juce::String out = juce::File::getCurrentWorkingDirectory().getChildFile(target).getFullPathName();
        return RunExportTool(exportKind, out, folder, path, messages, maxTime);
    }
    int optionResult = 0;
    ImportNCDrillOptions drill;
    ImportCADOptions cad;
    ImportGerberOptions gerberRecord;
    if (kind == "csv") {
        if (!options.empty())
            return BadArgument("The csv import has no option record: " + options.front().first);
    } else if (kind == "gerber") {
        gerberRecord.FillFromSettings(path);
        optionResult = ApplyOptions(gerberRecord, options, printOptions);
    } else if (kind == "drill") {
        drill.FillFromSettings(path);
        // The file's own format first, as the option dialog presets it.
        NCDrill2GCode detector;
        detector.SetDetectFormat(true);
        detector.Convert(path);
        drill.Metric = detector.GetMetric();
        drill.KeepLeadingZeros = detector.GetKeepLeadingZeros();
        drill.KeepTrailingZeros = detector.GetKeepTrailingZeros();
        drill.FormatInteger = detector.GetFormatInteger();
        drill.FormatDecimal = detector.GetFormatDecimal();
        if (detect) {
            for (const char* name : {"Metric", "KeepLeadingZeros", "KeepTrailingZeros", "FormatInteger", "FormatDecimal"})
                std::printf("%s=%s\n", name,
                            FindImportOptionField<ImportNCDrillOptions>(name)->GetText(drill).toRawUTF8());
            return 0;
        }
        optionResult = ApplyOptions(drill, options, printOptions);
    } else {
        cad.FillFromSettings(path, kind == "dxf" ? "DXF" : kind == "hpgl" ? "HPGL/PLT" : "");
        optionResult = ApplyOptions(cad, options, printOptions);
    }
    if (optionResult != 0 || printOptions)
        return optionResult;

    Messages receiver(messages);
    SetImportMessageReceiver(&receiver);
    SetImportScriptMessageBox([](const juce::String& text) {
        std::fprintf(stderr, "msg %s\n", text.toRawUTF8());
        std::fflush(stderr);
    });
    Report::ClearLog();
    gProgram.Clear();
    PathsImportThread pathsThread;
    if (kind == "csv")
        CSV2GCodeThread::Start(path);
    else if (kind == "gerber")
        Gerber2GCodeThread::Start(gerberRecord);
    else if (kind == "drill")
        NCDrill2GCodeThread::Start(drill);
    else if (kind == "dxf")
        Dxf2GCodeThread::Start(cad);
    else if (kind == "hpgl")
        HPGL2GCodeThread::Start(cad);
    else
        pathsThread.StartConversion(cad);
    RunPostedUntil([&receiver] { return receiver.state != 0; }, maxTime);
    SetImportMessageReceiver(nullptr);
    for (const std::string& logLine : Report::LogLines())
        std::fprintf(stderr, "log %s\n", logLine.c_str());
    if (receiver.state == 0) {
        std::fprintf(stderr, "import-run: no end state within %g s\n", maxTime);
        return 3;
    }
    if (kind == "paths" && receiver.state != kImportStateFinished && pathsThread.GetError().isNotEmpty())
        std::fprintf(stderr, "import-run: %s\n", pathsThread.GetError().toRawUTF8());
    PrintProgram();
    if (receiver.state != kImportStateFinished)
        PrintLog();
    return receiver.state == kImportStateFinished ? 0 : 1;
}
