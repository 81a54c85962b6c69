/*
 * Turns the command line into either a complete set of render options or a one-line error. Raw
 * arguments are checked as UTF-8 and converted, then each word is looked up in a table whose
 * entries carry a handler that checks the option's argument and records it in a shared ParseState.
 * Words that match no option are collected as positional arguments. Only after the last word is
 * the action settled, so the order of the options does not decide it, except that help ends the
 * parse at once. The same table supplies the option list in the usage text.
 */
#include "RenderOptions.h"
#include "twk_base_processor/StrictUtf8.h"

#include <cmath>
#include <cstring>

namespace TWK::Render
{

namespace
{
    // Empty options mark a failure; a successful result carries options and an empty message.
    ParseResult failure (const juce::String& message)   { return { std::nullopt, message }; }

    /** A whole number, or nothing if the text is anything else. */
    std::optional<int> parseWholeNumber (const juce::String& text)
    {
        const auto trimmed = text.trim();

        // Nine characters at most keep the value inside an int: the largest, 999999999, is below
        // 2147483647.
        if (trimmed.isEmpty() || ! trimmed.containsOnly ("-0123456789") || trimmed.length() > 9)
            return std::nullopt;

        // A minus sign may only come first, so "12-3" is refused here although each of its
        // characters is allowed.
        if (trimmed.lastIndexOfChar ('-') > 0)
            return std::nullopt;

        return trimmed.getIntValue();
    }

    /** A finite decimal number that uses the whole text, or nothing. */
    std::optional<double> parseNumber (const juce::String& text)
    {
        const auto trimmed = text.trim();
        const auto utf8 = trimmed.toStdString();

        // Without this test an empty text would pass as 0, since strtod would stop at the start,
        // which is also the end.
        if (utf8.empty())
            return std::nullopt;

        char* end = nullptr;
        const double value = std::strtod (utf8.c_str(), &end);

        // strtod stops at the first character it cannot use, so "0.7x" leaves end short of the
        // text and is refused. The finite test also turns away "nan", "inf" and overflows such as
        // "1e999".
        if (end != utf8.c_str() + utf8.size() || ! std::isfinite (value))
            return std::nullopt;

        return value;
    }

    /** Everything gathered while reading the arguments, before the action is settled. */
    struct ParseState
    {
        RenderOptions options;
        // Kept as flags rather than written to the action, so that finish can rank them when
        // several are given.
        bool demoRequested = false, listRequested = false, describeRequested = false;
    };

    /** An option is applied to the state with the word after it, if it takes one; it returns a
        one-line reason if that word is wrong, or nothing. */
    using Argument = std::optional<juce::String>;
    using ApplyOption = juce::String (*) (ParseState&, const Argument&);

    juce::String addSetting (ParseState& state, const Argument& value)
    {
        if (! value || ! value->contains ("="))
            return "--set needs ID=VALUE, for example --set Gain=0.7";

        // Splitting at the first '=' makes "Gain=0.7" into "Gain" and "0.7", while "A=b=1" leaves
        // "b=1", which is then refused as a number. Whether the ID exists is not checked here.
        const auto id = value->upToFirstOccurrenceOf ("=", false, false);
        const auto text = value->fromFirstOccurrenceOf ("=", false, false);
        const auto number = parseNumber (text);

        if (id.isEmpty())
            return "--set needs a parameter ID before '='";

        if (! number)
            return "value for " + id + " is not a number: '" + text + "'";

        if (*number < 0.0 || *number > 1.0)
            return "value for " + id + " must lie in 0..1, not " + text;

        // Settings keep their command line order, and a repeated ID is added again rather than
        // replaced.
        state.options.settings.emplace_back (id, (float) *number);
        return {};
    }

    juce::String choosePreset (ParseState& state, const Argument& value)
    {
        if (! value || value->isEmpty())
            return "--preset needs a preset name";

        state.options.preset = *value;
        return {};
    }

