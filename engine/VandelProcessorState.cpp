/*
 * Saves the parameter tree with the learned voice profile written into it, as binary XML. A
 * restore reads the profile back from the restored tree and publishes it under the profile lock,
 * raising profilePending for the processor to take up.
 */
#include "VandelProcessor.h"
#include "SavedState.h"

void VandelProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    VoiceProfile saved;

    {
        const juce::SpinLock::ScopedLockType lock (profileLock);
        saved = profileSnapshot;
    }

    auto tree = apvts.copyState();
    SavedState::writeProfile (tree, saved);

    if (auto xml = tree.createXml())
        copyXmlToBinary (*xml, destData);
}

void VandelProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    auto xml = SavedState::parseBlock (data, sizeInBytes, apvts.state.getType());

    if (xml == nullptr)
        return;

    SavedState::makeParameterValuesReadable (*xml, "id", "value");
    apvts.replaceState (juce::ValueTree::fromXml (*xml));
    const auto restored = SavedState::readProfile (apvts.copyState());

    const juce::SpinLock::ScopedLockType lock (profileLock);
    pendingProfile = restored;
    profileSnapshot = restored;
    profilePending.store (true);
}
