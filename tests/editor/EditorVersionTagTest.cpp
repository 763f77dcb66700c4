#include "EditorTestSupport.h"

#include "BareDisplay.h"
#include "FeedServer.h"
#include "ProcessorDriver.h"
#include "UpdateFeedFixture.h"
#include "VoiceFixture.h"

using namespace vandel::test;

namespace
{
const juce::String threadName { "Update check" };
const std::string linkFeed { R"({"Vandel":"0.7.0","download":"https://downloads.example.invalid/vandel"})" };

// The build's feed address served on its loopback port, with no settings file yet.
class EditorVersionTag : public testing::Test
{
protected:
    void SetUp() override
    {
        updateCheckSettingsFile().getParentDirectory().deleteRecursively();
        ASSERT_EQ (countThreadsNamed (threadName), 0);
        const auto feed = loopbackDefaultFeed();
        ASSERT_TRUE (feed.has_value()) << "needs the test build's loopback feed address (VANDEL_UPDATE_FEED_URL)";
        server = std::make_unique<FeedServer> (feed->port);
        ASSERT_TRUE (server->isListening());
        server->setReply (200, linkFeed);
    }

    void TearDown() override
    {
        EXPECT_TRUE (waitUntilNoThreadNamed (threadName, 20000));
        server.reset();
    }

    std::unique_ptr<FeedServer> server;
};

TEST_F (EditorVersionTag, NoFetchWithoutAnEditorAndOneWithIt)
{
    VandelProcessor processor;
    processor.prepareToPlay (48000.0, 512);
    const auto take = renderVoice (neutralVoice (48000.0, 2.0));
    processSignal (processor, take.data(), (int) take.size(), 512);
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    processor.setStateInformation (state.getData(), (int) state.getSize());

    juce::Thread::sleep (300);
    EXPECT_EQ (countThreadsNamed (threadName), 0);
    EXPECT_EQ (server->getConnectionCount(), 0);
    EXPECT_FALSE (updateCheckSettingsFile().exists());

    std::unique_ptr<EditorWindow> first, second;
    onMessageThread ([&] { first = std::make_unique<EditorWindow> (processor); });
    ASSERT_TRUE (server->waitForConnections (1, 5000));
    onMessageThread ([&] { second = std::make_unique<EditorWindow> (processor); });

    // Both tags take the fetched link over at their next tick.
    pumpMessages (1500);
    onMessageThread ([&]
    {
        EXPECT_FALSE (VandelEditorProbe::versionTag (*first->editor).getTooltip().isEmpty());
        EXPECT_FALSE (VandelEditorProbe::versionTag (*second->editor).getTooltip().isEmpty());
        first.reset();
        second.reset();
    });

    EXPECT_TRUE (waitUntilNoThreadNamed (threadName, 5000));

    // Within 20 hours a reopened editor shows the cached feed and fetches nothing.
    onMessageThread ([&]
    {
        first = std::make_unique<EditorWindow> (processor);
        EXPECT_FALSE (VandelEditorProbe::versionTag (*first->editor).getTooltip().isEmpty());
    });
    pumpMessages (300);
    EXPECT_EQ (countThreadsNamed (threadName), 0);
    onMessageThread ([&] { first.reset(); });

    EXPECT_EQ (server->getConnectionCount(), 1);
}

TEST_F (EditorVersionTag, IsAddedFirstAndPlacedAtTheBottomRight)
{
    VandelProcessor processor;

    onMessageThread ([&]
    {
        EditorWindow window (processor);
        auto& editor = *window.editor;
        auto& tag = VandelEditorProbe::versionTag (editor);

        EXPECT_EQ (tag.getBounds(), juce::Rectangle<int> (584, 508, 300, 14));
        EXPECT_TRUE (tag.isVisible());
        EXPECT_EQ (editor.getChildComponent (0), &tag) << "added before every other child";
    });
}

TEST_F (EditorVersionTag, ScreenshotsPlainAndLinkHovered)
{
    VandelProcessor processor;
    processor.prepareToPlay (48000.0, 512);
    server->setReply (200, R"({"Vandel":"0.6.4"})");

    onMessageThread ([&]
    {
        EditorWindow window (processor);
        writeScreenshot (snapshot (*window.editor), "editor-tag-plain");
    });

    // The editor closed at once, and its request with it, whether it had been made or not.
    EXPECT_TRUE (waitUntilNoThreadNamed (threadName, 5000));
    updateCheckSettingsFile().deleteFile();
    server->setReply (200, linkFeed);
    const auto connections = server->getConnectionCount();

    std::unique_ptr<EditorWindow> window;
    onMessageThread ([&]
    {
        window = std::make_unique<EditorWindow> (processor);
        window->editor->toFront (true);
    });

    ASSERT_TRUE (server->waitForConnections (connections + 1, 5000));
    pumpMessages (1200);

    juce::Point<int> over;
    onMessageThread ([&]
    {
        auto& tag = VandelEditorProbe::versionTag (*window->editor);
        ASSERT_FALSE (tag.getTooltip().isEmpty());
        over = tag.localPointToGlobal (juce::Point<int> (tag.getWidth() - 20, tag.getHeight() / 2));
    });

    // The pointer comes in from the left, as a user's would, and rests on the notice.
    bool onTag = false;

    for (int step = 0; step < 40 && ! onTag; ++step)
    {
        movePointerTo (over.x - 40 + std::min (step, 4) * 10, over.y);
        pumpMessages (50);
        onMessageThread ([&]
        {
            onTag = juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse()
                    == &VandelEditorProbe::versionTag (*window->editor);
        });
    }

    ASSERT_TRUE (onTag);
    pumpMessages (1500); // the tooltip window shows the tip after 600 ms of rest

    onMessageThread ([&]
    {
        auto& tag = VandelEditorProbe::versionTag (*window->editor);
        EXPECT_TRUE (tag.getMouseCursor() == juce::MouseCursor::PointingHandCursor);
        writeScreenshot (snapshot (*window->editor), "editor-tag-link-hovered");
        window.reset();
    });

    movePointerTo (0, 0);
}

// Closing the editor while the only request hangs cuts the request short: the close returns and the
// thread ends well within a second, and the editor opens, fetches and closes as before.
TEST_F (EditorVersionTag, ClosingWhileTheRequestHangs)
{
    VandelProcessor processor;

    for (const auto& hanging : hangingServers)
    {
        SCOPED_TRACE (hanging.what);
        FeedServer server;
        server.setBehaviour (hanging.behaviour);
        const ScopedFeedOverride feed (server.getUrl());

        std::unique_ptr<EditorWindow> window;
        onMessageThread ([&] { window = std::make_unique<EditorWindow> (processor); });
        ASSERT_TRUE (server.waitForConnections (1, 5000));

        pumpMessages (500); // the first paint reaches the display, and the request is well under way

        expectCutShort (timeRelease ([&] { window.reset(); }), std::string ("closing the editor with ") + hanging.what);

        // The messages and timers due after the close run, then an editor on a good feed shows its link.
        pumpMessages (1500);
        FeedServer good;
        good.setReply (200, linkFeed);
        const ScopedFeedOverride goodFeed (good.getUrl());
        onMessageThread ([&] { window = std::make_unique<EditorWindow> (processor); });
        ASSERT_TRUE (good.waitForConnections (1, 5000));
        pumpMessages (1500);
        onMessageThread ([&]
        {
            EXPECT_FALSE (VandelEditorProbe::versionTag (*window->editor).getTooltip().isEmpty());
            window.reset();
        });
        EXPECT_TRUE (waitUntilNoThreadNamed (threadName, 5000));
    }
}
} // namespace
