#pragma once

#include "quill/UpdateCheck.h"

#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace vandel::test
{
// Where the checker keeps its settings (under the test run's own home folder).
juce::File updateCheckSettingsFile();

// Writes the settings file in JUCE's XML properties form with these keys and values.
void writeUpdateCheckSettings (std::initializer_list<std::pair<juce::String, juce::String>> values);

// A key of the settings file as stored, or nothing when the file or the key is missing.
std::optional<juce::String> readUpdateCheckSetting (const juce::String& key);

// The port and path of the build's feed address when it is a loopback address, as in the test build.
struct LoopbackFeed
{
    int port = 0;
    juce::String path;
};

std::optional<LoopbackFeed> loopbackDefaultFeed();

// The checker's two results, each copied under its lock as the version tag copies them.
struct CheckResults
{
    juce::String version, download;
};

CheckResults resultsOf (quill::UpdateCheck& checker);

// Sets QUILL_UPDATE_URL for its lifetime (unset for nothing), then unsets it.
struct ScopedFeedOverride
{
    explicit ScopedFeedOverride (std::optional<juce::String> url);
    ~ScopedFeedOverride();
};

// Threads of this process with this name (as the system shows it, at most 15 characters).
int countThreadsNamed (const juce::String& name);

// Waits until no thread of this name is left; false when the time runs out.
bool waitUntilNoThreadNamed (const juce::String& name, int timeoutMs);

// A release run on the message thread (the last owner letting go, an editor closing): how long it
// took, and how long until no "Update check" thread was left (-1 when one is still there after
// 10 s), both from its start.
struct ReleaseTimes
{
    double returned = 0, threadEnded = -1;
};

ReleaseTimes timeRelease (const std::function<void()>& release);

// Prints the times and expects both within a second.
void expectCutShort (const ReleaseTimes& times, const std::string& what);

// The shared checker, created and released on the message thread, as the version tags do it.
std::shared_ptr<quill::UpdateCheck> acquireChecker();

// Releases on the message thread; returns how long the release took, in milliseconds.
double releaseChecker (std::shared_ptr<quill::UpdateCheck>& checker);
} // namespace vandel::test
