#pragma once
// What the motion engine tells the layer above it (the command table), and
// the little it asks of it: a table of plain functions that the layer above
// installs once, when it is built (Command's constructor), and that the
// engine skips while none is installed or a function is null.
//
// The table must outlive every engine (static storage); installing it is an
// atomic pointer store, so it may happen while engine and host threads run.

#include <juce_core/juce_core.h>

// A script the engine runs: its name (the command's menu path, the name the
// interpreter calls it by) and its text.
struct EngineScript
{
    juce::String name;
    juce::String text;
};

struct EngineEvents
{
    // The engine's control value changed, or a job ended without a
    // completion callback (the controller was lost): whatever shows the
    // engine's state is brought up to date. Called on any thread, the
    // engine's ctrlLock possibly held: it may only post work to the message
    // thread, never wait for it.
    void (*stateChanged)() = nullptr;

    // The controller input bound to a command id (its keyFlags: 0 none).
    // Asked on the engine's thread for the jog commands when their bindings
    // are read again (MotionEngine::UpdateInputJog).
    int (*commandInputBinding)(int id) = nullptr;

    // The start script run before a loaded program (an empty text: none).
    // Asked on the engine's thread when such a program starts.
    EngineScript (*startScript)() = nullptr;
};

// Installs the table (null removes it).
void SetEngineEvents(const EngineEvents* events);
// The installed table; null while none is.
const EngineEvents* GetEngineEvents();
