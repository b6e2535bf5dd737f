#pragma once
// Worker threads that read gSettings with no lock (the file imports and
// exports) count here from their start to their end, so that whoever replaces
// the settings record can refuse while one runs.
//
// A thread is counted from Starting (called before it is started, on the
// thread that starts it) until its body's Scope ends. Scope first counts the
// body, then drops the Starting mark, so AnyRunning never sees a gap. A
// thread identity is only compared, never dereferenced.

namespace SettingsReaders
{
// Marks the thread as started; Cancel takes the mark back when the start failed.
void Starting(const void* thread);
void Cancel(const void* thread);

// Held by the thread's body for as long as it reads the settings.
class Scope
{
public:
    explicit Scope(const void* thread);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
};

// True while a thread is marked as started or a body holds its Scope. Any thread may ask.
bool AnyRunning();
} // namespace SettingsReaders
