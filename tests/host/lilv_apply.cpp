// Runs the built LV2 bundle over a WAV file the way a session host does (see LilvHost.h),
// optionally from one of the bundle's presets, as hosts do when a session starts from one.
//
//   lilv_apply URI IN.wav OUT.wav [--bundle DIR] [--preset LABEL] [--block N] [--set SYMBOL=VALUE]...
//              [--state-in FILE] [--state-out FILE]
//
// With --bundle only that bundle is loaded, so a copy installed in ~/.lv2 cannot stand in for
// the one under test; without it plug-ins are found through LV2_PATH, as in every lilv host.
// --set sets an input control port, by its symbol ("ext_sc"), before the first block, as a
// host's automation does. It prints the library it runs.
// --state-out writes the plug-in's saved state after the last block, its port values and
// properties in Turtle as lilv hosts store them; --state-in restores such a file after the first
// block, as a host does when the user loads a saved state into a running session. Audio inputs take the file's
// channels in order; any further inputs (the side-chain) hear silence.

#include "LilvHost.h"

#include <sndfile.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
int fail (const std::string& message)
{
    std::fprintf (stderr, "lilv_apply: %s\n", message.c_str());
    return 1;
}

struct ParameterSetting { std::string name; float value; };

struct Options
{
    std::string bundlePath, presetLabel, stateIn, stateOut;
    int blockSize = 512;
    std::vector<ParameterSetting> settings;
};

std::string readState (const std::string& path)
{
    std::ifstream file (path);

    if (! file)
        throw std::runtime_error ("cannot read " + path);

    return std::string (std::istreambuf_iterator<char> (file), std::istreambuf_iterator<char>());
}

void writeState (const std::string& path, const std::string& state)
{
    std::ofstream file (path);
    file << state;

    if (! file)
        throw std::runtime_error ("cannot write " + path);
}

int apply (const char* uri, const char* inPath, const char* outPath, const Options& options)
{
    const int blockSize = options.blockSize;
    const auto stateToRestore = options.stateIn.empty() ? std::string() : readState (options.stateIn);

    SF_INFO inInfo {};
    SNDFILE* in = sf_open (inPath, SFM_READ, &inInfo);

    if (in == nullptr)
        return fail (std::string ("cannot read ") + inPath);

    std::vector<float> interleaved ((size_t) inInfo.frames * (size_t) inInfo.channels);
    sf_readf_float (in, interleaved.data(), inInfo.frames);
    sf_close (in);

    TWK::LilvHost::Session session (uri, options.bundlePath, inInfo.samplerate, blockSize);
    std::printf ("lilv_apply: loaded %s\n", session.libraryPath().c_str());
    std::fflush (stdout);

    if (! options.presetLabel.empty())
        session.loadPreset (options.presetLabel);

    for (const auto& setting : options.settings)
        session.setControl (setting.name, setting.value);

    session.activate();

    const int inChannels = inInfo.channels;
    const int outChannels = session.getNumAudioOutputs();
    const sf_count_t frames = inInfo.frames;
    std::vector<float> result ((size_t) frames * (size_t) outChannels);

    for (sf_count_t start = 0; start < frames; start += blockSize)
    {
        const int count = (int) std::min<sf_count_t> (blockSize, frames - start);

        for (int c = 0; c < session.getNumAudioInputs(); ++c)
            for (int i = 0; i < count; ++i)
                session.audioInput (c)[i] = c < inChannels ? interleaved[(size_t) ((start + i) * inChannels + c)] : 0.0f;

        session.run (count);

        if (start == 0 && ! options.stateIn.empty())
            session.restoreState (stateToRestore);

        for (int c = 0; c < outChannels; ++c)
            for (int i = 0; i < count; ++i)
                result[(size_t) ((start + i) * outChannels + c)] = session.audioOutput (c)[i];
    }

    session.deactivate();

    if (! options.stateOut.empty())
        writeState (options.stateOut, session.saveState());

    SF_INFO outInfo {};
    outInfo.samplerate = inInfo.samplerate;
    outInfo.channels = outChannels;
    outInfo.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* out = sf_open (outPath, SFM_WRITE, &outInfo);

    if (out == nullptr)
        return fail (std::string ("cannot write ") + outPath);

    sf_writef_float (out, result.data(), frames);
    sf_close (out);
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 4)
        return fail ("usage: lilv_apply URI IN.wav OUT.wav [--bundle DIR] [--preset LABEL] [--block N] [--set SYMBOL=VALUE]... "
                     "[--state-in FILE] [--state-out FILE]");

    Options options;

    for (int i = 4; i + 1 < argc; i += 2)
    {
        if (std::strcmp (argv[i], "--preset") == 0)
            options.presetLabel = argv[i + 1];
        else if (std::strcmp (argv[i], "--bundle") == 0)
            options.bundlePath = argv[i + 1];
        else if (std::strcmp (argv[i], "--block") == 0)
            options.blockSize = std::atoi (argv[i + 1]);
        else if (std::strcmp (argv[i], "--state-in") == 0)
            options.stateIn = argv[i + 1];
        else if (std::strcmp (argv[i], "--state-out") == 0)
            options.stateOut = argv[i + 1];
        else if (std::strcmp (argv[i], "--set") == 0)
        {
            const std::string assignment = argv[i + 1];
            const auto equals = assignment.find ('=');
            char* end = nullptr;
            const float value = equals == std::string::npos ? 0.0f : std::strtof (assignment.c_str() + equals + 1, &end);

            if (equals == std::string::npos || equals == 0 || end == assignment.c_str() + equals + 1 || *end != '\0')
                return fail ("--set takes NAME=VALUE, not " + assignment);

            options.settings.push_back ({ assignment.substr (0, equals), value });
        }
        else
            return fail (std::string ("unknown option ") + argv[i]);
    }

    if (options.blockSize < 1)
        return fail ("block size must be at least 1");

    try
    {
        return apply (argv[1], argv[2], argv[3], options);
    }
    catch (const std::exception& e)
    {
        return fail (e.what());
    }
}
