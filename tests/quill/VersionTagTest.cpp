/*
 * Drives a quill::VersionTag inside a real desktop window and checks its painting, hit testing,
 * cursor, tooltip and clicks against update feeds served by a local FeedServer. Each test opens a
 * TagWindow through the fixture and waits until the fetched feed has been applied. It then reads
 * the tag's rendered pixels with inkOf and sends mouse events through the window's peer. A
 * LaunchRecorder replaces the browser launcher for the fixture's lifetime, so a click is recorded
 * as an argument list and starts no process. The cache tests first write a cached feed into the
 * update-check settings, then let a delayed server on the default feed's port answer, so the
 * cached state can be checked before the fetch replaces it.
 */
#include "FeedServer.h"
#include "WindowTestSupport.h"
#include "UpdateFeedFixture.h"
#include "editor/DrawingKit.h"
#include "quill/VersionTag.h"
#include "quill/WebLink.h"

#include <gtest/gtest.h>

using namespace vandel::test;

namespace
{
// Colours shared by the window's background and the tag's two states; painted ink is compared
// against normal and highlight.
const juce::Colour background { 0xff1f2928 };
const juce::Colour normal { 0xffa0959f };
const juce::Colour highlight { 0xffe4f1ec };
// Download address used in the link feeds; a click must hand it to the launcher unchanged.
const juce::String link { "https://downloads.example.invalid/vandel?from=0.6.4#latest" };
const juce::String tooltip { "A newer version is available. Click to open the downloads page." };
// The tag's bounds inside TagWindow; onTheNotice and every hit-test position are derived from
// these.
constexpr int tagX = 100, tagY = 23, tagWidth = 300, tagHeight = 14;

// The tag in a window of its own on the (virtual) screen; the window counts the clicks it gets.
struct TagWindow : juce::Component
{
    // Built with the same font that ALinkWithCursorTooltipHoverAndClick measures the notice with,
    // so measured widths match the painted text.
    TagWindow()
        : tag (normal, highlight, juce::Font (juce::FontOptions (getEmbeddedTypeface (2)).withHeight (12.0f)))
    {
        setSize (420, 60);
        addAndMakeVisible (tag);
        tag.setBounds (tagX, tagY, tagWidth, tagHeight);
        setTopLeftPosition (40, 40);
        // addToDesktop gives the window a peer, which mouseAt needs before any mouse event can be
        // sent.
        addToDesktop (0);
        setVisible (true);
    }

    ~TagWindow() override { removeFromDesktop(); }

    void paint (juce::Graphics& g) override { g.fillAll (background); }
    // Counts releases that reach the window, i.e. clicks the tag lets fall through to it.
    void mouseUp (const juce::MouseEvent&) override { ++clicksBeneath; }

    quill::VersionTag tag;
    int clicksBeneath = 0;
};

// Records what would start the browser, instead of starting it.
struct LaunchRecorder
{
    LaunchRecorder()
    {
        // The callback captures this, so the recorder must outlive every click; the fixture
        // declares it before window, so the window is destroyed first.
        quill::setBrowserLauncher ([this] (const juce::StringArray& arguments) { launches.push_back (arguments); });
    }

    // Clears the callback so no later launch calls into a destroyed recorder.
    ~LaunchRecorder() { quill::setBrowserLauncher ({}); }

    std::vector<juce::StringArray> launches;
};

// Mouse input as the window's peer gets it from the window system.
void mouseAt (TagWindow& w, juce::Point<float> position, bool buttonDown = false)
{
    // Going through the peer runs JUCE's own hit testing and component-under-mouse tracking, as
    // real input would. Positions are in window coordinates.
    w.getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position,
                                   buttonDown ? juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier) : juce::ModifierKeys(),
                                   juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                   juce::Time::currentTimeMillis());
}

// Move, press and release at one position, with no movement between, so JUCE sees a click rather
// than a drag.
void clickAt (TagWindow& w, juce::Point<float> position)
{
    mouseAt (w, position);
    mouseAt (w, position, true);
    mouseAt (w, position);
}

juce::Component* componentUnderMouse()
{
    return juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse();
}

