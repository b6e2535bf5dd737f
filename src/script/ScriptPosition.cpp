#include "script/ScriptPosition.h"

#include <cstdio>
#include <cstring>

#include "core/Position9.h"
#include "core/Vector3.h"

namespace Interpreter {

namespace {

const char* const kAxisNames[9] = {"X", "Y", "Z", "A", "B", "C", "U", "V", "W"};
// The hidden property holds a small fixed buffer with the link to the native
// axes. Detaching clears the link inside the buffer, which works even when a
// script has frozen the object (its properties can then no longer change).
const char* const kLinkKey = DUK_HIDDEN_SYMBOL("positionLink");

struct PositionLink {
    double* axes;
    int count;
};

// Room of one "%f" text (the largest double has 309 integer digits) and its
// axis letter and blank.
constexpr int kAxisTextSize = 330;

// The native axes of `this` and their count; null when detached or when the
// function was called on another object.
double* AxesOfThis(duk_context* ctx, int* count)
{
    double* axes = nullptr;
    int n = 0;
    duk_push_this(ctx);
    if (duk_is_object(ctx, -1)) {
        duk_get_prop_string(ctx, -1, kLinkKey);
        duk_size_t size = 0;
        const void* data = duk_get_buffer(ctx, -1, &size);
        if (data != nullptr && size == sizeof(PositionLink)) {
            PositionLink link;
            std::memcpy(&link, data, sizeof(link));
            axes = link.axes;
            n = link.count;
        }
        duk_pop(ctx);
    }
    duk_pop(ctx);
    if (n != 3 && n != 9)
        n = 0;
    *count = n;
    return n > 0 ? axes : nullptr;
}

duk_ret_t AxisGet(duk_context* ctx)
{
    const int axis = duk_get_current_magic(ctx);
    int count = 0;
    const double* axes = AxesOfThis(ctx, &count);
    duk_push_number(ctx, axes != nullptr && axis >= 0 && axis < count ? axes[axis] : 0.0);
    return 1;
}

duk_ret_t AxisSet(duk_context* ctx)
{
    const int axis = duk_get_current_magic(ctx);
    // A value that is no number stores NaN (an unset axis).
    const double value = duk_is_number(ctx, 0) ? duk_get_number(ctx, 0) : Position9::kUnset;
    int count = 0;
    double* axes = AxesOfThis(ctx, &count);
    if (axes != nullptr && axis >= 0 && axis < count)
        axes[axis] = value;
    return 0;
}

duk_ret_t PositionToString(duk_context* ctx)
{
    int count = 0;
    const double* axes = AxesOfThis(ctx, &count);
    char text[9 * kAxisTextSize + 1];
    int used = 0;
    text[0] = 0;
    for (int i = 0; i < count; ++i) {
        const int n = std::snprintf(text + used, sizeof(text) - (size_t)used, "%s%s%f", i > 0 ? " " : "",
                                    kAxisNames[i], axes != nullptr ? axes[i] : 0.0);
        if (n < 0 || n >= (int)sizeof(text) - used)
            break;
        used += n;
    }
    for (char* p = text; *p != 0; ++p)
        if (*p == ',')
            *p = '.';
    duk_push_string(ctx, text);
    return 1;
}

void PushPositionObject(duk_context* ctx, double* axes, int count)
{
    const duk_idx_t obj = duk_push_object(ctx);
    PositionLink link{axes, count};
    void* data = duk_push_fixed_buffer(ctx, sizeof(PositionLink));
    std::memcpy(data, &link, sizeof(link));
    duk_put_prop_string(ctx, obj, kLinkKey);
    for (int i = 0; i < count; ++i) {
        duk_push_string(ctx, kAxisNames[i]);
        duk_push_c_function(ctx, AxisGet, 0);
        duk_set_magic(ctx, -1, i);
        duk_push_c_function(ctx, AxisSet, 1);
        duk_set_magic(ctx, -1, i);
        duk_def_prop(ctx, obj, DUK_DEFPROP_HAVE_GETTER | DUK_DEFPROP_HAVE_SETTER | DUK_DEFPROP_SET_ENUMERABLE);
    }
    duk_push_string(ctx, "toString");
    duk_push_c_function(ctx, PositionToString, 0);
    duk_def_prop(ctx, obj, DUK_DEFPROP_HAVE_VALUE | DUK_DEFPROP_SET_WRITABLE | DUK_DEFPROP_CLEAR_ENUMERABLE
                               | DUK_DEFPROP_SET_CONFIGURABLE);
}

}  // namespace

void PushScriptPosition(duk_context* ctx, Position9* position)
{
    PushPositionObject(ctx, position != nullptr ? position->axis : nullptr, 9);
}

void PushScriptPosition3(duk_context* ctx, Vector3* vector)
{
    PushPositionObject(ctx, vector != nullptr ? vector->comp : nullptr, 3);
}

void DetachScriptPosition(duk_context* ctx, duk_idx_t idx)
{
    idx = duk_normalize_index(ctx, idx);
    if (!duk_is_object(ctx, idx))
        return;
    duk_get_prop_string(ctx, idx, kLinkKey);
    duk_size_t size = 0;
    void* data = duk_get_buffer(ctx, -1, &size);
    if (data != nullptr && size == sizeof(PositionLink)) {
        PositionLink link;
        std::memcpy(&link, data, sizeof(link));
        link.axes = nullptr;
        std::memcpy(data, &link, sizeof(link));
    }
    duk_pop(ctx);
}

}  // namespace Interpreter
