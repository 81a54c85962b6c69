// quillon-screenshots: renders the real editor in the states the README and the manual show.
//
//   quillon-screenshots FOLDER
//
// Writes editor-default.png, editor-about.png, editor-compressing.png (after a loud drum
// pattern has driven both meters down) and editor-xxl.png (the 200 % GUI size).

#include "VX3QuillonEditor.h"
#include "VX3QuillonProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <iostream>

namespace
{
bool writePng (const juce::Image& image, const juce::File& file)
{
    // FileOutputStream appends to an existing file, so an old picture has to go first or the new
    // PNG data would land behind it.
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;
    return out.openedOk() && png.writeImageToStream (image, out);
}

/** The panel as it appears on screen at the given interface scale. */
juce::Image snapshot (juce::Component& editor, float scale)
{
    // The scale multiplies the pixel size: an area 600 wide gives an image 1200 wide at scale 2.
    return editor.createComponentSnapshot (editor.getLocalBounds(), true, scale);
}

/** A loud kick-and-bass pattern through the processor, so the meters read heavy gain reduction. */
void driveHard (TWK::VX3QuillonProcessor& processor)
{
    const double rate = 48000.0;
    const int blockSize = 512;
    processor.setRateAndBufferSizeDetails (rate, blockSize);
    // The processor has to be prepared with the rate and block size before the first processBlock.
    processor.prepareToPlay (rate, blockSize);

    juce::AudioBuffer<float> block (4, blockSize);
    juce::MidiBuffer midi;
    // Counts samples across blocks, so the waves run on without a jump at block borders.
    long long n = 0;

    // The cast applies before the division: 72000 / 512 gives 140 whole blocks, or 71680 samples,
    // just under 1.5 seconds.
    for (int b = 0; b < (int) (rate * 1.5) / blockSize; ++b)
    {
        for (int i = 0; i < blockSize; ++i, ++n)
        {
            const double t = (double) n / rate;
            // Time since the last hit. It wraps every 0.25 s, which makes four kicks a second.
            const double beat = std::fmod (t, 0.25);
            // The kick's frequency term starts at 140 Hz and falls towards 50 Hz, while its level
            // decays to about 1 % by the next hit.
            const double kick = std::exp (-beat * 18.0) * std::sin (2.0 * juce::MathConstants<double>::pi * (50.0 + 90.0 * std::exp (-beat * 40.0)) * beat);
            const double bass = 0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * 55.0 * t);
            const float sample = (float) (0.95 * kick + 0.45 * bass);

            // processBlock works in place, so all four channels are refilled for each block. The
            // first two carry the pattern and the last two get silence.
            for (int ch = 0; ch < 4; ++ch)
                block.setSample (ch, i, ch < 2 ? sample : 0.0f);
        }

        processor.processBlock (block, midi);
    }
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: quillon-screenshots FOLDER\n";
        return 2;
    }

    const juce::ScopedJuceInitialiser_GUI gui;
    // A relative argument is resolved against the working directory; an absolute path is taken as
    // it is.
    const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));

    if (! folder.createDirectory())
    {
        std::cerr << "quillon-screenshots: cannot create " << folder.getFullPathName() << "\n";
        return 1;
    }

    TWK::VX3QuillonProcessor processor;
    // Once a picture fails, the && chain skips the remaining ones and the failure is reported at
    // the end.
    bool ok = true;

    {
        // This editor lives only in this block, so the about panel it opened cannot show up in the
        // later pictures.
        TWK::VX3QuillonEditor editor (processor);
        TWK::BaseEditor::setInterfaceScale (1.0f);
        ok = ok && writePng (snapshot (editor, 1.0f), folder.getChildFile ("editor-default.png"));

        editor.showAboutPanel();
        ok = ok && writePng (snapshot (editor, 1.0f), folder.getChildFile ("editor-about.png"));
    }

    {
        // These are normalised values from 0 to 1. They are set before driveHard so that the
        // pattern is processed with them.
        processor.getValueTreeState().getParameter ("Gain")->setValueNotifyingHost (0.8f);
        processor.getValueTreeState().getParameter ("Ratio")->setValueNotifyingHost (0.44f);
        processor.getValueTreeState().getParameter ("Release")->setValueNotifyingHost (0.2f);
        driveHard (processor);

        TWK::VX3QuillonEditor editor (processor);
        TWK::BaseEditor::setInterfaceScale (1.0f);
        // No message loop runs in this program, so the meters are refreshed by hand before the
        // picture is taken.
        editor.updateMeters();
        ok = ok && writePng (snapshot (editor, 1.0f), folder.getChildFile ("editor-compressing.png"));

        TWK::BaseEditor::setInterfaceScale (2.0f);
        ok = ok && writePng (snapshot (editor, 2.0f), folder.getChildFile ("editor-xxl.png"));
        // The scale is set on the class, not on one editor, so it is put back to 1 after the large
        // picture.
        TWK::BaseEditor::setInterfaceScale (1.0f);
    }

    if (! ok)
    {
        std::cerr << "quillon-screenshots: cannot write the pictures into " << folder.getFullPathName() << "\n";
        return 1;
    }

    std::cout << "wrote the editor screenshots into " << folder.getFullPathName() << "\n";
    return 0;
}
