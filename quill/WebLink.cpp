/*
 * Accepts only absolute http or https addresses made of plain URL characters, and passes them to a
 * browser launcher. openWebLink refuses anything else and builds the platform's argument list. It
 * then hands the list to the function given to setBrowserLauncher, or to the built-in launcher
 * when none is set.
 */
#include "WebLink.h"

#include <memory>
#include <string_view>
#include <vector>

namespace quill
{
namespace
{
bool isUrlCharacter (juce::juce_wchar c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;

    // The range check stops the narrowing cast to char from turning a non-ASCII character into one
    // of the allowed marks.
    return c > 0 && c < 128 && std::string_view ("-._~:/?#[]@!&()*+,;=%").find ((char) c) != std::string_view::npos;
}

#if JUCE_LINUX || JUCE_BSD
juce::StringArray browserArguments (const juce::String& url)
{
    return { "xdg-open", url };
}

// JUCE's launchInDefaultBrowser hands the address to /bin/sh here, so the opener is started directly.
void launchBrowser (const juce::StringArray& arguments)
{
    // Openers stay children of this process until they end; finished ones are reaped here.
    static std::vector<std::unique_ptr<juce::ChildProcess>> openers;

    // Drops openers that have ended, so the list only holds running children.
    std::erase_if (openers, [] (const auto& opener) { return ! opener->isRunning(); });

    auto opener = std::make_unique<juce::ChildProcess>();

    // A failed start is not kept; the address is then simply not opened.
    if (opener->start (arguments, 0))
        openers.push_back (std::move (opener));
}
#else
juce::StringArray browserArguments (const juce::String& url)
{
    return { url };
}

void launchBrowser (const juce::StringArray& arguments)
{
    juce::URL (arguments[0]).launchInDefaultBrowser();
}
#endif

BrowserLauncher& launcherOverride()
{
    static BrowserLauncher launcher;
    return launcher;
}
} // namespace

bool isWebLink (const juce::String& text)
{
    const auto scheme = text.startsWith ("https://") ? 8 : text.startsWith ("http://") ? 7 : 0;

    if (scheme == 0)
        return false;

    const auto host = text.substring (scheme).upToFirstOccurrenceOf ("/", false, false)
                          .upToFirstOccurrenceOf ("?", false, false)
                          .upToFirstOccurrenceOf ("#", false, false);

    if (host.isEmpty())
        return false;

    // Checks the whole text, scheme included, not only the host.
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        if (! isUrlCharacter (*p))
            return false;

    return true;
}

void setBrowserLauncher (BrowserLauncher launcher)
{
    launcherOverride() = std::move (launcher);
}

void openWebLink (const juce::String& url)
{
    if (! isWebLink (url))
        return;

    const auto arguments = browserArguments (url);

    // An empty std::function tests false, so clearing the override falls back to the built-in
    // launcher.
    if (launcherOverride())
        launcherOverride() (arguments);
    else
        launchBrowser (arguments);
}
} // namespace quill
