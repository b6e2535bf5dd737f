#pragma once
// JUCE's message manager for a whole test process, shut down before the
// process exits.
//
// Code under test that starts a juce::Timer (a delayed settings save, the
// controller list's scan, ...) starts JUCE's timer thread, which runs until
// JUCE is shut down. Left running, it still locks the timer list's static
// lock while the static destructors at exit destroy it. Including this
// header registers one gtest environment per process: it creates the message
// manager with the thread that runs the tests as its message thread, and
// after the last test stops the timer thread and deletes the message manager
// and JUCE's other shut-down objects, as an application does when it quits.

#include <gtest/gtest.h>

#include <juce_events/juce_events.h>

namespace TestSupport
{

class JuceEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { juce::MessageManager::getInstance(); }
    void TearDown() override { juce::shutdownJuce_GUI(); }
};

// One registration per process, however many files include this header.
inline ::testing::Environment* const gJuceEnvironment =
    ::testing::AddGlobalTestEnvironment(new JuceEnvironment);

} // namespace TestSupport
