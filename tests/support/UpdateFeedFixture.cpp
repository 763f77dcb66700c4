/*
 * Helpers for update-check tests. They read and write the checker's settings file under the test
 * home, take the default feed address apart, point the checker at another feed through an
 * environment variable, and time how fast releasing the checker ends its worker thread.
 */
#include "UpdateFeedFixture.h"
#include "WindowTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>

namespace vandel::test
{
juce::File updateCheckSettingsFile()
{
    // The ~ resolves through HOME, which ScopedTestHome points at a temporary folder.
    return juce::File ("~/Copper Lane Audio/UpdateCheck.settings");
}

void writeUpdateCheckSettings (std::initializer_list<std::pair<juce::String, juce::String>> values)
{
    juce::XmlElement root ("PROPERTIES");

    // Each pair becomes one VALUE element with name and val attributes, the layout that
    // readUpdateCheckSetting looks for.
    for (const auto& [key, value] : values)
    {
        auto* e = root.createNewChildElement ("VALUE");
        e->setAttribute ("name", key);
        e->setAttribute ("val", value);
    }

    const auto file = updateCheckSettingsFile();
    file.getParentDirectory().createDirectory();
    // writeTo replaces the whole file, so any key that is not listed is gone.
    root.writeTo (file);
}

std::optional<juce::String> readUpdateCheckSetting (const juce::String& key)
{
    // A missing or unparsable file gives nullopt, and so does an absent key.
    const auto root = juce::parseXML (updateCheckSettingsFile());

    if (root == nullptr)
        return std::nullopt;

    for (auto* e : root->getChildWithTagNameIterator ("VALUE"))
        if (e->getStringAttribute ("name") == key)
            return e->getStringAttribute ("val");

    return std::nullopt;
}

std::optional<LoopbackFeed> loopbackDefaultFeed()
{
    const juce::String url (quill::defaultFeedUrl);
    const juce::String prefix ("http://127.0.0.1:");

    if (! url.startsWith (prefix))
        return std::nullopt;

    const auto rest = url.substring (prefix.length());
    const auto port = rest.getIntValue();
    const auto path = rest.fromFirstOccurrenceOf ("/", true, false);

    // A default feed without a port or a path counts as not on the loopback address.
    if (port <= 0 || path.isEmpty())
        return std::nullopt;

    return LoopbackFeed { port, path };
}

CheckResults resultsOf (quill::UpdateCheck& checker)
{
    CheckResults r;

    {
        const juce::ScopedLock sl (checker.lock);
        r.version = checker.latestVersion;
    }

    const juce::ScopedLock sl (checker.lock);
    r.download = checker.downloadUrl;
    return r;
}

ScopedFeedOverride::ScopedFeedOverride (std::optional<juce::String> url)
{
    // With no url the variable is removed; the destructor removes it in either case.
    if (url.has_value())
        setenv ("QUILL_UPDATE_URL", url->toRawUTF8(), 1);
    else
        unsetenv ("QUILL_UPDATE_URL");
}

ScopedFeedOverride::~ScopedFeedOverride()
{
    unsetenv ("QUILL_UPDATE_URL");
}

int countThreadsNamed (const juce::String& name)
{
    int count = 0;

    for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc/self/task"), false, "*",
                                                            juce::File::findDirectories))
        if (entry.getFile().getChildFile ("comm").loadFileAsString().trimEnd() == name.substring (0, 15))
            ++count;

    return count;
}

bool waitUntilNoThreadNamed (const juce::String& name, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + timeoutMs;

    // Checks the thread list every 10 ms until no thread has the name, or until the time runs out.
    while (countThreadsNamed (name) > 0)
    {
        if (juce::Time::getMillisecondCounterHiRes() > end)
            return false;

        juce::Thread::sleep (10);
    }

    return true;
}

ReleaseTimes timeRelease (const std::function<void()>& release)
{
    ReleaseTimes times;
    double start = 0;

    // start is taken on the message thread, so both times count from the moment the release began.
    onMessageThread ([&]
    {
        start = juce::Time::getMillisecondCounterHiRes();
        release();
        times.returned = juce::Time::getMillisecondCounterHiRes() - start;
    });

    // If the thread outlives 10 s, threadEnded keeps the value it was initialised with.
    if (waitUntilNoThreadNamed ("Update check", 10000))
        times.threadEnded = juce::Time::getMillisecondCounterHiRes() - start;

    return times;
}

void expectCutShort (const ReleaseTimes& times, const std::string& what)
{
    std::cout << "[ quill    ] " << what << ": returned after " << juce::roundToInt (times.returned)
              << " ms, thread ended after " << juce::roundToInt (times.threadEnded) << " ms\n";

    // Both limits are 1 s: the release must return, and the worker must end, within a second.
    EXPECT_LT (times.returned, 1000.0);
    EXPECT_GE (times.threadEnded, 0.0) << "the thread is still running";
    EXPECT_LT (times.threadEnded, 1000.0);
}

std::shared_ptr<quill::UpdateCheck> acquireChecker()
{
    std::shared_ptr<quill::UpdateCheck> checker;
    // The checker is taken on the message thread, the same thread releaseChecker drops it on.
    onMessageThread ([&] { checker = quill::getSharedUpdateCheck(); });
    return checker;
}

double releaseChecker (std::shared_ptr<quill::UpdateCheck>& checker)
{
    double elapsed = 0;

    onMessageThread ([&]
    {
        const auto start = juce::Time::getMillisecondCounterHiRes();
        // When this is the last reference, the measured time includes destroying the checker.
        checker.reset();
        elapsed = juce::Time::getMillisecondCounterHiRes() - start;
    });

    return elapsed;
}
} // namespace vandel::test