// Polls every 50 ms on the message thread, where component state lives, until the condition holds
// or the time runs out; the default 5000 ms allows 100 polls.
bool waitFor (const std::function<bool()>& condition, int timeoutMs = 5000)
{
    for (int waited = 0; waited < timeoutMs; waited += 50)
    {
        bool met = false;
        onMessageThread ([&] { met = condition(); });

        if (met)
            return true;

        juce::Thread::sleep (50);
    }

    return false;
}

// A tag is treated as a link when it has a tooltip; tests use this to tell that the fetched feed
// has been applied.
bool isLink (quill::VersionTag& tag)
{
    return tag.getTooltip().isNotEmpty();
}

// Only the tag's own flag is returned; the children flag is ignored.
bool intercepts (quill::VersionTag& tag)
{
    bool self = false, children = false;
    tag.getInterceptsMouseClicks (self, children);
    return self;
}

// Where the tag's own painting put ink (alpha above zero).
struct Ink
{
    juce::Rectangle<int> bounds;
    juce::Colour strongest;
    int row13 = 0; // inked pixels in the underline's row
};

Ink inkOf (quill::VersionTag& tag)
{
    // A transparent image the tag's size, so any pixel with alpha above zero comes from the tag's
    // own painting and not from the window background.
    juce::Image image (juce::Image::ARGB, tag.getWidth(), tag.getHeight(), true, juce::SoftwareImageType());

    {
        juce::Graphics g (image);
        // The second argument ignores the component's alpha level, so measured alpha comes only
        // from the colours the tag paints with.
        tag.paintEntireComponent (g, true);
    }

    Ink ink;
    // Left and top start past the image and right and bottom at -1, so the box stays inverted
    // until the first inked pixel; right >= left later tells whether any ink was found.
    int left = image.getWidth(), right = -1, top = image.getHeight(), bottom = -1;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto c = image.getPixelAt (x, y);

            if (c.getAlpha() == 0)
                continue;

            left = std::min (left, x);
            right = std::max (right, x);
            top = std::min (top, y);
            bottom = std::max (bottom, y);
            // Row 13 is the last row of the 14 px tag: centre 7 plus half the 12 px font height
            // gives 13, where the underline is drawn.
            ink.row13 += y == 13 ? 1 : 0;

            // Keeps the most opaque pixel; on ties the first in row-major order stays.
            if (c.getAlpha() > ink.strongest.getAlpha())
                ink.strongest = c;
        }

    // With no ink, bounds keeps its default empty rectangle.
    if (right >= left)
        ink.bounds = { left, top, right - left + 1, bottom - top + 1 };

    return ink;
}

::testing::AssertionResult sameColour (juce::Colour actual, juce::Colour expected, int tolerance = 3)
{
    // Per-channel tolerance absorbs antialiasing and rounding; with tolerance 3, an expected alpha
    // of 204 accepts 201 to 207.
    const auto near = [tolerance] (int a, int b) { return std::abs (a - b) <= tolerance; };

    if (near (actual.getAlpha(), expected.getAlpha()) && near (actual.getRed(), expected.getRed())
        && near (actual.getGreen(), expected.getGreen()) && near (actual.getBlue(), expected.getBlue()))
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure() << "got " << actual.toDisplayString (true) << ", expected "
                                         << expected.toDisplayString (true);
}

class VersionTagTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Removes any cached feed and attempt record left by earlier tests, so a new window
        // fetches from the server.
        updateCheckSettingsFile().getParentDirectory().deleteRecursively();
        ASSERT_TRUE (server.isListening());
    }

    void TearDown() override
    {
        closeWindow();
        // The check runs on a thread named "Update check"; waiting for it to end keeps one test's
        // fetch from reaching the next test's server or settings.
        EXPECT_TRUE (waitUntilNoThreadNamed ("Update check", 15000));
    }

    // A window whose tag is the checker's first owner: the checker fetches this feed at once.
    void openWindowWithFeed (const std::string& feed)
    {
        closeWindow();
        server.setReply (200, feed);
        // The override is released once the window exists, so the tests rely on the fetch having
        // started inside the constructor.
        const ScopedFeedOverride override (server.getUrl());
        onMessageThread ([&] { window = std::make_unique<TagWindow>(); });
    }

    void closeWindow()
    {
        onMessageThread ([&] { window.reset(); });
    }

    quill::VersionTag& tag() { return window->tag; }

    // 10 px inside the tag's right edge and 7 px down, in window coordinates: (100 + 300 - 10, 23
    // + 7) = (390, 30), on the right-aligned notice.
    juce::Point<float> onTheNotice() const { return { (float) (tagX + tagWidth - 10), (float) tagY + 7.0f }; }

    FeedServer server;
    LaunchRecorder recorder;
    std::unique_ptr<TagWindow> window;
};

