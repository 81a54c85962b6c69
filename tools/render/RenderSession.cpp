/*
 * Carries out the action picked in the options: print the usage text, list presets, describe
 * parameters, render a demo or render the user's files. The actions that process or describe audio
 * settings build a fresh VX3QuillonProcessor and send it through applySettings. Both renders
 * follow one order: bus layout first, then settings, then the render call, then the files. A
 * failing step returns through fail, so one line reaches the error stream and the exit code is 1.
 */
#include "RenderSession.h"

#include "DemoSignal.h"
#include "OfflineRenderer.h"
#include "RenderPlot.h"
#include "WavFiles.h"
#include "VX3QuillonProcessor.h"

#include <ostream>

#include <sys/stat.h>

namespace TWK::Render
{

namespace
{
    constexpr double demoSampleRate = 48000.0;
    constexpr double demoSeconds = 6.0;

    // The position in this list equals the program index. applySettings relies on that when it
    // passes the index of a matched name to getPreset, so neither sort nor filter the list.
    juce::StringArray presetNames (juce::AudioProcessor& processor)
    {
        juce::StringArray names;

        for (int i = 0; i < processor.getNumPrograms(); ++i)
            names.add (processor.getProgramName (i));

        return names;
    }

    // Returning the exit code lets a caller report and leave in one statement, as in "return fail
    // (err, error)".
    int fail (std::ostream& err, const juce::String& message)
    {
        err << "quillon-render: " << message << std::endl;
        return 1;
    }

    int describe (juce::AudioProcessor& processor, std::ostream& out)
    {
        for (auto* parameter : processor.getParameters())
        {
            auto* withID = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter);

            // Parameters without an ID are left out, since findParameter could not match them for
            // a setting either.
            if (withID == nullptr)
                continue;

            // Both numbers are JUCE's normalised values from 0 to 1. getText turns them into the
            // readable form in brackets, cut to at most 32 characters.
            const float value = parameter->getValue();
            const float fallback = parameter->getDefaultValue();
            out << withID->getParameterID() << "\tdefault " << fallback << " (" << parameter->getText (fallback, 32)
                << ")\tnow " << value << " (" << parameter->getText (value, 32) << ")\n";
        }

        return 0;
    }

    /** True when both names lead to one file on disk: the same path written another way, a
        symbolic link to it or a hard link of it. */
    bool isSameFile (const juce::File& a, const juce::File& b)
    {
        // stat follows symbolic links, and the pair of device and inode identifies a file whatever
        // path led to it. If either file cannot be queried, for example because the output does
        // not exist yet, the paths are compared instead.
        struct stat statusA {}, statusB {};

        if (stat (a.getFullPathName().toRawUTF8(), &statusA) == 0 && stat (b.getFullPathName().toRawUTF8(), &statusB) == 0)
            return statusA.st_dev == statusB.st_dev && statusA.st_ino == statusB.st_ino;

        return a == b;
    }

