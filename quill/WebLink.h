#pragma once

#include <juce_core/juce_core.h>

#include <functional>

// Opening an address from outside (the update feed) in the user's web browser.
namespace quill
{
// True for an absolute http:// or https:// address with a host, made of URL characters alone:
// no blanks, quotes, back-ticks, "$", back-slashes, control or non-ASCII characters.
bool isWebLink (const juce::String& text);

// What starts the browser, given the argument list: on Linux the opener and the address, run as a
// child process with no shell between, elsewhere the address alone.
using BrowserLauncher = std::function<void (const juce::StringArray& arguments)>;

// Replaces the launcher (tests record the argument list); an empty function restores the default.
void setBrowserLauncher (BrowserLauncher launcher);

// Opens a web link in the default browser; anything that is not a web link is ignored.
void openWebLink (const juce::String& url);
} // namespace quill
