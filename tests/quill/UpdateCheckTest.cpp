/*
 * Drives the shared update checker against a local FeedServer and checks what it reports, when it
 * fetches, what it stores in its settings file, and how its request ends when it is let go of. A
 * checker comes from acquireChecker and goes back through releaseChecker, its findings are read
 * with resultsOf, and ScopedFeedOverride points it at a server's address for its scope. Each test
 * starts with the settings folder deleted and no thread named "Update check", and ends by waiting
 * for that thread to be gone. DefaultFeedTest serves the build's own loopback feed address
 * instead, where the settings file is read and written; the last tests cover version comparison
 * alone.
 */
#include "FeedServer.h"
#include "UpdateFeedFixture.h"
#include "WindowTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace vandel::test;

namespace
{
// Counting live threads with this name tells whether a checker's request is still running.
const juce::String threadName { "Update check" };
const std::string goodFeed { R"({"Vandel":"0.7.0","download":"https://downloads.example.invalid/vandel"})" };
const juce::String goodLink { "https://downloads.example.invalid/vandel" };

// A feed object padded with a blank-filled key to exactly this many bytes.
std::string paddedFeed (size_t size)
{
    // head is 25 bytes and tail 2, so paddedFeed (1 << 20) holds 1048576 - 27 = 1048549 blanks; a
    // size under 27 would underflow the blank count.
    const std::string head = R"({"Vandel":"0.7.0","pad":")";
    const std::string tail = R"("})";
    return head + std::string (size - head.size() - tail.size(), ' ') + tail;
}

std::string nestedFeed (int depth)
{
    // The outer object adds one level to the brackets: nestedFeed (63) is 64 deep and nestedFeed
    // (64) is 65, as the case names count them.
    return R"({"Vandel":"0.7.0","x":)" + std::string ((size_t) depth, '[') + std::string ((size_t) depth, ']') + "}";
}

class UpdateCheckTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Removing the whole folder starts each test with no cached feed and no lastAttempt.
        updateCheckSettingsFile().getParentDirectory().deleteRecursively();
        // A thread left from an earlier test would make the counts and waits below meaningless.
        ASSERT_EQ (countThreadsNamed (threadName), 0);
    }

    void TearDown() override
    {
        // A request still running at the end fails the test here rather than spilling into the
        // next one.
        EXPECT_TRUE (waitUntilNoThreadNamed (threadName, 20000));
    }

    // One checker with QUILL_UPDATE_URL at this server: its results once its one request has ended.
    static CheckResults checkOnce (FeedServer& server)
    {
        // The override lasts the whole call, so the checker is acquired and released while it
        // points at this server; results are read only after its thread has exited.
        const ScopedFeedOverride feed (server.getUrl());
        auto checker = acquireChecker();
        EXPECT_TRUE (checker->waitForThreadToExit (15000));
        const auto results = resultsOf (*checker);
        releaseChecker (checker);
        return results;
    }
};

