#pragma once
// Worker threads that read gSettings with no lock (the file imports and
// exports) count here from their start to their end, so that whoever replaces
// the settings record can refuse while one runs.
//
// A thread is counted from Starting (called before it is started, on the
// thread that starts it) until its body's Scope ends. Scope first counts the
// body, then drops the Starting mark; AnyRunning looks at the marks first and
// at the bodies second, so it never sees a gap. A thread identity is only
// compared, never dereferenced.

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

// Tests only: AnyRunning calls the hook after a first look found no thread,
// before its last look, so that a test can move a thread on exactly there.
// Null (the start) calls nothing. The hook runs under the marks' lock: it
// must not call into this file, and no thread starts, begins its body or is
// cancelled until it returns.
void SetBetweenLooksHookForTest(void (*hook)());
} // namespace SettingsReaders
