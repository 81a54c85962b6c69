#include "RenderPlot.h"

namespace TWK::Render
{

namespace
{
    constexpr int width = 1400, laneHeight = 220, margin = 50;

    const juce::Colour background { 0xff16181c };
    const juce::Colour grid { 0xff2c3038 };
    const juce::Colour text { 0xffc8ccd4 };
    const juce::Colour inputColour { 0xff5fa8e8 };
    const juce::Colour outputColour { 0xfff0a040 };
    const juce::Colour reductionColour { 0xffe05a5a };

    /** Min/max envelope of the first channel, one column per pixel. */
    void drawWaveform (juce::Graphics& g, const juce::AudioBuffer<float>& audio, juce::Rectangle<float> area, juce::Colour colour)
    {
        const int length = audio.getNumSamples();

        if (length == 0 || audio.getNumChannels() == 0)
            return;

        g.setColour (colour);
        const int columns = (int) area.getWidth();

        for (int x = 0; x < columns; ++x)
        {
            const int start = (int) ((juce::int64) x * length / columns);
            const int end = juce::jmax (start + 1, (int) ((juce::int64) (x + 1) * length / columns));
            const auto range = audio.findMinMax (0, start, juce::jmin (end, length) - start);
            const float top = area.getCentreY() - juce::jlimit (-1.0f, 1.0f, range.getEnd()) * area.getHeight() * 0.5f;
            const float bottom = area.getCentreY() - juce::jlimit (-1.0f, 1.0f, range.getStart()) * area.getHeight() * 0.5f;
            g.fillRect (area.getX() + (float) x, top, 1.0f, juce::jmax (1.0f, bottom - top));
        }
    }

    void drawLane (juce::Graphics& g, juce::Rectangle<float> area, const juce::String& title)
    {
        g.setColour (grid);
        g.drawRect (area, 1.0f);
        g.drawHorizontalLine ((int) area.getCentreY(), area.getX(), area.getRight());
        g.setColour (text);
        g.setFont (15.0f);
        g.drawText (title, area.withHeight (20.0f).translated (4.0f, -22.0f), juce::Justification::left);
    }
} // namespace

juce::Image drawRenderPlot (const juce::AudioBuffer<float>& input, const juce::AudioBuffer<float>& output,
                            const std::vector<float>& gainReductionDb, double sampleRate, int blockSize)
{
    const int height = 3 * laneHeight + 4 * margin;
    juce::Image image (juce::Image::RGB, width, height, true);
    juce::Graphics g (image);
    g.fillAll (background);

    auto lane = [] (int i)
    {
        return juce::Rectangle<float> ((float) margin, (float) (margin + i * (laneHeight + margin)),
                                       (float) (width - 2 * margin), (float) laneHeight);
    };

    drawLane (g, lane (0), "Input (left channel)");
    drawWaveform (g, input, lane (0), inputColour);

    drawLane (g, lane (1), "Output (left channel), latency compensated");
    drawWaveform (g, output, lane (1), outputColour);

    // Gain reduction: 0 dB at the top of the lane, 24 dB at the bottom.
    const auto area = lane (2);
    drawLane (g, area, "Gain reduction (dB), 0 to 24");
    g.setColour (grid);

    for (int db = 6; db < 24; db += 6)
        g.drawHorizontalLine ((int) (area.getY() + area.getHeight() * (float) db / 24.0f), area.getX(), area.getRight());

    if (! gainReductionDb.empty())
    {
        juce::Path curve;

        for (size_t i = 0; i < gainReductionDb.size(); ++i)
        {
            const float x = area.getX() + area.getWidth() * (float) i / (float) gainReductionDb.size();
            const float y = area.getY() + area.getHeight() * juce::jlimit (0.0f, 1.0f, gainReductionDb[i] / 24.0f);

            if (i == 0)
                curve.startNewSubPath (x, y);
            else
                curve.lineTo (x, y);
        }

        g.setColour (reductionColour);
        g.strokePath (curve, juce::PathStrokeType (2.0f));
    }

    g.setColour (text);
    g.setFont (14.0f);
    const double seconds = input.getNumSamples() / sampleRate;
    g.drawText ("Quillon VX-3 demo render  |  " + juce::String (seconds, 2) + " s at " + juce::String (sampleRate, 0)
                    + " Hz, blocks of " + juce::String (blockSize),
                juce::Rectangle<int> (margin, height - margin + 10, width - 2 * margin, 20), juce::Justification::left);

    return image;
}

bool writePng (const juce::Image& image, const juce::File& file)
{
    const juce::TemporaryFile temporary (file, juce::TemporaryFile::useHiddenFile);

    {
        juce::FileOutputStream stream (temporary.getFile());
        juce::PNGImageFormat png;

        if (! stream.openedOk() || ! png.writeImageToStream (image, stream))
            return false;
    }

    return temporary.overwriteTargetFileWithTemporary();
}

} // namespace TWK::Render
