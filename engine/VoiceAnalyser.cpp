#include "VoiceAnalyser.h"

void VoiceAnalyser::prepare (double) { reset(); }
void VoiceAnalyser::reset() noexcept { voicedSeconds = 0.0; }
void VoiceAnalyser::pushSample (float) noexcept {}
int VoiceAnalyser::findRings (VoiceProfile::Ring*) noexcept { return 0; }
