// Drives the built bundle through the VST3 interface with the call sequences of real hosts:
// bus arrangements, bus activation, setup, activation, then blocks in the host's own buffers.
#include <gtest/gtest.h>

#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"
#include "pluginterfaces/vst/vstspeaker.h"
#include "WithBuiltModule.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace
{
constexpr double kRate = 48000.0;
constexpr int kMaxBlock = 1024;
constexpr int kLength = 24000;          // half a second
constexpr int kSettled = 4800;          // the output gain has ramped in by 0.1 s
constexpr ParamID kOutputParam = 1141971201;
constexpr ParamValue kPlusSixDb = 0.75; // of -12..+12 dB
const float kGain = std::pow (10.0f, 6.0f / 20.0f);

// The host's own parameter change: one value at the start of the first block.
class OneChange final : public IParameterChanges, public IParamValueQueue
{
public:
    OneChange (ParamID idIn, ParamValue valueIn) : id (idIn), value (valueIn) {}

    bool pending = true;

    tresult PLUGIN_API queryInterface (const TUID, void** obj) override { *obj = nullptr; return kNoInterface; }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    int32 PLUGIN_API getParameterCount() override { return pending ? 1 : 0; }
    IParamValueQueue* PLUGIN_API getParameterData (int32 index) override { return pending && index == 0 ? this : nullptr; }
    IParamValueQueue* PLUGIN_API addParameterData (const ParamID&, int32&) override { return nullptr; }

    ParamID PLUGIN_API getParameterId() override { return id; }
    int32 PLUGIN_API getPointCount() override { return 1; }

    tresult PLUGIN_API getPoint (int32 index, int32& sampleOffset, ParamValue& v) override
    {
        if (index != 0)
            return kResultFalse;

        sampleOffset = 0;
        v = value;
        return kResultTrue;
    }

    tresult PLUGIN_API addPoint (int32, ParamValue, int32&) override { return kResultFalse; }

private:
    ParamID id;
    ParamValue value;
};

// A sung-like tone with a few harmonics; the right channel is quieter, so a swap shows.
float tone (int channel, int i)
{
    const double t = i / kRate;
    const double v = 0.25 * std::sin (2.0 * M_PI * 220.0 * t) + 0.1 * std::sin (2.0 * M_PI * 660.0 * t + 1.0)
                   + 0.05 * std::sin (2.0 * M_PI * 1760.0 * t + 2.0);
    return (float) (channel == 0 ? v : 0.6 * v);
}

struct HostCase
{
    const char* name;
    std::vector<std::pair<SpeakerArrangement, SpeakerArrangement>> arrangements; // in the host's order
    int hostInputs, hostOutputs;      // channels in the buffers the host passes
    int signalChannels;               // input channels that carry audio; the rest are the host's silence
    int inPlaceChannels;              // output channels written over the input's buffers
    int checkedOutputs;               // output channels the host reads
    bool monoSource;                  // every checked output carries input channel 0
};

void PrintTo (const HostCase& hc, std::ostream* os) { *os << hc.name; }

using namespace SpeakerArr;

// Each layout the plug-in accepts, asked for the way JUCE's host asks, with separate buffers;
// then the sequences of Ardour 7.3, which processes in the buses it saw at load whatever it asked
// for, and writes the output over the input.
const HostCase hostCases[] = {
    { "mono in and out", { { kMono, kMono } }, 1, 1, 1, 0, 1, true },
    { "stereo in and out", { { kStereo, kStereo } }, 2, 2, 2, 0, 2, false },
    { "mono in, stereo out", { { kMono, kStereo } }, 1, 2, 1, 0, 2, true },
    { "stereo track in Ardour", { { kStereo, kStereo } }, 2, 2, 2, 2, 2, false },
    // Stereo first, then a stereo input with a mono output. The track has fewer channels than
    // the layout: its one channel comes in the first input, the host's silence in the second,
    // and only the first output is read.
    { "mono track in Ardour", { { kStereo, kStereo }, { kStereo, kMono } }, 2, 2, 1, 1, 1, true },
    // Fewer output channels offered than the layout has.
    { "one output channel for a stereo output", { { kMono, kStereo } }, 1, 1, 1, 0, 1, true },
};

using HostCallSequence = WithBuiltModule<testing::TestWithParam<HostCase>>;

std::string caseName (const testing::TestParamInfo<HostCase>& info)
{
    std::string s;

    for (const char* c = info.param.name; *c != 0; ++c)
        if (std::isalnum ((unsigned char) *c))
            s += *c;

    return s;
}
} // namespace

