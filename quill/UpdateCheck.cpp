#include "UpdateCheck.h"

#include <algorithm>
#include <array>
#include <limits>
#include <optional>
#include <vector>

namespace quill
{
const char* const pluginVersion = JucePlugin_VersionString;
const char* const defaultFeedUrl = QUILL_DEFAULT_FEED_URL;

namespace
{
const juce::String lastAttemptKey { "lastAttempt" };
const juce::String listKey { "list" };
const juce::Identifier versionKey { "Vandel" };
const juce::Identifier downloadKey { "download" };

// JUCE's JSON reader and juce::var recurse once per level, so a deep enough text exhausts the stack.
// A feed is one flat object.
constexpr int maxFeedNesting = 64;

juce::PropertiesFile::Options settingsOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "UpdateCheck";
    options.filenameSuffix = ".settings";
    options.folderName = "Copper Lane Audio";
    options.osxLibrarySubFolder = "Application Support";
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    options.doNotSave = false;
    options.millisecondsBeforeSaving = 3000;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.processLock = nullptr;
    return options;
}

// Counts brackets outside strings as the JSON reader's lexer sees them (either quote opens a string,
// a back-slash escapes the next character). Never under-counts the reader's depth.
bool nestsNoDeeperThan (const juce::String& text, int maxDepth)
{
    int depth = 0;
    juce::juce_wchar quote = 0;
    bool escaped = false;

    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;

        if (quote != 0)
        {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == quote)
                quote = 0;
        }
        else if (c == '"' || c == '\'')
        {
            quote = c;
        }
        else if (c == '[' || c == '{')
        {
            if (++depth > maxDepth)
                return false;
        }
        else if (c == ']' || c == '}')
        {
            depth = std::max (0, depth - 1);
        }
    }

    return true;
}

// The feed as JSON, or void when it does not parse or nests too deep to parse safely.
juce::var parseFeedJson (const juce::String& text)
{
    if (! nestsNoDeeperThan (text, maxFeedNesting))
        return {};

    return juce::JSON::parse (text);
}

// The body as text, read as readEntireStreamAsString would; nothing when it is longer than
// maxFeedBytes or the thread is asked to exit while it is read. A read returns once its chunk is full
// or the stream is cancelled; each read moves the rest of the stream's buffer up, so the chunk is a
// few kilobytes, and a large body is not copied over and over.
std::optional<juce::String> readBody (juce::InputStream& stream, const juce::Thread& thread)
{
    juce::MemoryOutputStream body;
    std::array<char, 4096> chunk;

    for (;;)
    {
        const auto numRead = stream.read (chunk.data(), (int) chunk.size());

        if (numRead <= 0)
            break;

        if (body.getDataSize() + (size_t) numRead > (size_t) maxFeedBytes)
            return std::nullopt;

        body.write (chunk.data(), (size_t) numRead);

        if (thread.threadShouldExit())
            return std::nullopt;
    }

    return body.toString();
}

// A version part's leading number as String::getIntValue reads it, held at the 32-bit limits
// instead of wrapping, so a long run of digits still compares as a large number.
int readVersionPart (const juce::String& part)
{
    constexpr juce::int64 limit = juce::int64 { 1 } << 31;

    auto p = part.getCharPointer().findEndOfWhitespace();
    const bool negative = *p == '-';

    if (negative)
        ++p;

    juce::int64 magnitude = 0;

    for (; *p >= '0' && *p <= '9'; ++p)
        magnitude = std::min (limit, magnitude * 10 + (juce::int64) (*p - '0'));

    const auto value = negative ? -magnitude : magnitude;
    return (int) std::clamp<juce::int64> (value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
}

struct SharedCheckerHolder
{
    juce::SpinLock lock;
    std::weak_ptr<UpdateCheck> checker;
};

SharedCheckerHolder& sharedCheckerHolder()
{
    static SharedCheckerHolder holder;
    return holder;
}
} // namespace

//==============================================================================
// The deleter of every shared checker. The request is cut short, so the thread ends at once; one
// that still runs after stopWaitMs keeps its checker, whose members run uses: the checker moves to
// the retired list and is destroyed once its thread has ended, at a later release or creation of a
// checker. When the library unloads, the list waits a bounded time and leaves alone what still runs.
struct UpdateCheckRelease
{
    void operator() (UpdateCheck* checker) const
    {
        checker->cutShort();

        if (checker->waitForThreadToExit (stopWaitMs))
            delete checker;
        else
            retired().add (checker);

        deleteFinished();
    }

    static void deleteFinished()
    {
        for (auto* checker : retired().takeFinished())
            delete checker;
    }

private:
    struct RetiredList
    {
        // Never an unbounded wait here: on Windows this runs under the loader lock, which a thread
        // needs to end.
        ~RetiredList()
        {
            const auto end = juce::Time::getMillisecondCounterHiRes() + unloadWaitMs;

            for (auto* checker : checkers)
            {
                const auto left = juce::jmax (0, (int) (end - juce::Time::getMillisecondCounterHiRes()));

                if (checker->waitForThreadToExit (left))
                    delete checker;
            }
        }

