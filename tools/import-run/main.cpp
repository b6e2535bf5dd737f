// import-run: runs a drawing or point-list import headless and prints the
// program it makes.
//
//   import-run --kind csv|paths|dxf|hpgl|gerber|drill [--profile DIR]
//              [--set KEY=VALUE]... [--option NAME=VALUE]... [--print-options]
//              [--messages] [--max-time S] FILE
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
// unknown kind or field, or a kind not available yet; 3 no state within
// --max-time.

#include <algorithm>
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
#include "import/Gerber2GCode.h"
#include "import/HPGL2GCode.h"
#include "import/ImportFrame.h"
#include "import/ImportOptions.h"
#include "import/ImportScript.h"
#include "import/PathsImport.h"
#include "interp/LineList.h"
#include "settings/Settings.h"
#include "ui/mainwindow/MainForm.h"

namespace
{
const char* const kUsage = "usage: import-run --kind csv|paths|dxf|hpgl|gerber|drill [--profile DIR] "
                           "[--set KEY=VALUE]... [--option NAME=VALUE]... [--print-options] [--messages] "
                           "[--max-time S] FILE\n";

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
} // namespace

int main(int argc, char** argv)
{
    std::string kind;
    juce::String profile;
    juce::String file;
    bool printOptions = false;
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
    if (kind.empty())
        return BadArgument("--kind is required");
    if (std::find(kinds.begin(), kinds.end(), kind) == kinds.end())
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
    int optionResult = 0;
    ImportCADOptions cad;
    ImportGerberOptions gerberRecord;
    if (kind == "csv") {
        if (!options.empty())
            return BadArgument("The csv import has no option record: " + options.front().first);
    } else if (kind == "gerber") {
        gerberRecord.FillFromSettings(path);
        optionResult = ApplyOptions(gerberRecord, options, printOptions);
    } else if (kind == "drill") {
        ImportNCDrillOptions record;
        record.FillFromSettings(path);
        optionResult = ApplyOptions(record, options, printOptions);
    } else {
        cad.FillFromSettings(path, kind == "dxf" ? "DXF" : kind == "hpgl" ? "HPGL/PLT" : "");
        optionResult = ApplyOptions(cad, options, printOptions);
    }
    if (optionResult != 0 || printOptions)
        return optionResult;
    if (kind != "csv" && kind != "paths" && kind != "gerber" && kind != "dxf" && kind != "hpgl") {
        std::fprintf(stderr, "import-run: the %s import is not available yet\n", kind.c_str());
        return 2;
    }

    Messages receiver(messages);
    SetImportMessageReceiver(&receiver);
    SetImportScriptMessageBox([](const juce::String& text) {
        std::fprintf(stderr, "msg %s\n", text.toRawUTF8());
        std::fflush(stderr);
    });
    MainForm::LogClear();
    gProgram.Clear();
    PathsImportThread pathsThread;
    if (kind == "csv")
        CSV2GCodeThread::Start(path);
    else if (kind == "gerber")
        Gerber2GCodeThread::Start(gerberRecord);
    else if (kind == "dxf")
        Dxf2GCodeThread::Start(cad);
    else if (kind == "hpgl")
        HPGL2GCodeThread::Start(cad);
    else
        pathsThread.StartConversion(cad);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(maxTime);
    while (receiver.state == 0) {
        if (RunPostedCalls() == 0) {
            if (std::chrono::steady_clock::now() > deadline)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    SetImportMessageReceiver(nullptr);
    for (const std::string& logLine : MainForm::GetLogLines())
        std::fprintf(stderr, "log %s\n", logLine.c_str());
    if (receiver.state == 0) {
        std::fprintf(stderr, "import-run: no end state within %g s\n", maxTime);
        return 3;
    }
    if (kind == "paths" && receiver.state != kImportStateFinished && pathsThread.GetError().isNotEmpty())
        std::fprintf(stderr, "import-run: %s\n", pathsThread.GetError().toRawUTF8());
    PrintProgram();
    return receiver.state == kImportStateFinished ? 0 : 1;
}
