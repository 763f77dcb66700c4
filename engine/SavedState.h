#pragma once

#include "VoiceProfile.h"

#include <juce_data_structures/juce_data_structures.h>

#include <memory>
#include <optional>

// The learned voice as attributes of the saved parameter tree, and the checks a saved block must pass.
namespace SavedState
{
// Documents of more elements are refused before parsing: the XML reader and the tree recurse per
// level, and only the element count bounds the depth of broken text. A saved document holds six.
constexpr int kMaxXmlElements = 256;

// Sets the eleven profile keys on the tree's root; keys already present keep their place.
void writeProfile (juce::ValueTree& root, const VoiceProfile& profile);

// Reads the profile back from the root's properties, with the fall-backs for missing or malformed keys.
VoiceProfile readProfile (const juce::ValueTree& root);

// The document of a state block when its header, its XML and its root tag are acceptable; null otherwise.
std::unique_ptr<juce::XmlElement> parseBlock (const void* data, int sizeInBytes, const juce::Identifier& rootType);

// False for text the XML reader would mishandle: elements enough to nest deep enough to exhaust the
// stack, a document type declaration, whose entities the reader expands without bound, or an end
// inside a character reference, past which the reader reads on.
bool isReadableXmlText (const juce::String& xmlText);

// False for a document the value tree would mishandle: an attribute named twice in one element, or a
// "base64:" attribute, which the tree decodes into a block of whatever size the text claims.
bool isReadableDocument (const juce::XmlElement& root);

// Readies the parameter entries for the tree: an entry whose value is not a finite number is removed,
// so the tree resets that parameter to its default; a value that is plainly 0 but has an exponent too
// long for JUCE's reader is written as 0.
void makeParameterValuesReadable (juce::XmlElement& root, const juce::Identifier& idAttribute, const juce::Identifier& valueAttribute);

// The text's leading number as a float, or nothing when it lies beyond the float range or is not finite.
std::optional<float> readFiniteNumber (const juce::String& text);

// A number as the state reads it: the text's leading number, or 0 when there is none or it is not finite.
float readNumber (const juce::String& text);
} // namespace SavedState