    juce::String chooseBlockSize (ParseState& state, const Argument& value)
    {
        if (! value)
            return "--block needs a number";

        const auto size = parseWholeNumber (*value);

        // Zero and negative numbers parse as whole numbers, so the lower bound has to be tested
        // separately.
        if (! size || *size < 1)
            return "block size must be a whole number of at least 1, not '" + *value + "'";

        if (*size > RenderOptions::maxBlockSize)
            return "block size must be at most " + juce::String (RenderOptions::maxBlockSize) + ", not " + *value;

        state.options.blockSize = *size;
        return {};
    }

    juce::String chooseSideChain (ParseState& state, const Argument& value)
    {
        // An empty name has to be refused because getChildFile would resolve it to the working
        // directory itself.
        if (! value || value->isEmpty())
            return "--sidechain needs a WAV file";

        state.options.sideChain = juce::File::getCurrentWorkingDirectory().getChildFile (*value);
        return {};
    }

    juce::String requestDemo (ParseState& state, const Argument& folder)
    {
        state.demoRequested = true;

        // With no folder given, demoFolder stays unset and finish fills in the default.
        if (folder)
            state.options.demoFolder = juce::File::getCurrentWorkingDirectory().getChildFile (*folder);

        return {};
    }

    juce::String useDoublePrecision (ParseState& state, const Argument&)  { state.options.doublePrecision = true; return {}; }
    juce::String keepLatency (ParseState& state, const Argument&)         { state.options.raw = true; return {}; }
    juce::String requestPresetList (ParseState& state, const Argument&)   { state.listRequested = true; return {}; }
    juce::String requestDescription (ParseState& state, const Argument&)  { state.describeRequested = true; return {}; }
    // Unlike the other requests this sets the action directly, which is what parseArguments tests
    // to stop early.
    juce::String requestHelp (ParseState& state, const Argument&)         { state.options.action = RenderOptions::Action::help; return {}; }

    // One row of the option table. A row without help text is left out of the generated list, so
    // its synopsis in usageText has to be written by hand.
    struct Option
    {
        const char* name;
        const char* argument;               // nullptr if the option takes none
        const char* help;                   // nullptr if only the synopsis lines mention the option
        ApplyOption apply;
        bool argumentIsOptional = false;    // taken only if the next word is not itself an option
    };

    /** Every option, in the order the help lists them. */
    const Option commandLineOptions[] =
    {
        { "--set",          "ID=VALUE", "set a parameter, by the ID the host shows (\"Gain\", \"Ext SC\", ...), to a value in 0..1", addSetting },
        { "--preset",       "NAME",     "start from a factory preset (applied before any --set)", choosePreset },
        { "--block",        "N",        "block size handed to the plug-in, 1 to 65536 (default 512)", chooseBlockSize },
        { "--double",       nullptr,    "process in 64-bit floating point", useDoublePrecision },
        { "--raw",          nullptr,    "keep the plug-in's 32-sample latency instead of compensating it", keepLatency },
        { "--sidechain",    "SC.wav",   nullptr, chooseSideChain },
        { "--demo",         "FOLDER",   nullptr, requestDemo, true },
        { "--list-presets", nullptr,    nullptr, requestPresetList },
        { "--describe",     nullptr,    nullptr, requestDescription },
        { "--help",         nullptr,    nullptr, requestHelp },
        { "-h",             nullptr,    nullptr, requestHelp },
    };

    // Must exceed the longest name and argument that has help, since padding does not shorten
    // text: "--set ID=VALUE" takes 14 characters and leaves 3 spaces.
    constexpr int helpColumn = 17;   // where each option's help starts, after the two-space indent

    // Only an exact match counts, so "--block=64" is not found and parseArguments reports it as
    // unknown. The pointer refers to the static table and stays valid.
    const Option* findOption (const juce::String& name)
    {
        for (const auto& option : commandLineOptions)
            if (name == option.name)
                return &option;

        return nullptr;
    }

    /** Takes the word after args[index] as the option's argument, moving index past it. */
    Argument takeArgument (const Option& option, const juce::StringArray& args, int& index)
    {
        // A missing argument is not an error here; the option's handler gets nothing and words its
        // own message.
        if (option.argument == nullptr || index + 1 >= args.size())
            return std::nullopt;

        if (option.argumentIsOptional && args[index + 1].startsWith ("--"))
            return std::nullopt;

        // index is the loop counter of parseArguments, so advancing it keeps the argument from
        // being read again as an option or a file.
        return args[++index];
    }

