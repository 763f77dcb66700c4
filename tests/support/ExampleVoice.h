#pragma once

#include "VoiceProfile.h"

namespace vandel::test
{
// A learned voice with two rings, as a saved session holds it.
VoiceProfile exampleVoiceProfile();
} // namespace vandel::test
