#include "BareDisplay.h"
#include "TestHome.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <thread>

// The message loop runs on the main thread, as in a host; the tests drive it from another thread.
int main (int argc, char** argv)
{
    vandel::test::ScopedTestHome home;
    testing::InitGoogleTest (&argc, argv);
    vandel::test::prepareBareDisplay();
    juce::ScopedJuceInitialiser_GUI juce;

    int result = 1;
    std::thread tests ([&result]
    {
        result = RUN_ALL_TESTS();
        juce::MessageManager::getInstance()->stopDispatchLoop();
    });

    juce::MessageManager::getInstance()->runDispatchLoop();
    tests.join();
    return result;
}