//==============================================================================
TEST_F (VersionTagTest, PlainWithoutANewerVersion)
{
    // Version 0.6.4 is not newer, so nothing changes that could be polled for; the test waits for
    // the connection and then pumps messages so the reply gets handled.
    openWindowWithFeed (R"({"Vandel":"0.6.4","download":"https://downloads.example.invalid/"})");
    ASSERT_TRUE (server.waitForConnections (1, 5000));
    pumpMessages (1200);

    onMessageThread ([&]
    {
        const auto ink = inkOf (tag());
        // Ink reaching column 299 of the 300 px tag shows right alignment.
        EXPECT_GE (ink.bounds.getRight(), tagWidth - 1) << "right-aligned";
        EXPECT_NEAR (ink.bounds.toFloat().getCentreY(), tagHeight * 0.5f, 1.5f) << "vertically centred";
        EXPECT_TRUE (sameColour (ink.strongest, normal, 8));

        EXPECT_FALSE (intercepts (tag()));
        EXPECT_EQ (tag().getTooltip(), "");
        EXPECT_TRUE (tag().getMouseCursor() == juce::MouseCursor::NormalCursor);

        // Left edge, middle and right edge all miss.
        for (int x : { 0, tagWidth - 30, tagWidth - 1 })
            EXPECT_FALSE (tag().hitTest (x, 7));

        mouseAt (*window, onTheNotice());
        EXPECT_EQ (componentUnderMouse(), window.get()) << "the plain tag takes no mouse input";
        clickAt (*window, onTheNotice());
        // The click lands on the window because the plain tag takes no mouse input.
        EXPECT_EQ (window->clicksBeneath, 1);
        writeScreenshot (snapshot (*window), "quill-tag-plain");
    });

    EXPECT_TRUE (recorder.launches.empty());
}

TEST_F (VersionTagTest, ALinkWithCursorTooltipHoverAndClick)
{
    openWindowWithFeed (R"({"Vandel":"0.7.0","download":")" + link.toStdString() + R"("})");
    // The tooltip appears only once the newer version and its address have been applied.
    ASSERT_TRUE (waitFor ([&] { return isLink (tag()); }));

    onMessageThread ([&]
    {
        EXPECT_EQ (tag().getNoticeText(), "v0.7.0 available");
        EXPECT_EQ (tag().getTooltip(), tooltip);
        EXPECT_TRUE (tag().getMouseCursor() == juce::MouseCursor::PointingHandCursor);
        EXPECT_TRUE (intercepts (tag()));

        // The notice and 4 px to its left take the mouse, at any height; further left falls through.
        const auto w = juce::GlyphArrangement::getStringWidth (juce::Font (juce::FontOptions (getEmbeddedTypeface (2)).withHeight (12.0f)),
                                                               "v0.7.0 available");
        // The hit area starts 4 px left of the notice, rounded up; if w were 80, ceil(300 - 80 -
        // 4) = 216, so x = 216 hits and 215 misses. The hit test ignores y, hence the -50 check.
        const auto firstHit = (int) std::ceil ((float) tagWidth - w - 4.0f);
        EXPECT_TRUE (tag().hitTest (firstHit, 7));
        EXPECT_TRUE (tag().hitTest (firstHit, -50));
        EXPECT_FALSE (tag().hitTest (firstHit - 1, 7));

        const auto resting = inkOf (tag());
        EXPECT_GE (resting.bounds.getRight(), tagWidth - 1);
        // 204 is 0.8 of 255.
        EXPECT_TRUE (sameColour (resting.strongest, highlight.withAlpha ((juce::uint8) 204), 4)) << "alpha 0.8 at rest";
        // Fewer inked pixels in row 13 than half the notice width means no underline is drawn.
        EXPECT_LT (resting.row13, juce::roundToInt (w) / 2) << "no underline at rest";

        mouseAt (*window, onTheNotice());
        EXPECT_EQ (componentUnderMouse(), &tag());

        const auto hovered = inkOf (tag());
        EXPECT_EQ (hovered.strongest.getAlpha(), 255) << "full alpha while hovered";
        // Hovering brings full alpha and an underline about as wide as the measured notice.
        EXPECT_NEAR (hovered.row13, w, 2.0f) << "an underline as wide as the notice, half a font height below the centre";
        writeScreenshot (snapshot (*window), "quill-tag-link-hovered");

        // 10 px left of the first hit column lies outside the hit area, so hover ends.
        mouseAt (*window, { (float) tagX + firstHit - 10.0f, (float) tagY + 7.0f });
        EXPECT_EQ (componentUnderMouse(), window.get());
        EXPECT_LT (inkOf (tag()).row13, juce::roundToInt (w) / 2) << "the underline goes with the mouse";

        clickAt (*window, { (float) tagX + firstHit - 10.0f, (float) tagY + 7.0f });
        EXPECT_EQ (window->clicksBeneath, 1) << "left of the notice is the window's";
    });

    EXPECT_TRUE (recorder.launches.empty());

    // Pressing on the notice, dragging and releasing opens nothing; a click opens the address.
    onMessageThread ([&]
    {
        // Press on the notice, drag 40 px left and 10 px down, then release there; that is no
        // click, so nothing launches.
        mouseAt (*window, onTheNotice());
        mouseAt (*window, onTheNotice(), true);
        mouseAt (*window, onTheNotice().translated (-40.0f, 10.0f), true);
        mouseAt (*window, onTheNotice().translated (-40.0f, 10.0f));
    });
    EXPECT_TRUE (recorder.launches.empty());

    onMessageThread ([&] { clickAt (*window, onTheNotice()); });
    ASSERT_EQ (recorder.launches.size(), 1u);
    // The opener and the address arrive as two separate arguments.
    EXPECT_EQ (recorder.launches[0], juce::StringArray ("xdg-open", link));
}

// A "download" that is not a plain web address leaves the notice without a link.
TEST_F (VersionTagTest, ADownloadThatIsNotAWebAddressIsNoLink)
{
    // Shell syntax, quotes, spaces, backslashes, other schemes, bare paths, an empty host and an
    // empty value. Escapes are doubled because each value is pasted into JSON text, which the feed
    // then decodes, e.g. \\n into a newline.
    const char* const values[] {
        "",
        "https://x.example.invalid/$(touch /tmp/vandel-quill-pwned)",
        "https://x.example.invalid/\\\"; touch /tmp/vandel-quill-pwned; \\\"",
        "https://x.example.invalid/`touch /tmp/vandel-quill-pwned`",
        "https://x.example.invalid/it's",
        "https://x.example.invalid/a b",
        "https://x.example.invalid/a\\\\b",
        "https://x.example.invalid/\\nxterm",
        "/usr/bin/xterm",
        "/bin/sh",
        "file:///etc/passwd",
        "javascript:alert(1)",
        "https://",
    };

    for (const auto* value : values)
    {
        SCOPED_TRACE (value);
        openWindowWithFeed (R"({"Vandel":"0.7.0","download":")" + std::string (value) + R"("})");
        // The notice paints in the highlight colour at alpha 204 even when it is no link; waiting
        // for that shows the feed has been applied.
        ASSERT_TRUE (waitFor ([&] { return (bool) sameColour (inkOf (tag()).strongest, highlight.withAlpha ((juce::uint8) 204), 4); }))
            << "the notice shows";

        onMessageThread ([&]
        {
            EXPECT_EQ (tag().getTooltip(), "");
            EXPECT_TRUE (tag().getMouseCursor() == juce::MouseCursor::NormalCursor);
            EXPECT_FALSE (intercepts (tag()));
            EXPECT_FALSE (tag().hitTest (tagWidth - 1, 7));

            clickAt (*window, onTheNotice());
            EXPECT_EQ (componentUnderMouse(), window.get());
            // Alpha still at 204 after the click shows no hover state was entered.
            EXPECT_EQ (inkOf (tag()).strongest.getAlpha(), 204) << "no hover";
        });
    }

    EXPECT_TRUE (recorder.launches.empty());
    // The file named by the shell fragments must not exist, showing none of the values reached a
    // shell.
    EXPECT_FALSE (juce::File ("/tmp/vandel-quill-pwned").exists());
}

TEST_F (VersionTagTest, ALongVersionIsCutWithAnEllipsis)
{
    // A version of 10000 characters, far wider than the tag.
    openWindowWithFeed (R"({"Vandel":")" + std::string (10000, '7') + R"(","download":")" + link.toStdString() + R"("})");
    ASSERT_TRUE (waitFor ([&] { return isLink (tag()); }));

    onMessageThread ([&]
    {
        const auto ink = inkOf (tag());
        // The cut notice starts within 12 px of the left edge.
        EXPECT_LE (ink.bounds.getX(), 12) << "the cut text fills the tag";
        EXPECT_GE (ink.bounds.getRight(), tagWidth - 1);
        EXPECT_TRUE (tag().hitTest (0, 7));

        mouseAt (*window, onTheNotice());
        // The underline follows the measured notice width but is clipped at the tag, so at least
        // 298 of row 13's 300 px are inked.
        EXPECT_GE (inkOf (tag()).row13, tagWidth - 2) << "the underline spans the measured width, cut at the tag";
        writeScreenshot (snapshot (*window), "quill-tag-long-version");
    });
}

//==============================================================================
// The cache shows from the constructor; a later fetch moves the tag on, by the version alone.
class VersionTagCacheTest : public VersionTagTest
{
protected:
    void SetUp() override
    {
        VersionTagTest::SetUp();
        // These tests set no feed override, so the fetch goes to the default feed address, and a
        // server must listen on its port.
        const auto feed = loopbackDefaultFeed();
        ASSERT_TRUE (feed.has_value()) << "needs the test build's loopback feed address";
        defaultServer = std::make_unique<FeedServer> (feed->port);
        ASSERT_TRUE (defaultServer->isListening());
    }

    void openWithCacheThenFetch (const std::string& cached, const std::string& fetched)
    {
        // The cached feed goes under "list" so the tag shows it from its constructor; the 1.5 s
        // reply delay lets the first checks run before the fetched feed arrives.
        writeUpdateCheckSettings ({ { "lastAttempt", "0" }, { "list", cached } });
        defaultServer->setReply (200, fetched);
        defaultServer->setReplyDelay (1500);
        onMessageThread ([&] { window = std::make_unique<TagWindow>(); });
    }

    std::unique_ptr<FeedServer> defaultServer;
};

TEST_F (VersionTagCacheTest, AFetchNamingNoNewerVersionTurnsTheLinkBackToPlain)
{
    openWithCacheThenFetch (R"({"Vandel":"0.7.0","download":")" + link.toStdString() + R"("})", R"({"Vandel":"0.6.4"})");

    onMessageThread ([&]
    {
        EXPECT_TRUE (isLink (tag())) << "the cached feed shows from the first paint";
        EXPECT_TRUE (intercepts (tag()));
    });

    // Six seconds leaves room beyond the 1.5 s reply delay.
    ASSERT_TRUE (waitFor ([&] { return ! isLink (tag()); }, 6000));

    onMessageThread ([&]
    {
        EXPECT_FALSE (intercepts (tag()));
        EXPECT_TRUE (tag().getMouseCursor() == juce::MouseCursor::NormalCursor);
        EXPECT_FALSE (tag().hitTest (tagWidth - 1, 7));
        EXPECT_TRUE (sameColour (inkOf (tag()).strongest, normal, 8));
    });
}

TEST_F (VersionTagCacheTest, ANewAddressForTheSameVersionIsNotTakenOver)
{
    openWithCacheThenFetch (R"({"Vandel":"0.7.0","download":")" + link.toStdString() + R"("})",
                            R"({"Vandel":"0.7.0","download":"https://elsewhere.example.invalid/"})");

    ASSERT_TRUE (defaultServer->waitForConnections (1, 5000));
    // Once the new address appears in the stored list, the fetch has been fully taken in, so the
    // click below sees its final effect.
    ASSERT_TRUE (waitFor ([&] { return readUpdateCheckSetting ("list").value_or ("").contains ("elsewhere"); }, 6000));
    pumpMessages (1200);

    onMessageThread ([&] { clickAt (*window, onTheNotice()); });
    ASSERT_EQ (recorder.launches.size(), 1u);
    // Same version, so the cached address is kept and the new one is not used.
    EXPECT_EQ (recorder.launches[0], juce::StringArray ("xdg-open", link));
}
} // namespace
