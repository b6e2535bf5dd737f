#pragma once
// Starting a machine thread in the system's real-time class: the engine and
// the simulated controller keep the controller fed on a busy machine only
// when no ordinary process can hold them back. Where the system refuses the
// class (no permission, no real-time budget) the thread starts as an
// ordinary one and the log says so in one line. A thread started this way
// must never spin: every wait of it sleeps or blocks.

#include <juce_core/juce_core.h>

namespace RealtimeThread
{
// Starts thread in the real-time class at priority (0 to 10, the toolkit's
// scale) or, where refused, at fallback with one log line. False only when
// the thread could not be started at all.
bool Start(juce::Thread& thread, int priority, juce::Thread::Priority fallback);

// The system's answer: the thread started in the real-time class, or false.
bool SystemStart(juce::Thread& thread, int priority);

// What a start asks, for tests that play a system which refuses the class
// or watch the threads started (passing them on to SystemStart); null
// restores the system's own answer.
using Starter = bool (*)(juce::Thread& thread, int priority);
void SetStarterForTests(Starter starter);
} // namespace RealtimeThread
