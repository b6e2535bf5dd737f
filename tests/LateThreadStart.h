#pragma once
// Late thread starts, as a loaded scheduler gives them: while a delay is set,
// every thread created in the process sleeps that long before its own start
// routine runs (pthread_create is wrapped; LateThreadStart.cpp). Linked into a
// test program, or preloaded into a child process (the shared library
// late_thread_start, its delay from BREV_LATE_THREAD_START_MS).

namespace LateThreadStart
{
// 0: threads start at once.
void SetDelayMs(int ms);
int DelayMs();
} // namespace LateThreadStart