        void add (UpdateCheck* checker)
        {
            const juce::ScopedLock sl (listLock);
            checkers.push_back (checker);
        }

        std::vector<UpdateCheck*> takeFinished()
        {
            const juce::ScopedLock sl (listLock);
            std::vector<UpdateCheck*> finished;

            std::erase_if (checkers, [&] (UpdateCheck* checker)
            {
                if (checker->isThreadRunning())
                    return false;

                finished.push_back (checker);
                return true;
            });

            return finished;
        }

        juce::CriticalSection listLock;
        std::vector<UpdateCheck*> checkers;
    };

    static RetiredList& retired()
    {
        static RetiredList list;
        return list;
    }
};

//==============================================================================
UpdateCheck::UpdateCheck()
    : juce::Thread ("Update check")
{
    settings = std::make_unique<juce::PropertiesFile> (settingsOptions());

    const auto overrideUrl = juce::SystemStats::getEnvironmentVariable ("QUILL_UPDATE_URL", {});
    urlOverridden = overrideUrl.isNotEmpty();
    feedUrl = urlOverridden ? overrideUrl : juce::String (defaultFeedUrl);

    if (urlOverridden)
    {
        startThread (juce::Thread::Priority::low);
        return;
    }

    parseFeed (settings->getValue (listKey));

    const auto lastAttempt = settings->getValue (lastAttemptKey).getLargeIntValue();
    const auto now = juce::Time::currentTimeMillis();

    // now - lastAttempt > checkIntervalMs, without forming a difference that overflows for a stored
    // time far in the past; a stored time in the future means the clock went back.
    if (now < lastAttempt || lastAttempt < now - checkIntervalMs)
        startThread (juce::Thread::Priority::low);
}

// Only UpdateCheckRelease deletes a checker, once its thread has ended.
UpdateCheck::~UpdateCheck() = default;

void UpdateCheck::cutShort()
{
    signalThreadShouldExit();

    // Waits out a save in progress; after it no write reaches the file, not even the one a failed
    // save would retry when the settings are deleted.
    settings->setNeedsToBeSaved (false);

    const juce::ScopedLock sl (streamLock);

    if (openStream != nullptr)
        openStream->cancel();
}

void UpdateCheck::saveSetting (const juce::String& key, const juce::String& value)
{
    const juce::ScopedLock sl (settings->getLock());

    if (threadShouldExit())
        return;

    settings->setValue (key, value);
    settings->saveIfNeeded();
}

void UpdateCheck::run()
{
    if (! urlOverridden)
        saveSetting (lastAttemptKey, juce::String (juce::Time::currentTimeMillis()));

    juce::WebInputStream stream (juce::URL (feedUrl), false);
    stream.withConnectionTimeout (connectionTimeoutMs).withNumRedirectsToFollow (maxRedirects);

    // Made visible to cutShort before it connects, or not at all once the thread is asked to exit:
    // a cancel that comes before the connection starts stops it from starting.
    {
        const juce::ScopedLock sl (streamLock);

        if (threadShouldExit())
            return;

        openStream = &stream;
    }

    std::optional<juce::String> body;

    if (stream.connect (nullptr) && ! stream.isError() && ! threadShouldExit())
        body = readBody (stream, *this);

    {
        const juce::ScopedLock sl (streamLock);
        openStream = nullptr;
    }

    if (! body.has_value() || threadShouldExit() || ! parseFeedJson (*body).isObject())
        return;

    if (! urlOverridden)
        saveSetting (listKey, *body);

    parseFeed (*body);
}

void UpdateCheck::parseFeed (const juce::String& feedText)
{
    const auto feed = parseFeedJson (feedText);

    if (! feed.isObject())
        return;

    const auto remoteVersion = feed[versionKey].toString();
    const auto download = feed[downloadKey].toString();

    const juce::ScopedLock sl (lock);
    latestVersion = isNewerVersion (remoteVersion, pluginVersion) ? remoteVersion : juce::String();
    downloadUrl = download;
}

//==============================================================================
std::shared_ptr<UpdateCheck> getSharedUpdateCheck()
{
    UpdateCheckRelease::deleteFinished();

    auto& holder = sharedCheckerHolder();
    const juce::SpinLock::ScopedLockType sl (holder.lock);

    if (auto live = holder.checker.lock())
        return live;

    std::shared_ptr<UpdateCheck> created (new UpdateCheck(), UpdateCheckRelease {});
    holder.checker = created;
    return created;
}

bool isNewerVersion (const juce::String& candidate, const juce::String& current)
{
    const auto a = juce::StringArray::fromTokens (candidate.trim(), ".", "");
    const auto b = juce::StringArray::fromTokens (current.trim(), ".", "");

    for (int i = 0; i < std::max (a.size(), b.size()); ++i)
    {
        const auto x = i < a.size() ? readVersionPart (a[i]) : 0;
        const auto y = i < b.size() ? readVersionPart (b[i]) : 0;

        if (x != y)
            return x > y;
    }

    return false;
}
} // namespace quill