    int renderFiles (const RenderOptions& options, std::ostream& out, std::ostream& err)
    {
        LoadedAudio main, sideChain;
        juce::String error;
        // A default-constructed File stands for "no side-chain given".
        const bool hasSideChain = options.sideChain != juce::File();

        // Writing there would replace the user's original with the processed audio.
        if (isSameFile (options.output, options.input))
            return fail (err, "the output " + options.output.getFullPathName() + " is the input file; choose another output");

        if (hasSideChain && isSameFile (options.output, options.sideChain))
            return fail (err, "the output " + options.output.getFullPathName() + " is the side-chain file; choose another output");

        if (! readAudioFile (options.input, main, error, { 2, "the main input takes mono or stereo" }))
            return fail (err, error);

        if (hasSideChain)
        {
            if (! readAudioFile (options.sideChain, sideChain, error, { 2, "the side-chain takes one or two" }))
                return fail (err, error);

            // The request carries a single sample rate for both buffers, so the two files must
            // agree exactly; nothing here resamples.
            if (sideChain.sampleRate != main.sampleRate)
                return fail (err, "side-chain rate " + juce::String (sideChain.sampleRate, 0) + " Hz differs from the input's "
                                      + juce::String (main.sampleRate, 0) + " Hz");
        }

        VX3QuillonProcessor processor;

        // Zero side-chain channels asks for a layout without one.
        if (! configureBuses (processor, main.samples.getNumChannels(), hasSideChain ? sideChain.samples.getNumChannels() : 0))
            return fail (err, "the plug-in refused this channel layout");

        if (! applySettings (processor, options, error))
            return fail (err, error);

        RenderRequest request;
        // The request only points at the buffers, so main and sideChain must stay alive and
        // unchanged in size until render returns.
        request.main = &main.samples;
        request.sideChain = hasSideChain ? &sideChain.samples : nullptr;
        request.sampleRate = main.sampleRate;
        request.blockSize = options.blockSize;
        request.doublePrecision = options.doublePrecision;
        request.compensateLatency = ! options.raw;

        const auto result = render (processor, request);

        if (! writeFloatWav (options.output, result.output, main.sampleRate, error))
            return fail (err, error);

        out << "wrote " << options.output.getFullPathName() << " (" << result.output.getNumSamples() << " samples, "
            << result.output.getNumChannels() << " channels, " << main.sampleRate << " Hz)" << std::endl;
        return 0;
    }

    int renderDemo (const RenderOptions& options, std::ostream& out, std::ostream& err)
    {
        const auto folder = options.demoFolder;

        if (! folder.createDirectory())
            return fail (err, "cannot create the folder " + folder.getFullPathName());

        const auto input = makeDemoSignal (demoSampleRate, demoSeconds);

        VX3QuillonProcessor processor;
        configureBuses (processor, input.getNumChannels(), 0);

        juce::String error;
        // The options arrive const, so the default preset is filled in on a copy.
        RenderOptions demoSettings = options;

        // The default applies only when the user chose nothing. With settings but no preset, the
        // name stays empty, the settings act on the processor's initial state and the summary says
        // "custom".
        if (demoSettings.preset.isEmpty() && demoSettings.settings.empty())
            demoSettings.preset = "Punchy";

        if (! applySettings (processor, demoSettings, error))
            return fail (err, error);

        RenderRequest request;
        request.main = &input;
        request.sampleRate = demoSampleRate;
        // The plot is later given this same number from the request, so the gain reduction values
        // are drawn with the block size they were rendered at.
        request.blockSize = 256;
        const auto result = render (processor, request);

        const auto inputFile = folder.getChildFile ("demo-input.wav");
        const auto outputFile = folder.getChildFile ("demo-output.wav");
        const auto plotFile = folder.getChildFile ("demo-plot.png");

        // If the first write fails the second is not tried, so error still holds the reason of the
        // one that failed.
        if (! writeFloatWav (inputFile, input, demoSampleRate, error) || ! writeFloatWav (outputFile, result.output, demoSampleRate, error))
            return fail (err, error);

        if (! writePng (drawRenderPlot (input, result.output, result.gainReductionDb, demoSampleRate, request.blockSize), plotFile))
            return fail (err, "cannot write " + plotFile.getFullPathName());

        // max_element returns the end iterator for an empty vector, which must not be
        // dereferenced, so an empty list counts as 0 dB.
        const float peakReduction = result.gainReductionDb.empty() ? 0.0f
                                        : *std::max_element (result.gainReductionDb.begin(), result.gainReductionDb.end());

        out << "Quillon VX-3 demo (preset " << (demoSettings.preset.isNotEmpty() ? demoSettings.preset : juce::String ("custom"))
            << ") rendered into " << folder.getFullPathName() << "\n"
            << "  " << inputFile.getFileName() << "  the dry drums and bass\n"
            << "  " << outputFile.getFileName() << " through the plug-in, latency compensated\n"
            << "  " << plotFile.getFileName() << "   waveforms and gain reduction (peak " << juce::String (peakReduction, 1)
            << " dB)" << std::endl;
        return 0;
    }
} // namespace

