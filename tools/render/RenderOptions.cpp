#include "RenderOptions.h"

#include <cmath>

namespace TWK::Render
{

namespace
{
    ParseResult failure (const juce::String& message)   { return { std::nullopt, message }; }

    /** A whole number, or nothing if the text is anything else. */
    std::optional<int> parseWholeNumber (const juce::String& text)
    {
        const auto trimmed = text.trim();

        if (trimmed.isEmpty() || ! trimmed.containsOnly ("-0123456789") || trimmed.length() > 9)
            return std::nullopt;

        if (trimmed.lastIndexOfChar ('-') > 0)
            return std::nullopt;

        return trimmed.getIntValue();
    }

    /** A finite decimal number that uses the whole text, or nothing. */
    std::optional<double> parseNumber (const juce::String& text)
    {
        const auto trimmed = text.trim();
        const auto utf8 = trimmed.toStdString();

        if (utf8.empty())
            return std::nullopt;

        char* end = nullptr;
        const double value = std::strtod (utf8.c_str(), &end);

        if (end != utf8.c_str() + utf8.size() || ! std::isfinite (value))
            return std::nullopt;

        return value;
    }
} // namespace

juce::String usageText()
{
    return "usage: quillon-render IN.wav OUT.wav [--sidechain SC.wav] [--preset NAME] [--set ID=VALUE]...\n"
           "                      [--block N] [--double] [--raw]\n"
           "       quillon-render [--demo [FOLDER]]     render the bundled demo (default folder: quillon-demo)\n"
           "       quillon-render --list-presets\n"
           "       quillon-render --describe [--preset NAME] [--set ID=VALUE]...\n"
           "\n"
           "  --set ID=VALUE   set a parameter, by the ID the host shows (\"Gain\", \"Ext SC\", ...), to a value in 0..1\n"
           "  --preset NAME    start from a factory preset (applied before any --set)\n"
           "  --block N        block size handed to the plug-in, 1 to 65536 (default 512)\n"
           "  --double         process in 64-bit floating point\n"
           "  --raw            keep the plug-in's 32-sample latency instead of compensating it\n";
}

ParseResult parseArguments (const juce::StringArray& args)
{
    RenderOptions options;
    juce::StringArray positional;
    bool demoRequested = false, listRequested = false, describeRequested = false;

    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];

        auto nextValue = [&]() -> std::optional<juce::String>
        {
            if (i + 1 >= args.size())
                return std::nullopt;

            return args[++i];
        };

        if (arg == "--help" || arg == "-h")
        {
            options.action = RenderOptions::Action::help;
            return { options, {} };
        }

        if (arg == "--double")        { options.doublePrecision = true; continue; }
        if (arg == "--raw")           { options.raw = true; continue; }
        if (arg == "--list-presets")  { listRequested = true; continue; }
        if (arg == "--describe")      { describeRequested = true; continue; }

        if (arg == "--demo")
        {
            demoRequested = true;

            if (i + 1 < args.size() && ! args[i + 1].startsWith ("--"))
                options.demoFolder = juce::File::getCurrentWorkingDirectory().getChildFile (args[++i]);

            continue;
        }

        if (arg == "--sidechain")
        {
            const auto value = nextValue();

            if (! value || value->isEmpty())
                return failure ("--sidechain needs a WAV file");

            options.sideChain = juce::File::getCurrentWorkingDirectory().getChildFile (*value);
            continue;
        }

        if (arg == "--preset")
        {
            const auto value = nextValue();

            if (! value || value->isEmpty())
                return failure ("--preset needs a preset name");

            options.preset = *value;
            continue;
        }

        if (arg == "--block")
        {
            const auto value = nextValue();

            if (! value)
                return failure ("--block needs a number");

            const auto size = parseWholeNumber (*value);

            if (! size || *size < 1)
                return failure ("block size must be a whole number of at least 1, not '" + *value + "'");

            if (*size > RenderOptions::maxBlockSize)
                return failure ("block size must be at most " + juce::String (RenderOptions::maxBlockSize) + ", not " + *value);

            options.blockSize = *size;
            continue;
        }

        if (arg == "--set")
        {
            const auto value = nextValue();

            if (! value || ! value->contains ("="))
                return failure ("--set needs ID=VALUE, for example --set Gain=0.7");

            const auto id = value->upToFirstOccurrenceOf ("=", false, false);
            const auto text = value->fromFirstOccurrenceOf ("=", false, false);
            const auto number = parseNumber (text);

            if (id.isEmpty())
                return failure ("--set needs a parameter ID before '='");

            if (! number)
                return failure ("value for " + id + " is not a number: '" + text + "'");

            if (*number < 0.0 || *number > 1.0)
                return failure ("value for " + id + " must lie in 0..1, not " + text);

            options.settings.emplace_back (id, (float) *number);
            continue;
        }

        if (arg.startsWith ("--"))
            return failure ("unknown option " + arg);

        positional.add (arg);
    }

    if (listRequested)
        options.action = RenderOptions::Action::listPresets;
    else if (describeRequested)
        options.action = RenderOptions::Action::describe;
    else if (demoRequested || (positional.isEmpty() && args.isEmpty()))
        options.action = RenderOptions::Action::demo;

    if (options.action == RenderOptions::Action::demo && options.demoFolder == juce::File())
        options.demoFolder = juce::File::getCurrentWorkingDirectory().getChildFile ("quillon-demo");

    if (options.action != RenderOptions::Action::render)
    {
        if (! positional.isEmpty())
            return failure ("unexpected argument '" + positional[0] + "'");

        return { options, {} };
    }

    if (positional.size() != 2)
        return failure (positional.size() < 2 ? "need an input and an output WAV file"
                                              : "unexpected argument '" + positional[2] + "'");

    options.input = juce::File::getCurrentWorkingDirectory().getChildFile (positional[0]);
    options.output = juce::File::getCurrentWorkingDirectory().getChildFile (positional[1]);
    return { options, {} };
}

} // namespace TWK::Render
