/*
 * Checks quill::isWebLink against a table of accepted and rejected strings, and checks that
 * quill::openWebLink hands only accepted addresses to the browser launcher. The last test uses the
 * default launcher, with a script named xdg-open placed first on the PATH that records the
 * arguments it receives.
 */
#include "quill/WebLink.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
TEST (WebLink, OnlyPlainAbsoluteWebAddressesAreLinks)
{
    const std::pair<const char*, bool> cases[] {
        { "https://downloads.example.invalid/vandel", true },
        { "http://downloads.example.invalid", true },
        { "https://example.invalid:8443/a/b?x=1&y=(2);z=*!+,#top", true },
        { "https://[2001:db8::1]/v", true },
        { "https://example.invalid/%24%28id%29", true },
        { "https://user@example.invalid/~me/-_.", true },
        { "", false },
        { "https://", false },
        { "https:///etc/passwd", false },
        { "https://?x", false },
        { "HTTPS://EXAMPLE.INVALID/", false },
        { "ftp://example.invalid/", false },
        { "file:///etc/passwd", false },
        { "javascript:alert(1)", false },
        { "/usr/bin/xterm", false },
        { "example.invalid/vandel", false },
        { " https://example.invalid/", false },
        { "https://example.invalid/ ", false },
        { "https://example.invalid/a b", false },
        { "https://example.invalid/a\tb", false },
        { "https://example.invalid/\nxterm", false },
        { "https://example.invalid/$(id)", false },
        { "https://example.invalid/${HOME}", false },
        { "https://example.invalid/`id`", false },
        { "https://example.invalid/\"; id; \"", false },
        { "https://example.invalid/it's", false },
        { "https://example.invalid/a\\b", false },
        { "https://example.invalid/<script>", false },
        { "https://example.invalid/a|b", false },
        { "https://example.invalid/a^b{c}", false },
        { "https://example.invalid/\x7f", false },
    };

    for (const auto& [text, isLink] : cases)
        EXPECT_EQ (quill::isWebLink (text), isLink) << '"' << text << '"';

    // Non-ASCII is rejected as well: an accented letter, and the U+202E direction control.
    EXPECT_FALSE (quill::isWebLink (juce::String::fromUTF8 ("https://example.invalid/caf\xc3\xa9")));
    EXPECT_FALSE (quill::isWebLink (juce::String ("https://example.invalid/a") + juce::String::charToString (0x202e)));
}

TEST (WebLink, TheLauncherGetsTheOpenerAndTheAddressOrNothing)
{
    std::vector<juce::StringArray> launches;
    quill::setBrowserLauncher ([&] (const juce::StringArray& arguments) { launches.push_back (arguments); });

    // Only the first of these four addresses passes the check, so exactly one launch is expected.
    quill::openWebLink ("https://example.invalid/a?b=1&c=2");
    quill::openWebLink ("https://example.invalid/$(touch /tmp/vandel-quill-pwned)");
    quill::openWebLink ("/bin/sh");
    quill::openWebLink ("file:///bin/sh");

    // Cleared before the assertions, so the callback holding the local launches vector is not kept
    // after the test.
    quill::setBrowserLauncher ({});

    ASSERT_EQ (launches.size(), 1u);
    EXPECT_EQ (launches[0], juce::StringArray ("xdg-open", "https://example.invalid/a?b=1&c=2"));
}

// The default launcher starts the opener found on the PATH with the address as its one argument.
TEST (WebLink, TheDefaultLauncherPassesTheAddressAsOneArgument)
{
    const auto dir = juce::File::createTempFile ("opener");
    ASSERT_TRUE (dir.createDirectory());
    const auto record = dir.getChildFile ("arguments");
    const auto opener = dir.getChildFile ("xdg-open");
    // The script writes its argument count and then each argument on its own line; "1\n" + url
    // shows the address arrived as one unchanged argument.
    opener.replaceWithText ("#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '" + record.getFullPathName() + "'\n", false, false, "\n");
    ASSERT_TRUE (opener.setExecutePermission (true));
    ASSERT_TRUE (opener.existsAsFile()) << opener.getFullPathName();

    const juce::String oldPath (std::getenv ("PATH"));
    // Putting the temporary directory first on the PATH makes the default launcher find this
    // script before any system opener.
    setenv ("PATH", (dir.getFullPathName() + ":" + oldPath).toRawUTF8(), 1);

    const juce::String url ("https://example.invalid/a?b=(1)&c=*;d=!#e");
    quill::openWebLink (url);

    // The launch may finish after openWebLink returns, so this polls up to 200 × 10 ms = 2 s for
    // the record file.
    for (int i = 0; i < 200 && ! record.existsAsFile(); ++i)
        juce::Thread::sleep (10);

    // The file can exist before the script has finished writing it; the extra pause lets the write
    // complete before it is read.
    juce::Thread::sleep (50);
    setenv ("PATH", oldPath.toRawUTF8(), 1);

    EXPECT_EQ (record.loadFileAsString(), "1\n" + url + "\n");
    dir.deleteRecursively();
}
} // namespace
