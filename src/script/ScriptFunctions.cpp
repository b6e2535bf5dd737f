// The native functions a script may call, and their registration.
//
// The engine reports a script error by a long jump out of the native
// function. So these functions keep no object with a destructor alive while
// they call the engine: texts are built in plain buffers first.
//
// Arguments: a missing or non-numeric argument reads as NaN where a number
// is expected, 0 where an integer is expected and "" where a text is expected.
// A number given where an integer is expected is cut towards zero; a NaN,
// an infinity or a number outside the 32-bit range is never converted
// (Div and Rem then give NaN, IntToStr raises a RangeError).

#include "script/ScriptFunctions.h"

#include <sys/stat.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "core/SafeFile.h"
#include "core/TextHelpers.h"
#include "interp/LineList.h"
#include "script/ScriptAccess.h"
#include "script/ScriptCls.h"
#include "script/ScriptHeapLink.h"
#include "core/Report.h"

namespace Interpreter {

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kPi = 3.141592653589793;
const double kE = 2.718281828459045;

// Longest text NumToStr gives.
constexpr int kNumTextMax = 27;

// ---------------------------------------------------------------------------
// Arguments

double NumArg(duk_context* ctx, duk_idx_t idx)
{
    return duk_is_number(ctx, idx) ? duk_get_number(ctx, idx) : kNaN;
}

const char* TextArg(duk_context* ctx, duk_idx_t idx)
{
    const char* text = duk_get_string(ctx, idx);
    return text != nullptr ? text : "";
}

// False when the number cannot be a 32-bit integer (NaN, infinite, out of range).
bool ToInt32(double v, int* out)
{
    if (!(v > -2147483649.0 && v < 2147483648.0))
        return false;
    *out = (int)v;
    return true;
}

bool IntArg(duk_context* ctx, duk_idx_t idx, int* out)
{
    *out = 0;
    if (!duk_is_number(ctx, idx))
        return true;
    return ToInt32(duk_get_number(ctx, idx), out);
}

// Number texts use the point whatever the C locale says.
void PointDecimal(char* text)
{
    for (char* p = text; *p != 0; ++p)
        if (*p == ',')
            *p = '.';
}

// A script given up by its waiting side runs on alone: every function that
// reaches beyond the heap raises this instead.
constexpr const char* kStoppedText = "Script stopped";

bool Stopped(duk_context* ctx)
{
    ScriptHeapLink* link = ScriptLinkOf(ctx);
    return link != nullptr && link->Stopped();
}

// ---------------------------------------------------------------------------
// Global functions

// Reads a whole regular file into a buffer on the value stack. 0 on success,
// -1 when the file cannot be opened or read.
int PushFileText(duk_context* ctx, const char* name, duk_size_t* size)
{
    if (name[0] == 0)
        return -1;
    // Opened without waiting: a named pipe or a device is refused.
    FILE* file = OpenInputFile(name);
    if (file == nullptr)
        return -1;
    struct stat info;
    if (fstat(fileno(file), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0
        || (uint64_t)info.st_size > (uint64_t)INT32_MAX) {
        std::fclose(file);
        return -1;
    }
    const size_t length = (size_t)info.st_size;
    char* buffer = static_cast<char*>(duk_push_fixed_buffer(ctx, length + 1));
    const size_t got = length > 0 ? std::fread(buffer, 1, length, file) : 0;
    std::fclose(file);
    if (got != length) {
        duk_pop(ctx);
        return -1;
    }
    buffer[length] = 0;
    *size = length;
    return 0;
}

duk_ret_t Js_Include(duk_context* ctx)
{
    if (Stopped(ctx))
        return duk_error(ctx, DUK_ERR_ERROR, kStoppedText);
    const char* name = TextArg(ctx, 0);
    duk_size_t size = 0;
    if (PushFileText(ctx, name, &size) != 0)
        return duk_error(ctx, DUK_ERR_ERROR, "Include: cannot open \"%s\"", name);
    const char* text = static_cast<const char*>(duk_get_buffer(ctx, -1, nullptr));
    // The file ends at a zero byte, as a program text does.
    size = strnlen(text, size);

    ScriptHeapLink* link = ScriptLinkOf(ctx);
    if (link != nullptr) {
        if (link->includeDepth >= kScriptIncludeDepthMax)
            return duk_error(ctx, DUK_ERR_RANGE_ERROR, "Include: \"%s\" nested too deeply", name);
        ++link->includeDepth;
    }
    const duk_int_t rc = duk_peval_lstring(ctx, size > 0 ? text : "", size);
    if (link != nullptr && link->includeDepth > 0)
        --link->includeDepth;
    if (rc != DUK_EXEC_SUCCESS) {
        // A failure inside a nested Include already names its file: pass it on.
        if (duk_is_error(ctx, -1)) {
            duk_get_prop_string(ctx, -1, "message");
            const char* inner = duk_get_string(ctx, -1);
            const bool nested = inner != nullptr && std::strncmp(inner, "Include: ", 9) == 0;
            duk_pop(ctx);
            if (nested)
                return duk_throw(ctx);
        }
        const char* message = duk_safe_to_string(ctx, -1);
        return duk_error(ctx, DUK_ERR_ERROR, "Include: \"%s\": %s", name, message);
    }
    return 0;
}

duk_ret_t Js_Debug(duk_context* ctx)
{
    if (Stopped(ctx))
        return duk_error(ctx, DUK_ERR_ERROR, kStoppedText);
    const char* text = TextArg(ctx, 0);
    std::fputs(text, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
    return 0;
}

duk_ret_t Js_Print(duk_context* ctx)
{
    if (Stopped(ctx))
        return duk_error(ctx, DUK_ERR_ERROR, kStoppedText);
    const char* text = TextArg(ctx, 0);
    std::fputs(text, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
    char line[kScriptPrintLogMax + 1];
    CopyTextLimited(line, text, kScriptPrintLogMax);
    Report::Log(line);
    return 0;
}

// ---------------------------------------------------------------------------
// Utils

duk_ret_t Js_IntToStr(duk_context* ctx)
{
    int value = 0;
    if (!IntArg(ctx, 0, &value))
        return duk_error(ctx, DUK_ERR_RANGE_ERROR, "IntToStr: %f is not a 32-bit integer", NumArg(ctx, 0));
    char text[16];
    std::snprintf(text, sizeof(text), "%d", value);
    duk_push_string(ctx, text);
    return 1;
}

duk_ret_t Js_NumToStr(duk_context* ctx)
{
    char text[kNumTextMax + 1];
    const double value = NumArg(ctx, 0);
    const int n = std::snprintf(text, sizeof(text), "%f", value);
    // A cut-off number would be a different number: refuse it.
    if (n < 0 || n > kNumTextMax)
        return duk_error(ctx, DUK_ERR_RANGE_ERROR, "NumToStr: the number needs more than %d characters",
                         kNumTextMax);
    PointDecimal(text);
    duk_push_string(ctx, text);
    return 1;
}

duk_ret_t Js_StrToInt(duk_context* ctx)
{
    duk_push_number(ctx, std::round(StrToDouble(TextArg(ctx, 0), nullptr)));
    return 1;
}

duk_ret_t Js_StrToNum(duk_context* ctx)
{
    duk_push_number(ctx, StrToDouble(TextArg(ctx, 0), nullptr));
    return 1;
}

// ---------------------------------------------------------------------------
// Math

template <double (*F)(double)>
duk_ret_t Unary(duk_context* ctx)
{
    duk_push_number(ctx, F(NumArg(ctx, 0)));
    return 1;
}

template <double (*F)(double, double)>
duk_ret_t Binary(duk_context* ctx)
{
    duk_push_number(ctx, F(NumArg(ctx, 0), NumArg(ctx, 1)));
    return 1;
}

double FAbs(double x) { return std::fabs(x); }
double FRound(double x) { return std::round(x); }
double FFloor(double x) { return std::floor(x); }
double FCeil(double x) { return std::ceil(x); }
// Towards zero; a value that is no number (NaN, infinite) stays no number.
double FTrunc(double x) { return std::isfinite(x) ? std::trunc(x) : kNaN; }
double FMod(double a, double b) { return std::fmod(a, b); }
double FPow(double a, double b) { return std::pow(a, b); }
double FSqr(double x) { return x * x; }
double FSqrt(double x) { return std::sqrt(x); }
double FCbrt(double x) { return std::cbrt(x); }
double FSin(double x) { return std::sin(x); }
double FCos(double x) { return std::cos(x); }
double FTan(double x) { return std::tan(x); }
double FASin(double x) { return std::asin(x); }
double FACos(double x) { return std::acos(x); }
double FATan(double x) { return std::atan(x); }
double FATan2(double a, double b) { return std::atan2(a, b); }
double FR2D(double x) { return x * 180.0 / kPi; }
double FD2R(double x) { return x * kPi / 180.0; }
double FExp(double x) { return std::exp(x); }
double FExp2(double x) { return std::exp2(x); }
double FExp10(double x) { return std::pow(10.0, x); }
double FLog(double x) { return std::log(x); }
double FLog2(double x) { return std::log2(x); }
double FLog10(double x) { return std::log10(x); }
double FMin(double a, double b) { return a < b ? a : b; }
double FMax(double a, double b) { return a > b ? a : b; }

duk_ret_t Js_Pi(duk_context* ctx)
{
    duk_push_number(ctx, kPi);
    return 1;
}

duk_ret_t Js_E(duk_context* ctx)
{
    duk_push_number(ctx, kE);
    return 1;
}

// Integer quotient and remainder as the C library's division gives them
// (towards zero). A divisor 0 or an argument that is no 32-bit integer gives
// NaN; the quotient is computed in 64 bits, so -2147483648 / -1 is 2147483648.
bool IntPair(duk_context* ctx, int64_t* a, int64_t* b)
{
    int x = 0;
    int y = 0;
    if (!IntArg(ctx, 0, &x) || !IntArg(ctx, 1, &y) || y == 0)
        return false;
    *a = x;
    *b = y;
    return true;
}

duk_ret_t Js_Div(duk_context* ctx)
{
    int64_t a = 0;
    int64_t b = 1;
    duk_push_number(ctx, IntPair(ctx, &a, &b) ? (double)(a / b) : kNaN);
    return 1;
}

duk_ret_t Js_Rem(duk_context* ctx)
{
    int64_t a = 0;
    int64_t b = 1;
    duk_push_number(ctx, IntPair(ctx, &a, &b) ? (double)(a % b) : kNaN);
    return 1;
}

duk_ret_t Js_IsNAN(duk_context* ctx)
{
    duk_push_boolean(ctx, std::isnan(NumArg(ctx, 0)));
    return 1;
}

duk_ret_t Js_IsINF(duk_context* ctx)
{
    duk_push_boolean(ctx, std::fabs(NumArg(ctx, 0)) > DBL_MAX);
    return 1;
}

duk_ret_t Js_IsFinite(duk_context* ctx)
{
    duk_push_boolean(ctx, std::fabs(NumArg(ctx, 0)) <= DBL_MAX);
    return 1;
}

// ---------------------------------------------------------------------------
// Program and GCode: they act on the context named by the "parent" property
// of the object they are called on (a group name); otherwise they do nothing.

ScriptHeapLink* CalledContext(duk_context* ctx)
{
    ScriptHeapLink* found = nullptr;
    duk_push_this(ctx);
    if (duk_is_object(ctx, -1)) {
        duk_get_prop_string(ctx, -1, "parent");
        void* parent = duk_get_pointer(ctx, -1);
        duk_pop(ctx);
        ScriptHeapLink* link = ScriptLinkOf(ctx);
        if (parent != nullptr && parent == link)
            found = link;
    }
    duk_pop(ctx);
    return found;
}

bool ParamNumber(int n) { return n >= 0 && n <= 5000; }

// Carries the call out when the function was called on a group name; false
// only when the script was given up (the caller then raises).
bool CallAccess(duk_context* ctx, ScriptAccessCall& call)
{
    ScriptHeapLink* link = CalledContext(ctx);
    if (link == nullptr)
        return true;
    return link->Access(call);
}

duk_ret_t Js_GetParam(duk_context* ctx)
{
    int n = 0;
    const bool valid = IntArg(ctx, 0, &n) && ParamNumber(n);
    ScriptAccessCall call;
    call.kind = ScriptAccessCall::GetParam;
    call.number = n;
    if (valid && !CallAccess(ctx, call))
        return duk_error(ctx, DUK_ERR_ERROR, kStoppedText);
    duk_push_number(ctx, valid ? call.result : 0.0);
    return 1;
}

duk_ret_t Js_SetParam(duk_context* ctx)
{
    int n = 0;
    const bool valid = IntArg(ctx, 0, &n) && ParamNumber(n);
    ScriptAccessCall call;
    call.kind = ScriptAccessCall::SetParam;
    call.number = n;
    call.value = NumArg(ctx, 1);
    if (valid && !CallAccess(ctx, call))
        return duk_error(ctx, DUK_ERR_ERROR, kStoppedText);
    return 0;
}

duk_ret_t Js_GetNamedParam(duk_context* ctx)
{
    ScriptAccessCall call;
    call.kind = ScriptAccessCall::GetNamedParam;
    call.name = TextArg(ctx, 0);
    if (!CallAccess(ctx, call))
        return duk_error(ctx, DUK_ERR_ERROR, kStoppedText);
    duk_push_number(ctx, call.result);
    return 1;
}

duk_ret_t Js_SetNamedParam(duk_context* ctx)
{
    ScriptAccessCall call;
    call.kind = ScriptAccessCall::SetNamedParam;
    call.name = TextArg(ctx, 0);
    call.value = NumArg(ctx, 1);
    if (!CallAccess(ctx, call))
        return duk_error(ctx, DUK_ERR_ERROR, kStoppedText);
    return 0;
}

duk_ret_t Js_GCodeClear(duk_context* ctx)
{
    ScriptHeapLink* link = CalledContext(ctx);
    if (link != nullptr && link->Stopped())
        return duk_error(ctx, DUK_ERR_ERROR, kStoppedText);
    if (link != nullptr)
        link->Output().Clear();
    return 0;
}

duk_ret_t Js_GCodeAdd(duk_context* ctx)
{
    const char* text = TextArg(ctx, 0);
    ScriptHeapLink* link = CalledContext(ctx);
    if (link == nullptr)
        return 0;
    if (link->Stopped())
        return duk_error(ctx, DUK_ERR_ERROR, kStoppedText);
    // A zero byte would end the container's text there: the line ends at it.
    const size_t length = std::strlen(text);
    if (length > (size_t)kLineListMaxLine)
        return duk_error(ctx, DUK_ERR_RANGE_ERROR, "GCode.Add: the line is longer than %d characters",
                         kLineListMaxLine);
    if (link->Output().AppendLine((int)length, text) == 0)
        return duk_error(ctx, DUK_ERR_ERROR, "GCode.Add: out of memory");
    return 0;
}

// ---------------------------------------------------------------------------
// Misc

duk_ret_t Js_GetColor(duk_context* ctx)
{
    duk_push_int(ctx, 0);
    return 1;
}

// ---------------------------------------------------------------------------
// Tables

struct FunctionDef {
    const char* name;
    duk_c_function function;
    duk_idx_t argCount;
};

const FunctionDef kGlobalFunctions[] = {
    {"Include", Js_Include, 1},
    {"Debug", Js_Debug, 1},
    {"Print", Js_Print, 1},
};

const FunctionDef kUtils[] = {
    {"IntToStr", Js_IntToStr, 1},
    {"NumToStr", Js_NumToStr, 1},
    {"StrToInt", Js_StrToInt, 1},
    {"StrToNum", Js_StrToNum, 1},
};

const FunctionDef kMath[] = {
    {"Abs", Unary<FAbs>, 1},
    {"Round", Unary<FRound>, 1},
    {"Floor", Unary<FFloor>, 1},
    {"Ceil", Unary<FCeil>, 1},
    {"Trunc", Unary<FTrunc>, 1},
    {"Div", Js_Div, 2},
    {"Rem", Js_Rem, 2},
    {"Mod", Binary<FMod>, 2},
    {"Pow", Binary<FPow>, 2},
    {"Sqr", Unary<FSqr>, 1},
    {"Sqrt", Unary<FSqrt>, 1},
    {"Cbrt", Unary<FCbrt>, 1},
    {"Sin", Unary<FSin>, 1},
    {"Cos", Unary<FCos>, 1},
    {"Tan", Unary<FTan>, 1},
    {"ASin", Unary<FASin>, 1},
    {"ACos", Unary<FACos>, 1},
    {"ATan", Unary<FATan>, 1},
    {"ATan2", Binary<FATan2>, 2},
    {"R2D", Unary<FR2D>, 1},
    {"D2R", Unary<FD2R>, 1},
    {"Pi", Js_Pi, 0},
    {"e", Js_E, 0},
    {"Exp", Unary<FExp>, 1},
    {"Exp2", Unary<FExp2>, 1},
    {"Exp10", Unary<FExp10>, 1},
    {"Log", Unary<FLog>, 1},
    {"Log2", Unary<FLog2>, 1},
    {"Log10", Unary<FLog10>, 1},
    {"Min", Binary<FMin>, 2},
    {"Max", Binary<FMax>, 2},
    {"IsNAN", Js_IsNAN, 1},
    {"IsINF", Js_IsINF, 1},
    {"IsFinite", Js_IsFinite, 1},
};

const FunctionDef kProgram[] = {
    {"GetParam", Js_GetParam, 1},
    {"SetParam", Js_SetParam, 2},
    {"GetNamedParam", Js_GetNamedParam, 1},
    {"SetNamedParam", Js_SetNamedParam, 2},
};

const FunctionDef kGCode[] = {
    {"Clear", Js_GCodeClear, 0},
    {"Add", Js_GCodeAdd, 1},
};

const FunctionDef kMisc[] = {
    {"GetColor", Js_GetColor, 2},
};

struct GroupDef {
    const char* name;
    const FunctionDef* functions;
    int count;
};

template <size_t N>
constexpr GroupDef Group(const char* name, const FunctionDef (&functions)[N])
{
    return GroupDef{name, functions, (int)N};
}

const GroupDef kGroups[kScriptGroupCount] = {
    Group("Utils", kUtils), Group("Math", kMath), Group("Program", kProgram),
    Group("GCode", kGCode), Group("Misc", kMisc),
};

}  // namespace

// ---------------------------------------------------------------------------

ScriptHeapLink* ScriptLinkOf(duk_context* ctx)
{
    duk_memory_functions functions;
    std::memset(&functions, 0, sizeof(functions));
    duk_get_memory_functions(ctx, &functions);
    return static_cast<ScriptHeapLink*>(functions.udata);
}

duk_ret_t RegisterScriptFunctions(duk_context* ctx, void* udata)
{
    ScriptCls* self = static_cast<ScriptCls*>(udata);
    for (const FunctionDef& f : kGlobalFunctions) {
        duk_push_c_function(ctx, f.function, f.argCount);
        duk_put_global_string(ctx, f.name);
    }
    for (int g = 0; g < kScriptGroupCount; ++g) {
        if (!self->groupEnabled[g])
            continue;
        const GroupDef& group = kGroups[g];
        for (int i = 0; i < group.count; ++i) {
            const FunctionDef& f = group.functions[i];
            duk_push_c_function(ctx, f.function, f.argCount);
            duk_put_global_string(ctx, f.name);
            duk_push_int(ctx, i);
            duk_put_global_string(ctx, "id");
            duk_push_string(ctx, f.name);
            duk_put_global_string(ctx, "name");
        }
        duk_push_pointer(ctx, ScriptLinkOf(ctx));
        duk_put_global_string(ctx, "parent");
        duk_push_global_object(ctx);
        duk_put_global_string(ctx, group.name);
    }
    return 0;
}

int CopyTextLimited(char* dst, const char* text, int maxBytes)
{
    if (text == nullptr)
        text = "";
    int n = (int)strnlen(text, (size_t)maxBytes);
    if (n == maxBytes && text[n] != 0) {
        // Cut before a UTF-8 sequence that would be split.
        int start = n;
        while (start > 0 && ((unsigned char)text[start] & 0xC0) == 0x80)
            --start;
        n = start;
    }
    std::memcpy(dst, text, (size_t)n);
    dst[n] = 0;
    return n;
}

}  // namespace Interpreter
