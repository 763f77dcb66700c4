/*
 * Runs the built vandel-render executable as a child process and checks its exit codes, its
 * messages and the audio it writes. Once per suite, the fixture makes a temporary directory and
 * has the tool itself write a 3-second, 44100 Hz synthetic voice there, which the later tests use
 * as their input. runTool captures stdout and stderr together, and readWav loads the results for
 * sample-by-sample comparison against the dry fixture.
 */
#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include "PluginHost.h"

#include <cmath>

namespace
{
struct Run
{
    // Stays -1 when the process cannot be started, which no case expects.
    int exitCode = -1;
    juce::String output;
};

// The bundle of this build, whatever is installed in ~/.vst3.
juce::StringArray builtPlugin() { return { "--plugin", vandel::test::builtBundle().getFullPathName() }; }

// The executable path comes from the VANDEL_RENDER_TOOL macro; the output is read to the end
// before the wait, which is bounded at 60 seconds.
Run runTool (const juce::StringArray& args)
{
    juce::StringArray command { VANDEL_RENDER_TOOL };
    command.addArray (args);

    juce::ChildProcess child;
    Run run;

    if (! child.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return run;

    run.output = child.readAllProcessOutput();
    child.waitForProcessToFinish (60000);
    run.exitCode = (int) child.getExitCode();
    return run;
}

// Returns an empty buffer and leaves rate untouched when the file cannot be read, so the callers'
// channel-count assertions fail instead of reading garbage.
juce::AudioBuffer<float> readWav (const juce::File& file, double& rate)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));

    if (reader == nullptr)
        return {};

    juce::AudioBuffer<float> audio ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
    rate = reader->sampleRate;
    return audio;
}

class RenderTool : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The temporary file's unique name is used as a directory path, which teardown removes
        // recursively.
        dir = new juce::TemporaryFile();
        dir->getFile().createDirectory();
        const auto r = runTool ({ "--write-fixture", voice().getFullPathName(), "--seconds", "3", "--rate", "44100" });
        ASSERT_EQ (r.exitCode, 0) << r.output;
    }

    static void TearDownTestSuite()
    {
        dir->getFile().deleteRecursively();
        delete dir;
        dir = nullptr;
    }

    static juce::File file (const char* name) { return dir->getFile().getChildFile (name); }
    static juce::File voice() { return file ("voice.wav"); }

    // Shared by all tests in the suite and null outside it.
    static inline juce::TemporaryFile* dir = nullptr;
};
} // namespace

TEST_F (RenderTool, ErrorsAreOneLineAndNonZero)
{
    // These files exist only to feed the unreadable-input and empty-bundle cases below.
    file ("notaudio.wav").replaceWithText ("this is not a RIFF file\n");
    file ("Empty.vst3").createDirectory();
    const auto in = voice().getFullPathName(), out = file ("out.wav").getFullPathName();

    // Each case gives arguments, the expected exit code (2 for rejected arguments, 1 for files or
    // bundles that fail) and a fragment the message must contain.
    const struct
    {
        juce::StringArray args;
        int exitCode;
        const char* says;
    } cases[] = {
        { {}, 2, "an input and an output" },
        { { in }, 2, "an input and an output" },
        { { "--frobnicate", in, out }, 2, "unknown option" },
        { { "--block", "0", in, out }, 2, "--block" },
        { { "--block", "12.5", in, out }, 2, "--block" },
        { { "--block" }, 2, "needs a value" },
        { { "--param", "clarity", in, out }, 2, "id=number" },
        { { "--param", "clarity=lots", in, out }, 2, "id=number" },
        { { "--param", "loudness=1", in, out }, 2, "unknown parameter" },
        { { "--param", "output=20", in, out }, 2, "outside" },
        { { "--bypass", "5:1", in, out }, 2, "--bypass" },
        { { "--seconds", "3", in, out }, 2, "--write-fixture" },
        { { in, in }, 2, "overwrite" },
        { { file ("missing.wav").getFullPathName(), out }, 1, "no input file" },
        { { file ("notaudio.wav").getFullPathName(), out }, 1, "cannot read" },
        { { "--plugin", file ("Nowhere.vst3").getFullPathName(), in, out }, 1, "cannot load" },
        { { "--plugin", file ("Empty.vst3").getFullPathName(), in, out }, 1, "cannot load" },
    };

    for (const auto& c : cases)
    {
        const auto r = runTool (c.args);
        const auto what = c.args.joinIntoString (" ");
        EXPECT_EQ (r.exitCode, c.exitCode) << what << "\n" << r.output;
        EXPECT_TRUE (r.output.startsWith ("vandel-render: ")) << what << "\n" << r.output;
        EXPECT_TRUE (r.output.contains (c.says)) << what << "\n" << r.output;
        // After trimming, the message must hold no newline, so each error is one line.
        EXPECT_EQ (r.output.trim().indexOfChar ('\n'), -1) << what << "\n" << r.output;
    }

    // No failing case may leave an output file behind.
    EXPECT_FALSE (file ("out.wav").exists());
}

