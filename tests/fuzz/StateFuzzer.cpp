// Any bytes a host might hand back as the plug-in's state: restoring them must
// not crash or trip a sanitizer, the block then saved must restore and save
// again to the same bytes, and the next audio block must stay finite.
#include "SavedState.h"
#include "VandelProcessor.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>

namespace
{
constexpr double kSampleRate = 48000.0;
constexpr int kBlockSize = 512;
constexpr juce::uint32 kMagic = 0x21324356;

// Lives until exit, so JUCE shuts down after the last input and before the leak check.
struct Harness
{
    Harness()
    {
        // A voiced, slightly different pair of channels at a normal singing level.
        for (int i = 0; i < kBlockSize; ++i)
        {
            const double t = (double) i / kSampleRate;
            double s = 0.0;

            for (int h = 1; h <= 8; ++h)
                s += 0.25 / h * std::sin (2.0 * juce::MathConstants<double>::pi * 196.0 * h * t);

            signal.setSample (0, i, (float) s);
            signal.setSample (1, i, (float) (0.8 * s + 0.05 * std::sin (1.7 * i)));
        }
    }

    juce::ScopedJuceInitialiser_GUI juce;
    juce::AudioBuffer<float> signal { 2, kBlockSize };
    juce::AudioBuffer<float> block { 2, kBlockSize };
    juce::MidiBuffer midi;
};

Harness& harness()
{
    static Harness h;
    return h;
}

[[noreturn]] void fault (const char* what)
{
    std::fprintf (stderr, "\n==state fuzzer== %s\n", what);
    std::fflush (stderr);
    __builtin_trap();
}

// The XML text of a block from the given byte on, at most 1500 bytes of it.
void printText (const char* label, const juce::MemoryBlock& block, size_t from = 0)
{
    const auto textSize = block.getSize() > 9 ? block.getSize() - 9 : 0;
    from = std::min (from, textSize);
    std::fprintf (stderr, "%s (%zu bytes, from text byte %zu): %.*s\n", label, block.getSize(), from,
                  (int) std::min<size_t> (textSize - from, 1500), static_cast<const char*> (block.getData()) + 8 + from);
}

// With VANDEL_FUZZ_DUMP naming a directory, the whole blocks are kept there for a closer look.
void dumpBlock (const char* name, const juce::MemoryBlock& block)
{
    if (const auto* dir = std::getenv ("VANDEL_FUZZ_DUMP"))
        juce::File (dir).getChildFile (name).replaceWithData (block.getData(), block.getSize());
}

void checkSavesAlike (const juce::MemoryBlock& saved, VandelProcessor& restored, const char* where)
{
    juce::MemoryBlock again;
    restored.getStateInformation (again);

    if (again == saved)
        return;

    size_t differ = 8;

    while (differ < saved.getSize() && differ < again.getSize() && saved[differ] == again[differ])
        ++differ;

    const auto context = differ > 8 + 200 ? differ - 8 - 200 : 0;
    std::fprintf (stderr, "restored in the %s\n", where);
    printText ("first save", saved, context);
    printText ("second save", again, context);
    dumpBlock ("first-save", saved);
    dumpBlock ("second-save", again);
    fault ("save, restore, save gives different bytes");
}

void checkBlockShape (const juce::MemoryBlock& saved)
{
    const auto* bytes = static_cast<const char*> (saved.getData());

    if (saved.getSize() < 10
        || juce::ByteOrder::littleEndianInt (bytes) != kMagic
        || juce::ByteOrder::littleEndianInt (bytes + 4) != (juce::uint32) (saved.getSize() - 9)
        || bytes[saved.getSize() - 1] != 0)
    {
        fault ("saved block has a broken header or trailer");
    }

    if (SavedState::parseBlock (saved.getData(), (int) saved.getSize(), "Vandel") == nullptr)
    {
        printText ("saved", saved);
        fault ("saved block is refused on restore");
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size > (std::size_t) std::numeric_limits<int>::max())
        return -1;

    auto& h = harness();

    // A fresh processor per input keeps every finding reproducible on its own.
    auto processor = std::make_unique<VandelProcessor>();
    processor->prepareToPlay (kSampleRate, kBlockSize);
    processor->setStateInformation (data, (int) size);

    juce::MemoryBlock saved;
    processor->getStateInformation (saved);
    checkBlockShape (saved);

    h.block.makeCopyOf (h.signal, true);
    processor->processBlock (h.block, h.midi);

    for (int ch = 0; ch < h.block.getNumChannels(); ++ch)
    {
        const float* samples = h.block.getReadPointer (ch);

        for (int i = 0; i < kBlockSize; ++i)
        {
            if (! std::isfinite (samples[i]))
            {
                std::fprintf (stderr, "channel %d sample %d is %g\n", ch, i, (double) samples[i]);
                printText ("state after restore", saved);
                fault ("non-finite output from a finite input");
            }
        }
    }

    // Restoring the saved block, in this processor (a preset recalled) and in a new one
    // (the project reopened), and saving again must give the same bytes.
    processor->setStateInformation (saved.getData(), (int) saved.getSize());
    checkSavesAlike (saved, *processor, "same processor");

    VandelProcessor reopened;
    reopened.setStateInformation (saved.getData(), (int) saved.getSize());
    checkSavesAlike (saved, reopened, "new processor");

    return 0;
}
