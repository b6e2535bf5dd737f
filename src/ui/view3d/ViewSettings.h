/*
 * Copies a chosen set of SettingsStruct fields into a small struct and decides, per thread, which
 * copy drawing code sees. One macro list produces both the members and the copying code, so the
 * two cannot drift apart. A thread-local pointer names the copy in force: ScopedFrameSettings sets
 * it for its lifetime and restores the earlier value, and CurrentViewSettings follows it or, when
 * it is null, refreshes a copy of its own. Nothing here locks, so CopyFrom has to run where its
 * source is not being changed.
 */
#pragma once
// The settings the 3D view's drawing reads, as one small copy.
//
// The render thread never reads gSettings: the message thread may change it
// at any time (View menu, settings load and apply). The view's context keeps
// a pending copy, refreshed on the message thread whenever it asks for a
// frame, and each frame works from its own copy of that. Drawing code reads
// CurrentViewSettings(): on the render thread, inside a frame, the frame's
// copy; on any other thread a fresh copy of gSettings.

#include "settings/SettingsStruct.h"

#include <cstring>
#include <type_traits>

// The single place to add a setting for drawing: one more X(name) line gives it a member and a
// copy. The name must be that of a SettingsStruct member, and each line but the last needs its
// trailing backslash. X is a parameter, so the same list can be expanded with a different macro
// each time.
#define BREV_VIEW_SETTINGS_FIELDS(X)                                                                              \
    X(displayHandleSize)                                                                                          \
    X(displayAxisOrder)                                                                                           \
    X(displayAxisEnabled)                                                                                         \
    X(displayAxisOrigin)                                                                                          \
    X(displayAxisOrientation)                                                                                     \
    X(displayAxisLink)                                                                                            \
    X(displayFollowPosition)                                                                                      \
    X(displayHoover)                                                                                              \
    X(displayObjects)                                                                                             \
    X(displayGrid)                                                                                                \
    X(displayLimits)                                                                                              \
    X(displayAxesLines)                                                                                           \
    X(displayExtents)                                                                                             \
    X(displayAxesCenter)                                                                                          \
    X(displayToolpathHistory)                                                                                     \
    X(displayDepthTest)                                                                                           \
    X(displayMultisample)                                                                                         \
    X(displayCompleted)                                                                                           \
    X(displayGauges)                                                                                              \
    X(motionLimitNeg)                                                                                             \
    X(motionLimitPos)                                                                                             \
    X(motorLimitNeg)                                                                                              \
    X(motorLimitPos)                                                                                              \
    X(color3DBack)                                                                                                \
    X(color3DAxes)                                                                                                \
    X(color3DGrid)                                                                                                \
    X(color3DLimits)                                                                                              \
    X(color3DExtents)                                                                                             \
    X(color3DExtentsFeed)                                                                                         \
    X(color3DGauges)                                                                                              \
    X(color3DThickness)                                                                                           \
    X(color3DToolpathSelected)                                                                                    \
    X(color3DToolpathCompleted)                                                                                   \
    X(color3DToolpathHover)                                                                                       \
    X(color3DToolpathHistory)                                                                                     \
    X(color3DPositionPos)                                                                                         \
    X(color3DPositionSim)                                                                                         \
    X(color3DWire)                                                                                                \
    X(color3DWireSkin)

struct ViewSettings
{
// Takes the type from SettingsStruct, so a changed type there carries over by itself. Const is
// dropped to keep the member writable, and the braces start it at zero or its default until
// CopyFrom runs.
#define BREV_VIEW_SETTINGS_MEMBER(f) std::remove_cv_t<decltype(SettingsStruct::f)> f{};
    BREV_VIEW_SETTINGS_FIELDS(BREV_VIEW_SETTINGS_MEMBER)
#undef BREV_VIEW_SETTINGS_MEMBER

    void CopyFrom(const SettingsStruct& s)
    {
// memcpy handles plain values and arrays alike, where an assignment would fail to compile for an
// array. A bytewise copy is only valid for trivially copyable types, so a field such as a
// std::string or std::vector stops the build at the first assertion, with the field's name in the
// message. The second assertion guards the byte count, which is taken from the destination.
#define BREV_VIEW_SETTINGS_COPY(f)                                                                                 \
    static_assert(std::is_trivially_copyable_v<decltype(f)>, #f " is copied bytewise");                           \
    static_assert(sizeof(f) == sizeof(s.f), #f);                                                                  \
    std::memcpy(&f, &s.f, sizeof(f));
        // Expands to two checks and one memcpy for each listed field. Fields outside the list are
        // never touched.
        BREV_VIEW_SETTINGS_FIELDS(BREV_VIEW_SETTINGS_COPY)
#undef BREV_VIEW_SETTINGS_COPY
    }
};

namespace view_settings_detail
{
// Being inline and thread_local, this is one variable per thread, shared by all source files that
// include the header. It owns nothing, and null means that the thread is not inside a frame.
inline thread_local const ViewSettings* frameSettings = nullptr;
}

// The settings for drawing on this thread (see above). The reference stays
// valid until the next call on the same thread outside a frame.
inline const ViewSettings& CurrentViewSettings()
{
    // Inside a frame this returns the very object given to ScopedFrameSettings, without copying,
    // so all drawing in the frame sees the same values.
    if (const ViewSettings* f = view_settings_detail::frameSettings)
        return *f;
    // Lives as long as the thread, which is what makes returning a reference possible. Each call
    // outside a frame overwrites this same object, so a reference kept from an earlier call shows
    // the new values too; code that needs to compare old and new must take its own copy. Every
    // such call also copies the whole list, so a loop does better to fetch the reference once.
    thread_local ViewSettings fresh;
    fresh.CopyFrom(gSettings);
    return fresh;
}

// While alive, CurrentViewSettings() on this thread is the given copy.
class ScopedFrameSettings
{
public:
    // Keeps the address of s and not a copy, so s must outlive this object; a temporary would be
    // gone after the declaration. The old pointer is saved in the initialiser, before the body
    // replaces it.
    explicit ScopedFrameSettings(const ViewSettings& s) : previous(view_settings_detail::frameSettings)
    {
        view_settings_detail::frameSettings = &s;
    }
    // Restoring the saved pointer instead of null lets scopes nest: with A set and then B, the end
    // of B brings back A and the end of A brings back null. This needs the scopes to end in
    // reverse order and on the thread that opened them, as local variables do.
    ~ScopedFrameSettings() { view_settings_detail::frameSettings = previous; }
    // A copy would restore the pointer a second time, possibly after the settings it names are
    // gone.
    ScopedFrameSettings(const ScopedFrameSettings&) = delete;
    ScopedFrameSettings& operator=(const ScopedFrameSettings&) = delete;

private:
    // The pointer that was in force on this thread before, null for an outermost scope.
    const ViewSettings* previous;
};
