/*
 * Builds one fixed VoiceProfile with every field set by hand, for tests that need a learned voice
 * without learning one.
 */
#include "ExampleVoice.h"

#include <algorithm>
#include <iterator>

namespace vandel::test
{
VoiceProfile exampleVoiceProfile()
{
    // There is one level per grid band; the array holds kNumGridBands entries, so the list must
    // not grow past that.
    const float tone[kNumGridBands] { -22.6f, -19.8f, -16.9f, -14.2f, -12.7f, -11.9f, -10.4f, -9.6f, -10.1f, -11.3f, -12.4f,
                                      -14.9f, -15.8f, -17.2f, -18.5f, -20.3f, -22.9f, -25.4f, -27.6f, -30.2f, -33.8f };
    VoiceProfile p;
    std::copy (std::begin (tone), std::end (tone), p.tone);
    p.lvp = 8.6f;
    p.honk = -3.7f;
    p.bright = -19.25f;
    p.pvc = -12.96492195129395f;
    p.rings[0] = { 1373.95f, 6.218f };
    p.rings[1] = { 2277.58f, 4.875f };
    // ringCount tells how many entries of rings are filled, here the first two.
    p.ringCount = 2;
    p.ringsSet = true;
    p.pitchLo = 174.6f;
    p.pitchHi = 311.1f;
    p.learnedSec = 30.0f;
    p.honkSec = 24.37f;
    return p;
}
} // namespace vandel::test
