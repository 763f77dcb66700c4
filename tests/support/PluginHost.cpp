/*
 * Loads a VST3 bundle into a JUCE host instance and reads parameters and state back the way a host
 * sees them. loadBuiltPlugin wraps loadPlugin with the bundle path from the build. findParameter
 * and componentStateOf work on any instance these return.
 */
#include "PluginHost.h"

namespace vandel::test
{
juce::File builtBundle()
{
    // VANDEL_BUNDLE_PATH is a preprocessor definition set by the build.
    return juce::File (VANDEL_BUNDLE_PATH);
}

std::unique_ptr<juce::AudioPluginInstance> loadPlugin (const juce::File& bundle, double sampleRate,
                                                       int blockSize, juce::String& error)
{
    if (! bundle.exists())
    {
        error = "no plug-in at " + bundle.getFullPathName();
        return {};
    }

    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    // A bundle can describe several plug-in types, and each one found is added to found.
    format.findAllTypesForFile (found, bundle.getFullPathName());

    if (found.isEmpty())
    {
        error = "no VST3 plug-in found in " + bundle.getFullPathName();
        return {};
    }

    // Only the first type found is created.
    auto instance = format.createInstanceFromDescription (*found[0], sampleRate, blockSize, error);

    // The format can fail without writing an error, so a text is filled in to keep the rule of
    // null with an error text.
    if (instance == nullptr && error.isEmpty())
        error = "the plug-in could not be created";

    return instance;
}

std::unique_ptr<juce::AudioPluginInstance> loadBuiltPlugin (double sampleRate, int blockSize)
{
    juce::String error;
    auto plugin = loadPlugin (builtBundle(), sampleRate, blockSize, error);
    // jassert stops a debug build here, and the message below reports the error in every build.
    jassert (plugin != nullptr);

    if (plugin == nullptr)
        std::fprintf (stderr, "cannot load %s: %s\n", builtBundle().getFullPathName().toRawUTF8(), error.toRawUTF8());

    return plugin;
}

juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& plugin, const juce::String& paramId)
{
    // Only parameters that expose a host-side ID are compared; any other kind is skipped.
    for (auto* p : plugin.getParameters())
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (p))
            if (hosted->getParameterID() == paramId)
                return p;

    return nullptr;
}

juce::MemoryBlock componentStateOf (juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock hostState;
    plugin.getStateInformation (hostState);

    // JUCE's VST3 hosting wraps the component's and the controller's states in base64.
    if (auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize()))
    {
        // The IComponent child holds the plug-in's own state; the controller's state is left
        // aside.
        if (auto* component = xml->getChildByName ("IComponent"))
        {
            juce::MemoryBlock block;

            // The base64 text is trimmed of surrounding whitespace first; a decoding failure falls
            // through to the empty block.
            if (block.fromBase64Encoding (component->getAllSubText().trim()))
                return block;
        }
    }

    return {};
}
} // namespace vandel::test
