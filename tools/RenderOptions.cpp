/*
 * Turns the command-line arguments of the render tool into a RenderOptions value for one of two
 * modes: rendering an input file to an output file, or writing a synthetic fixture.
 * parseRenderOptions walks the arguments once, taking option values through a local helper and
 * noting whether any render-only or fixture-only option appeared. After the loop it checks that
 * the modes are not mixed and that the file names are right. Numeric values go through parseNumber
 * and parseInteger, which accept only text that is wholly a finite number. Failures return false
 * with a one-line message in error.
 */
#include "RenderOptions.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace vandel::render
{
namespace
{
// The whole text must be a finite number.
bool parseNumber (const juce::String& text, double& value)
{
    // Trimming matters for trailing spaces: strtod skips leading whitespace, but "12 " would
    // otherwise leave end pointing at a space and fail the last check.
    const auto trimmed = text.trim();

    if (trimmed.isEmpty())
        return false;

    const auto* start = trimmed.toRawUTF8();
    char* end = nullptr;
    // strtod only sets errno on a range error, so a stale value left by earlier code would
    // otherwise reject good input.
    errno = 0;
    value = std::strtod (start, &end);
    // The number must have no range error, must consume at least one character, must reach the end
    // of the text (so "12x" fails), and must be finite, which rejects the "inf" and "nan"
    // spellings that strtod accepts.
    return errno == 0 && end != start && *end == 0 && std::isfinite (value);
}

bool parseInteger (const juce::String& text, int& value)
{
    double d = 0.0;

    // Fractions fail because, for "12.5", d - floor(d) is 0.5. Negative whole numbers pass:
    // floor(-3) is -3. The 1e9 bound keeps the cast below within int range.
    if (! parseNumber (text, d) || d - std::floor (d) > 0.0 || std::abs (d) > 1.0e9)
        return false;

    value = (int) d;
    return true;
}
} // namespace

juce::String usage()
{
    return "usage: vandel-render [--plugin PATH] [--block N] [--param id=value]... [--bypass FROM:TO]... "
           "[--stereo] input.wav output.wav\n"
           "       vandel-render --write-fixture out.wav [--seconds S] [--rate R] [--voice neutral|dark|boomy]\n"
           "\n"
           "  --plugin PATH     the Vandel.vst3 bundle (default ~/.vst3/Vandel.vst3, then the build tree's)\n"
           "  --block N         host block size in samples (default 512)\n"
           "  --param id=value  clarity, mud, resonance, air (0..1) or output (dB, -12..12)\n"
           "  --bypass FROM:TO  host bypass on from FROM to TO seconds (blocks starting in the span)\n"
           "  --stereo          mono input rendered to a stereo output\n"
           "  --write-fixture   write the synthetic test voice (default 40 s at 48000 Hz)\n";
}

bool parseRenderOptions (const juce::StringArray& args, RenderOptions& options, juce::String& error)
{
    juce::StringArray positional;
    // These flags are checked only after the loop, so mode mixing is caught whatever order the
    // arguments come in.
    bool haveFixtureOnlyOption = false, haveRenderOnlyOption = false;

    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];

        // Takes the next argument as this option's value by advancing the loop's i, so the loop
        // resumes after it. The value is taken as it stands, even if it begins with "-". At the
        // end of the list it sets error and returns false.
        const auto value = [&] (juce::String& out)
        {
            if (i + 1 >= args.size())
            {
                error = arg + " needs a value";
                return false;
            }

            out = args[++i];
            return true;
        };

        juce::String v;

        // Help returns at once, so later arguments are never examined; an earlier invalid argument
        // has already returned its error.
        if (arg == "-h" || arg == "--help")
        {
            options.help = true;
            return true;
        }

        if (arg == "--plugin")
        {
            if (! value (v))
                return false;

            // A relative path resolves against the current working directory at parse time.
            options.plugin = juce::File::getCurrentWorkingDirectory().getChildFile (v);
            haveRenderOnlyOption = true;
        }
        else if (arg == "--block")
        {
            if (! value (v))
                return false;

            if (! parseInteger (v, options.blockSize) || options.blockSize < 1 || options.blockSize > 65536)
            {
                error = "--block needs a whole number of samples from 1 to 65536, not '" + v + "'";
                return false;
            }

            haveRenderOnlyOption = true;
        }
        else if (arg == "--param")
        {
            if (! value (v))
                return false;

            ParameterSetting setting;
            // Only the id=number form is checked here; whether the id is known or the value in
            // range is not decided in this function. For "clarity=0.5" the id is "clarity" and the
            // value 0.5.
            setting.id = v.upToFirstOccurrenceOf ("=", false, false).trim();

            // Without the '=' check, "clarity" alone would yield the whole text as the id.
            if (! v.containsChar ('=') || setting.id.isEmpty()
                || ! parseNumber (v.fromFirstOccurrenceOf ("=", false, false), setting.value))
            {
                error = "--param needs id=number, not '" + v + "'";
                return false;
            }

            // Repeated --param options are all kept in order, duplicates included.
            options.parameters.push_back (setting);
            haveRenderOnlyOption = true;
        }
        else if (arg == "--bypass")
        {
            if (! value (v))
                return false;

            BypassSpan span;

            // "1:2" gives from 1 and to 2; "5:1" fails because to < from. Equal ends are allowed,
            // and spans may overlap.
            if (! v.containsChar (':') || ! parseNumber (v.upToFirstOccurrenceOf (":", false, false), span.from)
                || ! parseNumber (v.fromFirstOccurrenceOf (":", false, false), span.to)
                || span.from < 0.0 || span.to < span.from)
            {
                error = "--bypass needs FROM:TO in seconds with 0 <= FROM <= TO, not '" + v + "'";
                return false;
            }

            options.bypass.push_back (span);
            haveRenderOnlyOption = true;
        }
        else if (arg == "--stereo")
        {
            options.stereoOut = true;
            haveRenderOnlyOption = true;
        }
        else if (arg == "--write-fixture")
        {
            // The fixture path reuses options.output; input stays unset in this mode.
            if (! value (v))
                return false;

            options.writeFixture = true;
            options.output = juce::File::getCurrentWorkingDirectory().getChildFile (v);
        }
        else if (arg == "--seconds" || arg == "--rate")
        {
            if (! value (v))
                return false;

            double d = 0.0;
            const bool seconds = arg == "--seconds";

            // Seconds must lie in (0, 3600] and the rate in [8000, 384000]; zero seconds is
            // rejected.
            if (! parseNumber (v, d) || (seconds ? (d <= 0.0 || d > 3600.0) : (d < 8000.0 || d > 384000.0)))
            {
                error = arg + (seconds ? " needs a length from 0 to 3600 seconds" : " needs a rate from 8000 to 384000 Hz")
                        + ", not '" + v + "'";
                return false;
            }

            (seconds ? options.fixtureSeconds : options.fixtureRate) = d;
            haveFixtureOnlyOption = true;
        }
        else if (arg == "--voice")
        {
            if (! value (v))
                return false;

            // Only these three exact, case-sensitive names are accepted.
            if (v != "neutral" && v != "dark" && v != "boomy")
            {
                error = "--voice is neutral, dark or boomy, not '" + v + "'";
                return false;
            }

            options.fixtureVoice = v;
            haveFixtureOnlyOption = true;
        }
        else if (arg.startsWith ("-") && arg != "-")
        {
            error = "unknown option " + arg;
            return false;
        }
        else
        {
            positional.add (arg);
        }
    }

    if (options.writeFixture)
    {
        // In fixture mode every render option and every file name is an error.
        if (haveRenderOnlyOption || ! positional.isEmpty())
        {
            error = "--write-fixture takes only --seconds, --rate and --voice";
            return false;
        }

        return true;
    }

    if (haveFixtureOnlyOption)
    {
        error = "--seconds, --rate and --voice go with --write-fixture";
        return false;
    }

    // Exactly two file names are needed.
    if (positional.size() != 2)
    {
        error = positional.size() < 2 ? "an input and an output file are needed" : "too many file names";
        return false;
    }

    options.input = juce::File::getCurrentWorkingDirectory().getChildFile (positional[0]);
    options.output = juce::File::getCurrentWorkingDirectory().getChildFile (positional[1]);

    // Compares the resolved files rather than the argument text.
    if (options.input == options.output)
    {
        error = "the output must not overwrite the input";
        return false;
    }

    return true;
}
} // namespace vandel::render
