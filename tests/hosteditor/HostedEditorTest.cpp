// The bundle's editor opened through JUCE's VST3 hosting, in a real window, while the bundle processes.
#include "AudioThread.h"
#include "BareDisplay.h"
#include "FeedServer.h"
#include "PluginHost.h"
#include "ProcessorDriver.h"
#include "ScreenGrab.h"
#include "UpdateFeedFixture.h"
#include "VoiceFixture.h"
#include "WindowTestSupport.h"
#include "editor/Palette.h"

#include <malloc.h>

#include <cstdlib>
#include <iostream>

using namespace vandel::test;

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 512;

// The host's side of an open plug-in view: the editor the bundle gives, in a top-level window.
struct HostedView
{
    explicit HostedView (juce::AudioPluginInstance& plugin)
        : editor (plugin.createEditorAndMakeActive())
    {
        if (editor == nullptr)
            return;

        window.setOpaque (true);
        window.setBounds (editor->getLocalBounds().withPosition (40, 40));
        window.addAndMakeVisible (*editor);
        window.addToDesktop (0);
        window.setVisible (true);
    }

    juce::Image grab() const { return grabScreen (window.getScreenBounds()); }

    juce::Component window;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
};

// VST3 wants a host to create, set up, query and delete a plug-in on its message thread.
struct DeleteOnMessageThread
{
    void operator() (juce::AudioPluginInstance* plugin) const { onMessageThread ([plugin] { delete plugin; }); }
};

using HostedPlugin = std::unique_ptr<juce::AudioPluginInstance, DeleteOnMessageThread>;

HostedPlugin preparedPlugin()
{
    HostedPlugin plugin;

    onMessageThread ([&]
    {
        plugin.reset (loadBuiltPlugin (kRate, kBlock).release());

        if (plugin != nullptr)
            plugin->prepareToPlay (kRate, kBlock);
    });

    return plugin;
}

bool allOneColour (const juce::Image& image)
{
    const auto first = image.getPixelAt (0, 0);

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y) != first)
                return false;

    return true;
}

// Grabs the view until the bundle has painted it, or for two seconds.
juce::Image paintedView (const HostedView& view)
{
    juce::Image shot;

    for (int attempt = 0; attempt < 40; ++attempt)
    {
        pumpMessages (50);
        onMessageThread ([&] { shot = view.grab(); });

        if (shot.isValid() && ! allOneColour (shot))
            break;
    }

    return shot;
}

// How near any pixel of an area comes to a colour: the smallest largest-channel difference.
int closestDistance (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour)
{
    int best = 255;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto p = image.getPixelAt (x, y);
            best = juce::jmin (best, juce::jmax (std::abs (p.getRed() - colour.getRed()),
                                                 std::abs (p.getGreen() - colour.getGreen()),
                                                 std::abs (p.getBlue() - colour.getBlue())));
        }

    return best;
}

// Bytes in use on the heap over every thread's arena (mallinfo2 counts the main thread's only): the
// bundle works on threads of its own too.
long long heapInUse()
{
    char* text = nullptr;
    size_t length = 0;
    auto* stream = open_memstream (&text, &length);
    malloc_info (0, stream);
    std::fclose (stream);
    const auto info = juce::parseXML (juce::String::fromUTF8 (text, (int) length));
    std::free (text);

    long long inUse = 0;

    if (info != nullptr)
        for (auto* total : info->getChildIterator())
        {
            const auto type = total->getStringAttribute ("type");
            const auto size = total->getStringAttribute ("size").getLargeIntValue();

            if (total->hasTagName ("system") && type == "current")
                inUse += size;
            else if (total->hasTagName ("total") && (type == "fast" || type == "rest"))
                inUse -= size;
            else if (total->hasTagName ("total") && type == "mmap")
                inUse += size;
        }

    return inUse;
}
} // namespace

TEST (HostedEditor, OpensAsAFixedWindowThatPaints)
{
    auto plugin = preparedPlugin();
    ASSERT_NE (plugin, nullptr);
    onMessageThread ([&] { EXPECT_TRUE (plugin->hasEditor()); });
    AudioThread audio (*plugin, renderVoice (neutralVoice (kRate, 12.0)), kBlock, true);

    std::unique_ptr<HostedView> view;
    onMessageThread ([&] { view = std::make_unique<HostedView> (*plugin); });
    ASSERT_NE (view->editor, nullptr);

    onMessageThread ([&]
    {
        EXPECT_EQ (view->editor->getWidth(), 920);
        EXPECT_EQ (view->editor->getHeight(), 530);
        EXPECT_FALSE (view->editor->isResizable());
    });

    const auto shot = paintedView (*view);
    ASSERT_TRUE (shot.isValid());
    writeScreenshot (shot, "hosted-editor");
    EXPECT_FALSE (allOneColour (shot));

    // The title rule: the accent at alpha 0x59 over the background just above it.
    for (int x : { 12, 460, 700 })
        EXPECT_TRUE (coloursNear (shot.getPixelAt (x, 84), shot.getPixelAt (x, 83).overlaidWith (accentColour.withAlpha ((juce::uint8) 0x59))))
            << "x " << x;

    const auto before = audio.blocks();
    EXPECT_TRUE (audio.waitForBlocks (before + 20)) << "the bundle processes while its editor is open";

    onMessageThread ([&] { view.reset(); });
}

