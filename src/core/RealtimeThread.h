#pragma once
// Starting a machine thread in the system's real-time class: the engine and
// the simulated controller keep the controller fed on a busy machine only
// when no ordinary process can hold them back. The thread gets the highest
// priority the system allows up to the one asked: a user who is not
// privileged may take real-time priorities only up to the limit set for
// them (RLIMIT_RTPRIO, often below the top of the range). Where the system
// refuses the class (no permission, no real-time budget) the thread starts
// as an ordinary one; either way the log says in one line what it got.
// A thread started this way must never spin: every wait of it sleeps or
// blocks. The threads it starts itself begin in the ordinary class (the
// kernel resets them), whatever it was granted.

#include <juce_core/juce_core.h>

namespace RealtimeThread
{
// What a thread asks of the real-time class. Priorities are the system's
// real-time range (round-robin: 1 to 99 on Linux).
struct Ask
{
    // The priority wanted (at most the top of the range).
    int priority = 0;
    // How many priorities below the highest the system allows the thread
    // stays at least: the simulated controller keeps 1, below the engine,
    // which asks the top.
    int belowHighest = 0;
};

// The machine threads' asks: the engine the top of the range, the
// simulated controller it feeds well below it, and below it in any case.
inline constexpr Ask kEngine{99, 0};
inline constexpr Ask kSimulator{59, 1};

// The top of the real-time range.
int Top();

// Starts thread (as an ordinary thread at fallback) and puts it into the
// real-time class as asked, else leaves it at fallback; one log line says
// which class and priority it got. False only when the thread could not be
// started at all; a thread already running is left as it is (true).
bool Start(juce::Thread& thread, Ask ask, juce::Thread::Priority fallback);

// The calling thread goes into the ordinary class (time-sharing, nice 0 at
// the best), whatever class the thread that started it has: for threads
// that may be started by a real-time one.
void EnterOrdinaryClass();

// The system as a start sees it.
struct System
{
    // Puts the running thread into the real-time class at priority (the
    // threads it starts begin in the ordinary class); false when refused.
    bool (*grant)(juce::Thread& thread, int priority);
    // The highest real-time priority the process may take without
    // privilege (the soft RLIMIT_RTPRIO, 0 for none; a privileged process
    // may go above it).
    int (*limit)();
};
System SystemItself();

// Plays the system for tests (a system that refuses, or grants only up to
// a limit, or watches the starts and passes them on); null restores the
// system itself. The pointed-to value must outlive its use.
void SetSystemForTests(const System* system);
} // namespace RealtimeThread