//==============================================================================
TEST_F (UpdateCheckTest, EachAnswerOfTheFeedServerWithTheAddressOverridden)
{
    struct Case
    {
        const char* what;
        int status;
        std::string body;
        juce::String version, download;
    };

    // Each case gives the status and body served, then the version and download the checker should
    // report; an empty version means nothing newer is shown, while the download can still be
    // taken, as the equal case shows. The size and nesting cases pin the limits: exactly 1 MiB and
    // 64 levels are read, one byte or one level more is not.
    const std::vector<Case> cases {
        { "newer, with download", 200, goodFeed, "0.7.0", goodLink },
        { "newer, without download", 200, R"({"Vandel":"0.7"})", "0.7", "" },
        { "newer, download empty", 200, R"({"Vandel":"0.7","download":""})", "0.7", "" },
        { "equal: the address is taken all the same", 200, R"({"Vandel":"0.6.4","download":"https://d.example.invalid/"})", "", "https://d.example.invalid/" },
        { "older", 200, R"({"Vandel":"0.6.3"})", "", "" },
        { "blanks around the version: newer, stored as received", 200, R"({"Vandel":" 0.7.0 "})", " 0.7.0 ", "" },
        { "keys compared with case", 200, R"({"vandel":"9.0","Vandel":"0.8","Download":"https://x.example.invalid/"})", "0.8", "" },
        { "empty array", 200, "[]", "", "" },
        { "array holding a feed", 200, R"([{"Vandel":"0.9"}])", "", "" },
        { "JSON string", 200, R"("0.7.0")", "", "" },
        { "invalid JSON", 200, R"({"Vandel":"0.7.0")", "", "" },
        { "HTML", 200, "<html><body>0.7.0</body></html>", "", "" },
        { "empty body", 200, "", "", "" },
        { "HTTP 500 with a JSON body, read like any other", 500, R"({"Vandel":"0.9.0","download":"https://d.example.invalid/"})", "0.9.0", "https://d.example.invalid/" },
        { "version a number", 200, R"({"Vandel":1})", "1", "" },
        { "version a fraction", 200, R"({"Vandel":0.7})", "0.7", "" },
        { "version an object", 200, R"({"Vandel":{"major":1}})", "", "" },
        { "version a 10,000-character text", 200, R"({"Vandel":")" + std::string (10000, '9') + R"("})", juce::String::repeatedString ("9", 10000), "" },
        { "download a number", 200, R"({"Vandel":"0.7","download":5})", "0.7", "5" },
        { "body of exactly 1 MiB", 200, paddedFeed (1 << 20), "0.7.0", "" },
        { "body 1 byte over 1 MiB", 200, paddedFeed ((1 << 20) + 1), "", "" },
        { "body of 3 MiB", 200, paddedFeed (3 << 20), "", "" },
        { "nested 64 deep", 200, nestedFeed (63), "0.7.0", "" },
        { "nested 65 deep", 200, nestedFeed (64), "", "" },
        { "a million brackets", 200, std::string (1'000'000, '['), "", "" },
        { "brackets inside a string do not count", 200, R"({"Vandel":"0.7.0","x":")" + std::string (1000, '[') + R"("})", "0.7.0", "" },
    };

    FeedServer server;
    ASSERT_TRUE (server.isListening());

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto before = server.getConnectionCount();
        // setReply changes the one server's answer between cases, so the connection count is
        // checked relative to before.
        server.setReply (c.status, c.body);

        const auto results = checkOnce (server);

        EXPECT_EQ (results.version, c.version);
        EXPECT_EQ (results.download, c.download);
        EXPECT_EQ (server.getConnectionCount(), before + 1) << "one request, no retry";
    }

    // Checked once after all cases, since none of them may create the file.
    EXPECT_FALSE (updateCheckSettingsFile().exists()) << "an overridden address neither reads nor writes the settings";
}

TEST_F (UpdateCheckTest, AnOverriddenAddressFetchesEveryTimeAndIgnoresTheCache)
{
    const auto now = juce::String (juce::Time::currentTimeMillis());
    // A recent lastAttempt and a cached newer feed would, at the default address, mean no fetch
    // and 0.7.0 shown; the override must ignore both.
    writeUpdateCheckSettings ({ { "lastAttempt", now }, { "list", goodFeed } });
    const auto settingsBefore = updateCheckSettingsFile().loadFileAsString();

    FeedServer server;
    server.setReply (200, R"({"Vandel":"0.6.0"})");

    {
        const ScopedFeedOverride feed (server.getUrl());
        auto checker = acquireChecker();
        EXPECT_TRUE (checker->urlOverridden);
        EXPECT_EQ (checker->feedUrl, server.getUrl());
        // Read before the thread exits, so an empty version shows the cache was not loaded, not a
        // fetch result.
        EXPECT_EQ (resultsOf (*checker).version, "") << "the cached feed is not shown";
        ASSERT_TRUE (checker->waitForThreadToExit (15000));
        releaseChecker (checker);
    }

    EXPECT_EQ (server.getConnectionCount(), 1) << "no throttle";
    EXPECT_EQ (updateCheckSettingsFile().loadFileAsString(), settingsBefore);

    // One blank counts as set: it is the address, unchanged, and the request simply fails.
    const ScopedFeedOverride blank (juce::String (" "));
    // A checker made under the blank override must still leave the settings file as it was
    // written.
    auto checker = acquireChecker();
    EXPECT_TRUE (checker->urlOverridden);
    EXPECT_EQ (checker->feedUrl, " ");
    ASSERT_TRUE (checker->waitForThreadToExit (15000));
    EXPECT_EQ (resultsOf (*checker).version, "");
    releaseChecker (checker);
    EXPECT_EQ (updateCheckSettingsFile().loadFileAsString(), settingsBefore);
}

TEST_F (UpdateCheckTest, ARefusedConnectionChangesNothing)
{
    // The port comes from findClosedPort; the refused connection must end the thread within 5 s
    // and leave both results empty.
    const ScopedFeedOverride feed ("http://127.0.0.1:" + juce::String (findClosedPort()) + "/feed.json");
    const auto start = juce::Time::getMillisecondCounterHiRes();
    auto checker = acquireChecker();
    ASSERT_TRUE (checker->waitForThreadToExit (15000));
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 5000.0);
    EXPECT_EQ (resultsOf (*checker).version, "");
    EXPECT_EQ (resultsOf (*checker).download, "");
    releaseChecker (checker);
}

//==============================================================================
// Letting go of the checker cuts its request short, whatever the server does: the release returns and
// the thread ends well within a second, and nothing is left running.
TEST_F (UpdateCheckTest, LettingGoCutsAHangingRequestShort)
{
    // Each hanging behaviour holds the connection open in its own way; a fresh server per case
    // keeps the connection count at one.
    for (const auto& hanging : hangingServers)
    {
        SCOPED_TRACE (hanging.what);
        FeedServer server;
        server.setBehaviour (hanging.behaviour);
        const ScopedFeedOverride feed (server.getUrl());

        auto checker = acquireChecker();
        ASSERT_TRUE (server.waitForConnections (1, 5000));
        juce::Thread::sleep (500); // well into the request: headers and part of the body on their way

        // reset drops the only reference, so the release timed by timeRelease is the checker's
        // destruction; expectCutShort judges its timings.
        expectCutShort (timeRelease ([&] { checker.reset(); }), std::string ("letting go with ") + hanging.what);
        EXPECT_EQ (server.getConnectionCount(), 1);
    }

    // Everything goes on as usual afterwards.
    FeedServer good;
    // A server answering normally after the hanging ones shows the checker still works.
    good.setReply (200, goodFeed);
    EXPECT_EQ (checkOnce (good).version, "0.7.0");
}

// Let go of at every moment of its start: before the thread has made its stream, before the stream
// connects, while it connects. No request outlives the release.
TEST_F (UpdateCheckTest, LettingGoAtOnceAfterTheStart)
{
    FeedServer server;
    server.setBehaviour (FeedServer::Behaviour::silent);
    const ScopedFeedOverride feed (server.getUrl());

    // Eleven delays, three of them zero, spread the release over the start; each checker makes at
    // most one connection, hence at most 11 at the end.
    for (int delayUs : { 0, 0, 0, 50, 100, 200, 400, 800, 1600, 3200, 6400 })
    {
        SCOPED_TRACE (delayUs);
        std::shared_ptr<quill::UpdateCheck> checker;
        double released = 0;

        // Acquiring, waiting and releasing in one message-thread call means nothing else runs on
        // that thread between them.
        onMessageThread ([&]
        {
            checker = quill::getSharedUpdateCheck();
            std::this_thread::sleep_for (std::chrono::microseconds (delayUs));
            const auto start = juce::Time::getMillisecondCounterHiRes();
            checker.reset();
            released = juce::Time::getMillisecondCounterHiRes() - start;
        });

        EXPECT_LT (released, 1000.0);
        // After each release the worker thread must be gone within a second.
        EXPECT_TRUE (waitUntilNoThreadNamed (threadName, 1000));
    }

    EXPECT_LE (server.getConnectionCount(), 11);
}

// A redirect to itself, answered at once, is followed five times and then given up.
TEST_F (UpdateCheckTest, ARedirectLoopEndsAfterFiveRedirects)
{
    FeedServer server;
    // redirectLoop answers every request with a redirect to itself.
    server.setBehaviour (FeedServer::Behaviour::redirectLoop);
    const auto results = checkOnce (server);

    // Six connections are the first request plus five followed redirects, after which the checker
    // gives up with no version.
    EXPECT_EQ (server.getConnectionCount(), 6);
    EXPECT_EQ (results.version, "");
}

//==============================================================================
// The build's own feed address, which the test build points at a fixed loopback port.
class DefaultFeedTest : public UpdateCheckTest
{
protected:
    void SetUp() override
    {
        UpdateCheckTest::SetUp();
        // loopbackDefaultFeed gives a port and path only when the build's feed address is a
        // loopback HTTP address with a port.
        const auto feed = loopbackDefaultFeed();
        ASSERT_TRUE (feed.has_value()) << "this build's feed address is " << quill::defaultFeedUrl
                                       << "; these tests need VANDEL_UPDATE_FEED_URL at http://127.0.0.1:<port>/<path>, as the default preset sets it";
        // The server listens on that fixed port, so another process holding it fails the setup.
        server = std::make_unique<FeedServer> (feed->port);
        ASSERT_TRUE (server->isListening()) << "port " << feed->port << " is taken";
        path = feed->path;
        server->setReply (200, goodFeed);
    }

    void TearDown() override
    {
        // The server goes first, so the base TearDown's wait for the thread runs with it gone.
        server.reset();
        UpdateCheckTest::TearDown();
    }

    std::unique_ptr<FeedServer> server;
    juce::String path;
};

TEST_F (DefaultFeedTest, TheFirstCheckerFetchesAndCachesAndTheNextShowsTheCacheWithoutFetching)
{
    // Taken before the checker exists, as the lower bound for the lastAttempt it writes.
    const auto before = juce::Time::currentTimeMillis();
    auto checker = acquireChecker();
    EXPECT_FALSE (checker->urlOverridden);
    ASSERT_TRUE (checker->waitForThreadToExit (15000));

    ASSERT_EQ (server->getConnectionCount(), 1);
    // The request line shows the checker asked for the configured path.
    EXPECT_EQ (server->getRequestLines().at (0), "GET " + path.toStdString() + " HTTP/1.1");
    const auto lastAttempt = readUpdateCheckSetting ("lastAttempt").value_or ("").getLargeIntValue();
    EXPECT_GE (lastAttempt, before);
    // Not later than the server's accept time: lastAttempt is saved before the request goes out.
    EXPECT_LE (lastAttempt, server->getAcceptTimes().at (0)) << "written before the request";
    // list stores the body exactly as received.
    EXPECT_EQ (readUpdateCheckSetting ("list").value_or (""), juce::String (goodFeed));
    EXPECT_EQ (resultsOf (*checker).version, "0.7.0");
    EXPECT_EQ (resultsOf (*checker).download, goodLink);

    // A second owner shares the checker; the last release destroys it.
    auto second = acquireChecker();
    // acquireChecker hands out the same object while any owner holds it.
    EXPECT_EQ (second, checker);
    std::weak_ptr<quill::UpdateCheck> watch = checker;
    releaseChecker (checker);
    // The weak_ptr shows destruction: alive after the first release, expired after the second.
    EXPECT_FALSE (watch.expired());
    releaseChecker (second);
    EXPECT_TRUE (watch.expired());

    // A new checker reads the file again: the cache at once, and no fetch within 20 hours.
    auto next = acquireChecker();
    // The new checker shows the cached result at once, before any thread could fetch.
    EXPECT_EQ (resultsOf (*next).version, "0.7.0");
    EXPECT_EQ (resultsOf (*next).download, goodLink);
    juce::Thread::sleep (300);
    // After 300 ms no thread is running and no second connection came, so the recent lastAttempt
    // held the fetch back.
    EXPECT_FALSE (next->isThreadRunning());
    releaseChecker (next);
    EXPECT_EQ (server->getConnectionCount(), 1);
}

TEST_F (DefaultFeedTest, TheLastAttemptDecidesWhetherToFetchWhateverItHolds)
{
    const auto now = juce::Time::currentTimeMillis();
    // With interval as 20 hours, the cases sit around it: 60 s short does not fetch and 1 ms past
    // does, and in these cases a time ahead of now or text that is not a whole 64-bit number
    // fetches.
    const auto interval = quill::checkIntervalMs;

    struct Case
    {
        const char* what;
        juce::String lastAttempt;
        bool fetches;
    };

    const Case cases[] {
        { "a minute short of 20 hours ago", juce::String (now - interval + 60'000), false },
        { "just now", juce::String (now), false },
        { "20 hours and 1 ms ago", juce::String (now - interval - 1), true },
        { "an hour ahead: the clock went back", juce::String (now + 3'600'000), true },
        { "missing", {}, true },
        { "letters", "abc", true },
        { "a leading number", "12abc", true },
        { "negative", "-1000", true },
        { "near the 64-bit minimum", "-9223372036854775807", true },
        { "the 64-bit maximum", "9223372036854775807", true },
        { "too many digits for 64 bits", "99999999999999999999", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        updateCheckSettingsFile().deleteFile();

        // The missing case writes the file without the lastAttempt key at all.
        if (c.lastAttempt.isEmpty())
            writeUpdateCheckSettings ({ { "list", R"({"Vandel":"0.8.0"})" }, { "other", "kept" } });
        else
            writeUpdateCheckSettings ({ { "lastAttempt", c.lastAttempt }, { "list", R"({"Vandel":"0.8.0"})" }, { "other", "kept" } });

        const auto connections = server->getConnectionCount();
        auto checker = acquireChecker();
        // The cached 0.8.0 is newer than the plugin version and shows before any fetch.
        EXPECT_EQ (resultsOf (*checker).version, "0.8.0") << "the cache shows at once";

        if (c.fetches)
        {
            ASSERT_TRUE (checker->waitForThreadToExit (15000));
            EXPECT_EQ (server->getConnectionCount(), connections + 1);
            // A fetch rewrites lastAttempt to a time no earlier than the test's start and replaces
            // list with the served feed.
            EXPECT_GE (readUpdateCheckSetting ("lastAttempt").value_or ("").getLargeIntValue(), now);
            EXPECT_EQ (readUpdateCheckSetting ("list").value_or (""), juce::String (goodFeed));
            EXPECT_EQ (resultsOf (*checker).version, "0.7.0");
        }
        else
        {
            juce::Thread::sleep (200);
            EXPECT_FALSE (checker->isThreadRunning());
            EXPECT_EQ (server->getConnectionCount(), connections);
            // Without a fetch the stored text stays as written, even when it is letters or out of
            // range.
            EXPECT_EQ (readUpdateCheckSetting ("lastAttempt").value_or (""), c.lastAttempt);
        }

        releaseChecker (checker);
        // Keys the checker does not use survive its writes.
        EXPECT_EQ (readUpdateCheckSetting ("other").value_or (""), "kept");
    }
}

TEST_F (DefaultFeedTest, AFailedAttemptCountsAsAnAttempt)
{
    // With no server on the default port the request fails.
    server->stop();
    server.reset();

    auto checker = acquireChecker();
    ASSERT_TRUE (checker->waitForThreadToExit (15000));
    releaseChecker (checker);
    const auto lastAttempt = readUpdateCheckSetting ("lastAttempt");
    ASSERT_TRUE (lastAttempt.has_value());
    // The failed fetch stores a lastAttempt but no list.
    EXPECT_FALSE (readUpdateCheckSetting ("list").has_value());

    auto again = acquireChecker();
    juce::Thread::sleep (200);
    // That failed attempt throttles the next checker: no thread after 200 ms and lastAttempt
    // unchanged.
    EXPECT_FALSE (again->isThreadRunning());
    releaseChecker (again);
    EXPECT_EQ (readUpdateCheckSetting ("lastAttempt"), lastAttempt);
}

TEST_F (DefaultFeedTest, ABodyThatFailsKeepsTheCachedFeedAndAnEmptyArrayReplacesIt)
{
    struct Case
    {
        const char* what;
        int status;
        std::string body;
        bool replaces;
    };

    // replaces tells whether the served body takes the cached feed's place: unreadable, oversized
    // or too deeply nested bodies leave the cache, while a valid body replaces it even when it
    // shows nothing newer.
    const Case cases[] {
        { "invalid JSON", 200, "{\"Vandel\":", false },
        { "JSON string", 200, "\"0.9.0\"", false },
        { "HTML error page", 500, "<html>Internal Server Error</html>", false },
        { "over 1 MiB", 200, paddedFeed ((1 << 20) + 100), false },
        { "nested too deep", 200, nestedFeed (200), false },
        { "empty array", 200, "[]", true },
        { "an older version", 200, R"({"Vandel":"0.6.0"})", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A lastAttempt of "0" is far in the past, so each checker fetches.
        writeUpdateCheckSettings ({ { "lastAttempt", "0" }, { "list", goodFeed } });
        server->setReply (c.status, c.body);

        auto checker = acquireChecker();
        // The cached 0.7.0 shows before the fetch finishes.
        EXPECT_EQ (resultsOf (*checker).version, "0.7.0");
        ASSERT_TRUE (checker->waitForThreadToExit (15000));

        const auto results = resultsOf (*checker);
        releaseChecker (checker);

        EXPECT_EQ (readUpdateCheckSetting ("list").value_or (""), juce::String (c.replaces ? c.body : goodFeed));
        EXPECT_EQ (results.version, c.replaces ? "" : "0.7.0");
        EXPECT_EQ (results.download, c.replaces ? "" : goodLink);
        // Every fetch rewrites lastAttempt, whether or not the body replaced the cache.
        EXPECT_NE (readUpdateCheckSetting ("lastAttempt").value_or ("0"), "0");
    }
}

TEST_F (DefaultFeedTest, ABrokenSettingsFileIsReplacedAndABrokenCacheIsIgnored)
{
    const auto file = updateCheckSettingsFile();

    // Not XML at all.
    file.getParentDirectory().createDirectory();
    // Sixteen bytes that do not parse as XML.
    file.replaceWithData ("\xff\xfe not <xml> \x01", 16);

    // The unreadable file gives no cache and no lastAttempt, so the checker fetches and writes a
    // fresh file.
    auto checker = acquireChecker();
    ASSERT_TRUE (checker->waitForThreadToExit (15000));
    EXPECT_EQ (resultsOf (*checker).version, "0.7.0");
    releaseChecker (checker);
    EXPECT_TRUE (readUpdateCheckSetting ("lastAttempt").has_value());
    EXPECT_EQ (readUpdateCheckSetting ("list").value_or (""), juce::String (goodFeed));

    // A cached feed that would exhaust the stack of the thread that opens the editor, and one
    // whose version is a 10,000-character text.
    const juce::String deep = juce::String::repeatedString ("[", 1'000'000);
    const juce::String longVersion = juce::String::repeatedString ("1", 10000);

    // With lastAttempt at now no fetch happens, so only reading the cache is tested: the deep list
    // gives no version, the long version shows in full, and the other key survives.
    for (const auto& cached : { deep, "{\"Vandel\":\"" + longVersion + "\"}" })
    {
        writeUpdateCheckSettings ({ { "lastAttempt", juce::String (juce::Time::currentTimeMillis()) },
                                    { "list", cached },
                                    { "other", "kept" } });
        auto fromCache = acquireChecker();
        EXPECT_EQ (resultsOf (*fromCache).version, cached == deep ? juce::String() : longVersion);
        releaseChecker (fromCache);
        EXPECT_EQ (readUpdateCheckSetting ("other").value_or (""), "kept");
    }
}

// A checker let go of writes nothing more to its settings, not even a save that failed before and is
// still due, and not when its thread ends after a newer checker has written the file.
TEST_F (DefaultFeedTest, ACheckerLetGoOfWritesNothingMore)
{
    // A file where the settings folder goes: the first checker's save before its request fails.
    const auto folder = updateCheckSettingsFile().getParentDirectory();
    // A file at the folder's path makes the first checker's save before its request fail.
    ASSERT_TRUE (folder.replaceWithText ("in the way"));
    // trickleBody keeps the request going long enough for the steps below.
    server->setBehaviour (FeedServer::Behaviour::trickleBody);

    auto late = acquireChecker();
    ASSERT_TRUE (server->waitForConnections (1, 5000));
    // With the file gone a save still due could succeed, so the release that follows is what must
    // stop it.
    ASSERT_TRUE (folder.deleteFile());
    releaseChecker (late);
    EXPECT_FALSE (updateCheckSettingsFile().exists());

    server->setReply (200, goodFeed);
    auto next = acquireChecker();
    ASSERT_TRUE (next->waitForThreadToExit (15000));
    releaseChecker (next);
    // This is the file the late checker's thread must not overwrite when it ends.
    const auto written = updateCheckSettingsFile().loadFileAsString();
    EXPECT_TRUE (written.contains ("lastAttempt"));

    // The first request ends now at the latest; a new checker deletes what has ended.
    server->stop();
    // Stopping the server ends the late request; the wait makes sure its thread has finished
    // before the file is compared.
    EXPECT_TRUE (waitUntilNoThreadNamed (threadName, 15000));
    auto after = acquireChecker();
    releaseChecker (after);

    // The file must be exactly what the second checker wrote.
    EXPECT_EQ (updateCheckSettingsFile().loadFileAsString(), written);
    EXPECT_EQ (readUpdateCheckSetting ("list").value_or (""), juce::String (goodFeed));
}

//==============================================================================
TEST (IsNewerVersion, AgainstThePluginVersion)
{
    // The cases below are judged against this plugin version.
    EXPECT_STREQ (quill::pluginVersion, "0.6.4");

    // Each candidate with whether it counts as newer than 0.6.4: blanks around it are allowed,
    // while an empty part, a leading letter or a negative part makes it not newer, and 1.0-beta
    // counts as newer.
    const std::pair<const char*, bool> cases[] {
        { "0.6.10", true },
        { "0.7", true },
        { "0.6.4.1", true },
        { "0.6.5", true },
        { "1", true },
        { "1.0-beta", true },
        { " 0.7.0\t\n", true },
        { "0.6.4.0", false },
        { "0.6.4", false },
        { "0.6.3", false },
        { "0.5.99", false },
        { "0..7", false },
        { "", false },
        { "   ", false },
        { "v1.0", false },
        { "-1", false },
        { "0.6.-5", false },
        { "0.6.4.-1", false },
        { "99999999999", true },      // beyond 32 bits: held at the largest part, not wrapped
        { "0.6.4294967300", true },   // would wrap to 4
        { "-99999999999", false },
    };

    for (const auto& [candidate, newer] : cases)
        EXPECT_EQ (quill::isNewerVersion (candidate, quill::pluginVersion), newer) << '"' << candidate << '"';
}

TEST (IsNewerVersion, MissingPartsCountAsZero)
{
    // Two empty versions are equal, so neither is newer.
    EXPECT_FALSE (quill::isNewerVersion ("", ""));
    EXPECT_TRUE (quill::isNewerVersion ("0.0.1", ""));
    EXPECT_FALSE (quill::isNewerVersion ("0.0.0", ""));
    EXPECT_FALSE (quill::isNewerVersion ("1.2", "1.2.0.0"));
    EXPECT_TRUE (quill::isNewerVersion ("1.2.0.1", "1.2"));
    // The out-of-range part is held at the largest value, so 2147483647 is not newer than
    // 99999999999.
    EXPECT_FALSE (quill::isNewerVersion ("2147483647", "99999999999"));
}
} // namespace