TEST_F (RenderTool, RendersThroughTheBundleWithParametersAndBypass)
{
    // Every move at zero leaves only the output gain: -12 dB when processed, dry while bypassed.
    const auto out = file ("stereo.wav");
    // Names this build's bundle explicitly so an installed copy is not picked up.
    auto args = builtPlugin();
    args.addArray ({ "--stereo", "--block", "300", "--param", "clarity=0", "--param", "mud=0", "--param", "resonance=0",
                              "--param", "air=0", "--param", "output=-12", "--bypass", "1:2",
                     voice().getFullPathName(), out.getFullPathName() });
    const auto r = runTool (args);
    ASSERT_EQ (r.exitCode, 0) << r.output;

    for (const char* line : { "learned:", "rings:", "pitch range:", "static gains:", "mono -> stereo" })
        EXPECT_TRUE (r.output.contains (line)) << line << "\n" << r.output;

    double rate = 0.0, outRate = 0.0;
    const auto dry = readWav (voice(), rate);
    const auto wet = readWav (out, outRate);
    ASSERT_EQ (dry.getNumChannels(), 1);
    ASSERT_EQ (wet.getNumChannels(), 2);
    ASSERT_EQ (wet.getNumSamples(), dry.getNumSamples());
    EXPECT_DOUBLE_EQ (outRate, 44100.0);

    // Bypass follows the first block that starts at or after each edge, then fades for 20 ms.
    const auto edge = [rate] (double seconds) { return (int) std::ceil (seconds * rate / 300.0) * 300; };
    // 882 samples at 44100 Hz; the compared spans start after this fade.
    const int ramp = (int) std::lround (0.02 * rate);
    // About 0.251, the linear factor for -12 dB.
    const float gain = std::pow (10.0f, -12.0f / 20.0f);

    const struct
    {
        int from, to;
        float expectedGain;
    } spans[] = {
        { (int) (0.1 * rate), edge (1.0), gain },
        { edge (1.0) + ramp, edge (2.0), 1.0f },
        { edge (2.0) + ramp, dry.getNumSamples(), gain },
    };

    for (const auto& span : spans)
    {
        float worst = 0.0f;

        for (int ch = 0; ch < 2; ++ch)
            for (int i = span.from; i < span.to; ++i)
                worst = std::max (worst, std::abs (wet.getSample (ch, i) - span.expectedGain * dry.getSample (0, i)));

        EXPECT_LT (worst, 1.0e-4f) << "samples " << span.from << " to " << span.to;
    }
}

TEST_F (RenderTool, MonoStaysMono)
{
    const auto out = file ("mono.wav");
    auto args = builtPlugin();
    args.addArray ({ "--block", "64", voice().getFullPathName(), out.getFullPathName() });
    const auto r = runTool (args);
    ASSERT_EQ (r.exitCode, 0) << r.output;
    EXPECT_TRUE (r.output.contains ("mono -> mono")) << r.output;

    double rate = 0.0;
    const auto wet = readWav (out, rate);
    EXPECT_EQ (wet.getNumChannels(), 1);
    // 3 s at 44100 Hz is 132300 samples, the fixture's length.
    EXPECT_EQ (wet.getNumSamples(), (int) std::lround (3.0 * 44100.0));
    // Ensures the output is not silent.
    EXPECT_GT (wet.getMagnitude (0, wet.getNumSamples()), 0.01f);
}
