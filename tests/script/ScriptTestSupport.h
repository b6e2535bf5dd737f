#pragma once
// Helpers of the script tests: running a block made of lines, evaluating an
// expression in a context and a temporary folder.

#include <duktape.h>
#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <cstring>
#include <initializer_list>
#include <limits>
#include <string>
#include <vector>

#include "script/ScriptCls.h"
#include "core/SafeFile.h"

namespace ScriptTest {

// A context with every group enabled and no owner.
inline Interpreter::ScriptCls* MakeFull()
{
    return new Interpreter::ScriptCls(nullptr, true, true, true, true, true);
}

// A stop question that never stops.
inline bool NeverStop(void*)
{
    return false;
}

// Collects the lines into the block and runs it on the context's script
// thread, as the interpreter does.
inline bool RunLines(Interpreter::ScriptCls& script, std::initializer_list<const char*> lines)
{
    for (const char* line : lines)
        script.block.AppendLine((int)std::strlen(line), line);
    return script.RunBlock(&NeverStop, nullptr);
}

// Evaluates an expression in the context's global scope; the failure text
// (empty on success) goes to *error.
inline bool Eval(Interpreter::ScriptCls& script, const char* expression, std::string* error)
{
    duk_context* ctx = script.GetContext();
    if (ctx == nullptr) {
        *error = "no heap";
        return false;
    }
    const duk_idx_t top = duk_get_top(ctx);
    const bool ok = duk_peval_string(ctx, expression) == 0;
    *error = ok ? std::string() : std::string(duk_safe_to_string(ctx, -1));
    duk_set_top(ctx, top);
    return ok;
}

inline double EvalNumber(Interpreter::ScriptCls& script, const char* expression)
{
    duk_context* ctx = script.GetContext();
    const duk_idx_t top = duk_get_top(ctx);
    double value = std::numeric_limits<double>::quiet_NaN();
    if (duk_peval_string(ctx, expression) != 0)
        ADD_FAILURE() << expression << ": " << duk_safe_to_string(ctx, -1);
    else if (duk_is_boolean(ctx, -1))
        value = duk_get_boolean(ctx, -1) ? 1.0 : 0.0;
    else if (duk_is_number(ctx, -1))
        value = duk_get_number(ctx, -1);
    else
        ADD_FAILURE() << expression << " gave no number: " << duk_safe_to_string(ctx, -1);
    duk_set_top(ctx, top);
    return value;
}

// The value as text (String(value)), or "<error> message" when it raises.
inline std::string EvalText(Interpreter::ScriptCls& script, const char* expression)
{
    duk_context* ctx = script.GetContext();
    const duk_idx_t top = duk_get_top(ctx);
    std::string text;
    if (duk_peval_string(ctx, expression) != 0)
        text = std::string("<error> ") + duk_safe_to_string(ctx, -1);
    else
        text = duk_safe_to_string(ctx, -1);
    duk_set_top(ctx, top);
    return text;
}

// Every generated line, taken as the interpreter takes them.
inline std::vector<std::string> TakeAll(Interpreter::ScriptCls& script)
{
    std::vector<std::string> lines;
    char buffer[512];
    while (script.TakeOutputLine(buffer, (int)sizeof(buffer)) >= 0)
        lines.emplace_back(buffer);
    return lines;
}

class TempFolder {
public:
    TempFolder()
        : dir(CreateFreshFolder("brev-script-test"))
    {
        dir.createDirectory();
    }
    ~TempFolder() { dir.deleteRecursively(); }
    const juce::File& Get() const { return dir; }
    juce::File File(const juce::String& name) const { return dir.getChildFile(name); }
    // Writes the text and returns the file's full path.
    std::string Write(const juce::String& name, const std::string& text) const
    {
        juce::File f = File(name);
        f.replaceWithData(text.data(), text.size());
        return f.getFullPathName().toStdString();
    }

private:
    juce::File dir;
};

}  // namespace ScriptTest