// A saved learned session restored by the host on a thread of its own while the view is open and
// the bundle processes: the open editor shows the learned voice.
TEST (HostedEditor, RestoreFromABackgroundThreadReachesTheOpenEditor)
{
    juce::MemoryBlock session;
    {
        auto learner = preparedPlugin();
        ASSERT_NE (learner, nullptr);
        const auto take = renderVoice (neutralVoice (kRate, 40.0));
        processSignal (*learner, take.data(), (int) take.size(), kBlock);

        onMessageThread ([&] { learner->getStateInformation (session); });
    }

    auto plugin = preparedPlugin();
    ASSERT_NE (plugin, nullptr);
    AudioThread audio (*plugin, std::vector<float> ((size_t) kBlock, 0.0f), kBlock, true);

    std::unique_ptr<HostedView> view;
    onMessageThread ([&] { view = std::make_unique<HostedView> (*plugin); });
    ASSERT_NE (view->editor, nullptr);

    // The status, at the bottom of the window, before and after; the learned dot and text are the accent.
    const juce::Rectangle<int> status (220, 500, 288, 28);
    const auto waiting = paintedView (*view);
    ASSERT_TRUE (waiting.isValid());
    EXPECT_GT (closestDistance (waiting, status, accentColour), 24) << "nothing learned yet";

    // JUCE's hosting asserts here in debug builds: VST3 asks for state calls on the message thread, which
    // not every host keeps to.
    std::thread restorer ([&] { plugin->setStateInformation (session.getData(), (int) session.getSize()); });
    restorer.join();

    EXPECT_TRUE (audio.waitForBlocks (audio.blocks() + 10));
    pumpMessages (1200);

    juce::Image learned;
    onMessageThread ([&] { learned = view->grab(); });
    ASSERT_TRUE (learned.isValid());
    writeScreenshot (learned, "hosted-editor-restored");
    EXPECT_LE (closestDistance (learned, status, accentColour), 2) << "the restored voice shows as learned";

    juce::MemoryBlock state;
    onMessageThread ([&] { state = componentStateOf (*plugin); });
    const auto restored = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    ASSERT_NE (restored, nullptr);
    EXPECT_GE (restored->getDoubleAttribute ("learnedSec"), 30.0);

    onMessageThread ([&] { view.reset(); });
}

// The view opened and closed as often as a session might while the bundle learns a voice: the openings
// leave nothing behind, and the audio goes on through every one.
TEST (HostedEditor, OpensAndClosesTwoHundredTimesWhileProcessing)
{
    auto plugin = preparedPlugin();
    ASSERT_NE (plugin, nullptr);
    AudioThread audio (*plugin, renderVoice (neutralVoice (kRate, 12.0)), kBlock, true);

    std::unique_ptr<HostedView> view;

    // The pointer crosses the open view as a user's would, which also makes JUCE read its X event queues.
    const auto openAndClose = [&]
    {
        onMessageThread ([&] { view = std::make_unique<HostedView> (*plugin); });
        ASSERT_NE (view->editor, nullptr);
        movePointerTo (400, 300);
        ASSERT_TRUE (audio.waitForBlocks (audio.blocks() + 2)) << "the bundle processes while its view is open";
        movePointerTo (1200, 1000);
        onMessageThread ([&] { view.reset(); });
    };
    const auto heap = [] { long long bytes = 0; onMessageThread ([&] { bytes = heapInUse(); }); return bytes; };

    // The first openings fill what stays for good: typefaces, glyph and text caches, the X connections' tables.
    constexpr int warmUp = 20, cycles = 200;

    for (int i = 0; i < warmUp; ++i)
        openAndClose();

    const auto heapBefore = heap();

    for (int i = warmUp; i < cycles; ++i)
        openAndClose();

    const auto growth = heap() - heapBefore;
    std::printf ("heap growth over %d openings: %lld bytes\n", cycles - warmUp, growth);

    // JUCE's X11 code never frees the colormap it makes for each window, about 50 bytes on the heap for
    // each of the two windows of a cycle, and Xlib's event queues keep a little; a leaked view is tens of
    // kilobytes a cycle, a single leaked button about one.
    EXPECT_LT (growth, (cycles - warmUp) * 768LL);
}

