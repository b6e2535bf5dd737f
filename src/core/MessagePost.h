#pragma once
// Calls handed to the message thread from any thread.

#include <functional>

// Runs fn on the message thread. While a JUCE message manager exists the call
// goes through its queue. Without one (tests, command-line tools) the calls
// wait in order until RunPostedCalls runs them on the calling thread, which
// then stands for the message thread.
void PostToMessageThread(std::function<void()> fn);
// Runs the calls posted so far without a message manager (and those they
// post meanwhile); returns how many ran.
int RunPostedCalls();