TEST_P (HostCallSequence, OutputCarriesTheProcessedInput)
{
    const auto& hc = GetParam();
    const auto& factory = module->getFactory();
    auto component = factory.createInstance<IComponent> (factory.classInfos()[0].ID());
    ASSERT_TRUE (component);
    ASSERT_EQ (component->initialize (nullptr), kResultOk);
    FUnknownPtr<IAudioProcessor> processor (component);
    ASSERT_TRUE (processor);

    ProcessSetup setup { kRealtime, kSample32, kMaxBlock, kRate };
    ASSERT_EQ (processor->setupProcessing (setup), kResultOk);

    // Like Ardour, the host ignores the answers and runs the plug-in once between requests.
    for (size_t r = 0; r < hc.arrangements.size(); ++r)
    {
        auto [in, out] = hc.arrangements[r];
        component->activateBus (kAudio, kInput, 0, true);
        component->activateBus (kAudio, kOutput, 0, true);
        processor->setBusArrangements (&in, 1, &out, 1);

        if (r + 1 < hc.arrangements.size())
        {
            ASSERT_EQ (component->setActive (true), kResultOk);
            processor->setProcessing (true);
            processor->setProcessing (false);
            component->setActive (false);
        }
    }

    // The host's buffers: one block-sized buffer per channel, silence shared with unused inputs.
    std::vector<std::vector<float>> inputs ((size_t) hc.hostInputs, std::vector<float> (kMaxBlock));
    std::vector<std::vector<float>> outputs ((size_t) hc.hostOutputs, std::vector<float> (kMaxBlock));
    std::vector<float> silence (kMaxBlock, 0.0f);
    std::vector<float*> inPtrs, outPtrs;

    for (int ch = 0; ch < hc.hostInputs; ++ch)
        inPtrs.push_back (ch < hc.signalChannels ? inputs[(size_t) ch].data() : silence.data());

    for (int ch = 0; ch < hc.hostOutputs; ++ch)
        outPtrs.push_back (ch < hc.inPlaceChannels ? inputs[(size_t) ch].data() : outputs[(size_t) ch].data());

    AudioBusBuffers inBus {}, outBus {};
    inBus.numChannels = hc.hostInputs;
    inBus.channelBuffers32 = inPtrs.data();
    outBus.numChannels = hc.hostOutputs;
    outBus.channelBuffers32 = outPtrs.data();

    OneChange outputGain (kOutputParam, kPlusSixDb);
    ProcessData data {};
    data.processMode = kRealtime;
    data.symbolicSampleSize = kSample32;
    data.numInputs = 1;
    data.numOutputs = 1;
    data.inputs = &inBus;
    data.outputs = &outBus;
    data.inputParameterChanges = &outputGain;

    ASSERT_EQ (component->setActive (true), kResultOk);
    processor->setProcessing (true);

    std::vector<std::vector<float>> result ((size_t) hc.checkedOutputs, std::vector<float> (kLength));
    const int blockSizes[] = { kMaxBlock, 256, 1000 };

    for (int start = 0, b = 0; start < kLength; ++b)
    {
        const int n = std::min (blockSizes[b % 3], kLength - start);

        for (int ch = 0; ch < hc.signalChannels; ++ch)
            for (int i = 0; i < n; ++i)
                inputs[(size_t) ch][(size_t) i] = tone (ch, start + i);

        data.numSamples = n;
        ASSERT_EQ (processor->process (data), kResultOk);
        outputGain.pending = false;

        for (int ch = 0; ch < hc.checkedOutputs; ++ch)
            std::copy_n (outPtrs[(size_t) ch], n, result[(size_t) ch].begin() + start);

        start += n;
    }

    processor->setProcessing (false);
    component->setActive (false);
    component->terminate();

    for (int ch = 0; ch < hc.checkedOutputs; ++ch)
    {
        SCOPED_TRACE ("output channel " + std::to_string (ch));
        const auto& out = result[(size_t) ch];
        const int source = hc.monoSource ? 0 : ch;
        double energy = 0.0, dryError = 0.0, processedError = 0.0, reference = 0.0;
        bool finite = true;

        for (int i = 0; i < kLength; ++i)
            finite = finite && std::isfinite (out[(size_t) i]);

        for (int i = kSettled; i < kLength; ++i)
        {
            const double dry = tone (source, i);
            energy += (double) out[(size_t) i] * out[(size_t) i];
            dryError += (out[(size_t) i] - dry) * (out[(size_t) i] - dry);
            processedError += (out[(size_t) i] - kGain * dry) * (out[(size_t) i] - kGain * dry);
            reference += kGain * dry * kGain * dry;
        }

        ASSERT_TRUE (finite);
        ASSERT_GT (energy, 0.0) << "digital silence";
        EXPECT_GT (dryError, 0.01 * reference) << "the dry input while the plug-in is active";
        EXPECT_LT (processedError, 1.0e-8 * reference) << "not the input with the plug-in's gain";
    }
}

INSTANTIATE_TEST_SUITE_P (Hosts, HostCallSequence, testing::ValuesIn (hostCases), caseName);