//==============================================================================
// The bundle loaded, its editor opened on a request that hangs and closed, and the module unloaded.
// Each case runs in a process of its own, which ends while the server still holds the request, so
// that the module's statics are released (JUCE closes the library, and on Linux what it holds stays
// until the process ends) with the request still open. A hang fails on the parent's own timeout.
namespace
{
const char* const unloadCaseVariable = "VANDEL_UNLOAD_CASE";
const char* const unloadFiguresVariable = "VANDEL_UNLOAD_FIGURES";

double now() { return juce::Time::getMillisecondCounterHiRes(); }
} // namespace

TEST (HostedEditorUnload, ChildProcessOnly)
{
    const auto index = juce::SystemStats::getEnvironmentVariable (unloadCaseVariable, {});

    if (index.isEmpty())
        GTEST_SKIP() << "run by HostedEditorUnload.ClosingOnAHangingRequestAndUnloading";

    // Left running on purpose: the process ends with the request still held open.
    auto* server = new FeedServer();
    server->setBehaviour (hangingServers[index.getIntValue()].behaviour);
    setenv ("QUILL_UPDATE_URL", server->getUrl().toRawUTF8(), 1);

    auto plugin = preparedPlugin();
    ASSERT_NE (plugin, nullptr);

    std::unique_ptr<HostedView> view;
    onMessageThread ([&] { view = std::make_unique<HostedView> (*plugin); });
    ASSERT_NE (view->editor, nullptr);
    ASSERT_TRUE (server->waitForConnections (1, 5000));
    pumpMessages (500);

    const auto closed = timeRelease ([&] { view.reset(); });

    const auto unloadStart = now();
    plugin.reset();
    const auto unloaded = now() - unloadStart;

    const juce::File figures (juce::SystemStats::getEnvironmentVariable (unloadFiguresVariable, {}));
    figures.replaceWithText (juce::StringArray { juce::String (closed.returned), juce::String (closed.threadEnded), juce::String (unloaded),
                                                 juce::String (juce::Time::currentTimeMillis()) }
                                 .joinIntoString (" "));
}

TEST (HostedEditorUnload, ClosingOnAHangingRequestAndUnloading)
{
    constexpr int childTimeoutMs = 30000;
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();

    for (int i = 0; i < (int) std::size (hangingServers); ++i)
    {
        SCOPED_TRACE (hangingServers[i].what);
        setenv (unloadCaseVariable, juce::String (i).toRawUTF8(), 1);

        const juce::TemporaryFile figuresFile;
        setenv (unloadFiguresVariable, figuresFile.getFile().getFullPathName().toRawUTF8(), 1);

        juce::ChildProcess child;
        const auto started = child.start (juce::StringArray { self, "--gtest_filter=HostedEditorUnload.ChildProcessOnly" }, 0);
        unsetenv (unloadCaseVariable);
        unsetenv (unloadFiguresVariable);
        ASSERT_TRUE (started);

        const auto finished = child.waitForProcessToFinish (childTimeoutMs);
        const auto finishedAt = juce::Time::currentTimeMillis();

        if (! finished)
            child.kill();

        const auto tokens = juce::StringArray::fromTokens (figuresFile.getFile().loadFileAsString(), " ", "");

        if (tokens.size() != 4)
        {
            ADD_FAILURE() << "the process did not get as far as the unload" << (finished ? "" : ", and did not end");
            continue;
        }

        const auto closed = tokens[0].getDoubleValue(), threadEnded = tokens[1].getDoubleValue(),
                   unloaded = tokens[2].getDoubleValue();
        const auto exited = finishedAt - tokens[3].getLargeIntValue();
        std::cout << "[ unload   ] " << hangingServers[i].what << ": editor closed in " << juce::roundToInt (closed)
                  << " ms, thread ended after " << juce::roundToInt (threadEnded) << " ms, module unloaded in "
                  << juce::roundToInt (unloaded) << " ms, process " << (finished ? "ended " : "still running ")
                  << exited << " ms later\n";

        EXPECT_TRUE (finished) << "the process did not end within " << childTimeoutMs << " ms";
        EXPECT_EQ (child.getExitCode(), 0u);
        EXPECT_LT (closed, 1000.0);
        EXPECT_GE (threadEnded, 0.0) << "the thread is still running";
        EXPECT_LT (threadEnded, 1000.0);
        EXPECT_LT (unloaded, 2000.0);
        EXPECT_LT (exited, 2000) << "the module's statics are released at the end of the process";
    }
}
