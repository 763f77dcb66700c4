#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

namespace quill
{
// The plug-in's own version, against which the feed's version is compared.
extern const char* const pluginVersion;

// The feed address when QUILL_UPDATE_URL is unset or empty; a setting of the build.
extern const char* const defaultFeedUrl;

constexpr juce::int64 checkIntervalMs = 72'000'000;
constexpr int connectionTimeoutMs = 5000;

// A body longer than this fails the feed test unread: an endless answer must not fill the memory.
constexpr int maxFeedBytes = 1 << 20;

// The most redirects a request follows.
constexpr int maxRedirects = 5;

// How long the last owner waits for the thread once it has cut the request short; the thread ends
// long before this.
constexpr int stopWaitMs = 8000;

// How long the unload of the library waits, in all, for threads that still have not ended.
constexpr int unloadWaitMs = 1000;

// Fetches the version feed in the background, at most once in 20 hours, and remembers the last
// attempt and the last good feed in its settings file.
class UpdateCheck : public juce::Thread
{
public:
    void run() override;

    // Sets latestVersion and downloadUrl from a feed text; a text that is not a JSON object changes nothing.
    void parseFeed (const juce::String& feedText);

    std::unique_ptr<juce::PropertiesFile> settings;
    juce::String feedUrl;
    bool urlOverridden = false;

    // Guards latestVersion and downloadUrl; readers copy each while holding it.
    juce::CriticalSection lock;
    juce::String latestVersion;
    juce::String downloadUrl;

private:
    friend std::shared_ptr<UpdateCheck> getSharedUpdateCheck();
    friend struct UpdateCheckRelease;

    UpdateCheck();
    ~UpdateCheck() override;

    // Raises the exit flag, so that nothing more is written to the settings file, and cancels the
    // request in flight. Any thread.
    void cutShort();

    // Writes a key and saves, unless the thread has been asked to exit.
    void saveSetting (const juce::String& key, const juce::String& value);

    // The stream run is reading, while it may block; guarded by streamLock.
    juce::CriticalSection streamLock;
    juce::WebInputStream* openStream = nullptr;

    JUCE_DECLARE_NON_COPYABLE (UpdateCheck)
};

// The live checker, or a new one when none is alive. Message thread only; never empty.
// When the last owner lets go, the request in flight is cancelled and the checker is destroyed once
// its thread has ended. A thread that has still not ended after stopWaitMs keeps its checker, which
// is destroyed when that thread has ended; the unload of the library waits at most unloadWaitMs for
// such threads and never destroys a checker whose thread still runs.
std::shared_ptr<UpdateCheck> getSharedUpdateCheck();

// True when the candidate names a later version than the current one, compared part by part at ".".
bool isNewerVersion (const juce::String& candidate, const juce::String& current);
} // namespace quill
