#pragma once

#include "VoiceProfile.h"

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

// The learned voice as attributes of the saved parameter tree, and the checks a saved block must pass.
namespace SavedState
{
// Deeper documents are refused before parsing: the XML reader and the tree recurse per level.
constexpr int kMaxXmlDepth = 64;

// Sets the eleven profile keys on the tree's root; keys already present keep their place.
void writeProfile (juce::ValueTree& root, const VoiceProfile& profile);

// Reads the profile back from the root's properties, with the fall-backs for missing or malformed keys.
VoiceProfile readProfile (const juce::ValueTree& root);

// The document of a state block when its header, its XML and its root tag are acceptable; null otherwise.
std::unique_ptr<juce::XmlElement> parseBlock (const void* data, int sizeInBytes, const juce::Identifier& rootType);

// The deepest element nesting of the text, counted without parsing it.
int elementDepth (const juce::String& xmlText);

// A number as the state reads it: the text's leading number, or 0 when there is none or it is not finite.
float readNumber (const juce::String& text);
} // namespace SavedState