// Scans the parameters in order and compares IDs with case respected, unlike preset names. The
// result is null for an unknown ID; otherwise the processor keeps ownership, so the pointer must
// not outlive it.
juce::AudioProcessorParameterWithID* findParameter (juce::AudioProcessor& processor, const juce::String& id)
{
    for (auto* parameter : processor.getParameters())
        if (auto* withID = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter))
            if (withID->getParameterID() == id)
                return withID;

    return nullptr;
}

// The preset goes in first so that single settings override it: if a preset puts a parameter at
// 0.3 and a setting says 0.7, it ends at 0.7. A failure part way does not undo the values already
// applied, so callers give up on the processor when this returns false.
bool applySettings (juce::AudioProcessor& processor, const RenderOptions& options, juce::String& error)
{
    if (options.preset.isNotEmpty())
    {
        const auto names = presetNames (processor);
        // The second argument makes the match ignore letter case; indexOf gives -1 when no name
        // matches.
        const int index = names.indexOf (options.preset, true);

        if (index < 0)
        {
            error = "unknown preset '" + options.preset + "'; the presets are: " + names.joinIntoString (", ");
            return false;
        }

        // Preset values are reached through BaseProcessor, so a processor passed in with a preset
        // name must derive from it.
        auto* base = dynamic_cast<BaseProcessor*> (&processor);
        jassert (base != nullptr);
        const auto& preset = base->getPreset (index);

        // Value i of the preset belongs to the parameter whose ID the processor reports for index
        // i. An ID with no matching parameter is skipped without an error.
        for (int i = 0; i < preset.numValues; ++i)
            if (auto* parameter = findParameter (processor, base->getParameterID (i)))
                parameter->setValueNotifyingHost (preset.values[(size_t) i]);
    }

    for (const auto& [id, value] : options.settings)
    {
        auto* parameter = findParameter (processor, id);

        if (parameter == nullptr)
        {
            // Collects the valid IDs so the message can show the user what to type instead.
            juce::StringArray known;

            for (auto* p : processor.getParameters())
                if (auto* withID = dynamic_cast<juce::AudioProcessorParameterWithID*> (p))
                    known.add (withID->getParameterID());

            error = "unknown parameter '" + id + "'; the parameters are: " + known.joinIntoString (", ");
            return false;
        }

        // JUCE gives meters a category of their own, while ordinary controls are genericParameter.
        // Meters are outputs of the processor, so setting one is refused rather than ignored.
        if (parameter->getCategory() != juce::AudioProcessorParameter::genericParameter)
        {
            error = "'" + id + "' is a meter and cannot be set";
            return false;
        }

        // The value is passed on as a normalised number from 0 to 1, the same scale describe
        // prints, not in units such as dB.
        parameter->setValueNotifyingHost (value);
    }

    return true;
}

int runRenderer (const RenderOptions& options, std::ostream& out, std::ostream& err)
{
    switch (options.action)
    {
        case RenderOptions::Action::help:
            out << usageText();
            return 0;

        case RenderOptions::Action::listPresets:
        {
            // The names come from the processor itself, so one is built just to be asked.
            VX3QuillonProcessor processor;

            for (const auto& name : presetNames (processor))
                out << name << "\n";

            return 0;
        }

        case RenderOptions::Action::describe:
        {
            VX3QuillonProcessor processor;
            juce::String error;

            // Settings are applied before describing, so the "now" column shows their effect
            // beside the defaults.
            if (! applySettings (processor, options, error))
                return fail (err, error);

            return describe (processor, out);
        }

        case RenderOptions::Action::demo:
            return renderDemo (options, out, err);

        case RenderOptions::Action::render:
            break;
    }

    return renderFiles (options, out, err);
}

} // namespace TWK::Render