    /** Settles the action once every option has been read, and places the positional arguments. */
    ParseResult finish (ParseState state, const juce::StringArray& positional, bool noArguments)
    {
        auto& options = state.options;

        // Listing presets wins over describing, and describing over the demo, whatever their
        // order. noArguments is true only for an empty command line, so options alone do not
        // select the demo.
        if (state.listRequested)
            options.action = RenderOptions::Action::listPresets;
        else if (state.describeRequested)
            options.action = RenderOptions::Action::describe;
        else if (state.demoRequested || noArguments)
            options.action = RenderOptions::Action::demo;

        if (options.action == RenderOptions::Action::demo && options.demoFolder == juce::File())
            options.demoFolder = juce::File::getCurrentWorkingDirectory().getChildFile ("quillon-demo");

        if (options.action != RenderOptions::Action::render)
        {
            // Only a render takes files, so "--list-presets a.wav" fails and names a.wav.
            if (! positional.isEmpty())
                return failure ("unexpected argument '" + positional[0] + "'");

            return { options, {} };
        }

        // With three or more words the message names the third, the first one too many.
        if (positional.size() != 2)
            return failure (positional.size() < 2 ? "need an input and an output WAV file"
                                                  : "unexpected argument '" + positional[2] + "'");

        // getChildFile returns an absolute path unchanged, so both relative and absolute names
        // work.
        options.input = juce::File::getCurrentWorkingDirectory().getChildFile (positional[0]);
        options.output = juce::File::getCurrentWorkingDirectory().getChildFile (positional[1]);
        return { options, {} };
    }
} // namespace

juce::String usageText()
{
    juce::String text = "usage: quillon-render IN.wav OUT.wav [--sidechain SC.wav] [--preset NAME] [--set ID=VALUE]...\n"
                        "                      [--block N] [--double] [--raw]\n"
                        "       quillon-render [--demo [FOLDER]]     render the bundled demo (default folder: quillon-demo)\n"
                        "       quillon-render --list-presets\n"
                        "       quillon-render --describe [--preset NAME] [--set ID=VALUE]...\n"
                        "\n";

    for (const auto& option : commandLineOptions)
    {
        if (option.help == nullptr)
            continue;

        juce::String usage (option.name);

        if (option.argument != nullptr)
            usage << " " << option.argument;

        text << "  " << usage.paddedRight (' ', helpColumn) << option.help << "\n";
    }

    return text;
}

ParseResult parseArguments (const juce::StringArray& args)
{
    ParseState state;
    juce::StringArray positional;

    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];
        const auto* option = findOption (arg);

        if (option == nullptr)
        {
            // Only a double dash marks an unknown option. A file whose name starts that way can be
            // given as "./--name.wav".
            if (arg.startsWith ("--"))
                return failure ("unknown option " + arg);

            positional.add (arg);
            continue;
        }

        const auto error = option->apply (state, takeArgument (*option, args, i));

        if (error.isNotEmpty())
            return failure (error);

        // Later words are not looked at, so an error after --help goes unreported, while one
        // before it has already ended the parse.
        if (state.options.action == RenderOptions::Action::help)
            return { state.options, {} };
    }

    return finish (state, positional, args.isEmpty());
}

ParseResult parseCommandLine (int argc, const char* const* argv)
{
    juce::StringArray args;

    // argv[0] is the program's name, so the number in the message counts from the first word after
    // it.
    for (int i = 1; i < argc; ++i)
    {
        // The bytes are checked before fromUTF8 converts them, and the message gives the position
        // instead of repeating text that cannot be decoded.
        if (! isStrictUtf8 (argv[i], std::strlen (argv[i])))
            return failure ("argument " + juce::String (i) + " is not valid UTF-8 text");

        args.add (juce::String::fromUTF8 (argv[i]));
    }

    return parseArguments (args);
}

} // namespace TWK::Render
