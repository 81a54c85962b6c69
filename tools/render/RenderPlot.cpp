/*
 * Draws a render as a picture of three lanes, one above another, for input, output and gain
 * reduction, and saves it as a PNG. Each lane is built in the same order: drawLane puts down the
 * time grid, frame and title, a value scale follows, and the trace comes last so that it lies on
 * top. laneArea gives the rectangle they share. Time labels come from the input's length, but each
 * trace is stretched over the full lane, so input and output need equal lengths to line up.
 */
#include "RenderPlot.h"

#include "PlotAxes.h"

#include <algorithm>

namespace TWK::Render
{

namespace
{
    constexpr int width = 1400, laneHeight = 220, margin = 50, leftMargin = 84, rightMargin = 36;

    const juce::Colour background { 0xff16181c };
    const juce::Colour grid { 0xff2c3038 };
    const juce::Colour zeroLine { 0xff474d59 };
    const juce::Colour text { 0xffc8ccd4 };
    const juce::Colour inputColour { 0xff5fa8e8 };
    const juce::Colour outputColour { 0xfff0a040 };
    const juce::Colour reductionColour { 0xffe05a5a };

    // Lanes are 1400 - 84 - 36 = 1280 wide and start at 50, 320 and 590; the margin between them
    // holds one lane's time labels and the next one's title.
    juce::Rectangle<float> laneArea (int i)
    {
        return { (float) leftMargin, (float) (margin + i * (laneHeight + margin)),
                 (float) (width - leftMargin - rightMargin), (float) laneHeight };
    }

    juce::String formatTick (double value, double step)
    {
        // A step of 5 shows no decimals, 0.5 shows one and 0.05 shows two, so neighbouring labels
        // differ.
        return juce::String (value, step < 1.0 ? (step < 0.1 ? 2 : 1) : 0);
    }

    /** A label beside a horizontal line, right-aligned against the lane's left edge. */
    void drawValueLabel (juce::Graphics& g, juce::Rectangle<float> area, float y, const juce::String& label)
    {
        g.setColour (text);
        g.drawText (label, juce::Rectangle<float> (area.getX() - (float) leftMargin, y - 8.0f, (float) leftMargin - 8.0f, 16.0f),
                    juce::Justification::centredRight);
    }

    /** The lane's frame and title, and the time grid with its labels in seconds underneath. */
    void drawLane (juce::Graphics& g, juce::Rectangle<float> area, const juce::String& title, double seconds)
    {
        g.setFont (12.0f);
        const double step = niceTickStep (seconds, 12);

        for (const double t : ticksUpTo (seconds, step))
        {
            // Over 10 seconds the step is 1, and the tick at 5 s falls at 84 + 1280 * 0.5 = 724.
            const float x = area.getX() + area.getWidth() * (float) (t / seconds);
            g.setColour (grid);
            g.drawVerticalLine ((int) x, area.getY(), area.getBottom());
            g.setColour (text);
            g.drawText (formatTick (t, step) + " s", juce::Rectangle<float> (x - 30.0f, area.getBottom() + 3.0f, 60.0f, 14.0f),
                        juce::Justification::centred);
        }

        g.setColour (grid);
        g.drawRect (area, 1.0f);
        g.setColour (text);
        g.setFont (15.0f);
        // The title fills the strip from 24 to 4 pixels above the lane, clear of the time labels
        // of the lane before, which end 17 pixels below that lane.
        g.drawText (title, area.withHeight (20.0f).translated (0.0f, -24.0f), juce::Justification::left);
    }

    /** Linear amplitude of full scale: +1 at the top, -1 at the bottom. */
    void drawAmplitudeScale (juce::Graphics& g, juce::Rectangle<float> area)
    {
        g.setFont (12.0f);

        for (const float value : { 1.0f, 0.5f, 0.0f, -0.5f, -1.0f })
        {
            // y grows downwards, hence the minus: +1 lands on the top edge and -1 on the bottom.
            const float y = area.getCentreY() - value * area.getHeight() * 0.5f;
            g.setColour (value == 0.0f ? zeroLine : grid);
            g.drawHorizontalLine ((int) y, area.getX(), area.getRight());
            drawValueLabel (g, area, y, value == 0.0f ? juce::String ("0") : (value > 0.0f ? "+" : "") + juce::String (value, 1));
        }
    }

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
            // The product needs 64 bits: with 1280 columns it passes the int range at about 1.7
            // million samples.
            const int start = (int) ((juce::int64) x * length / columns);
            // With fewer samples than columns, start and end can coincide; start + 1 keeps at
            // least one sample per column, so 640 samples each fill two columns.
            const int end = juce::jmax (start + 1, (int) ((juce::int64) (x + 1) * length / columns));
            const auto range = audio.findMinMax (0, start, juce::jmin (end, length) - start);
            const float top = area.getCentreY() - juce::jlimit (-1.0f, 1.0f, range.getEnd()) * area.getHeight() * 0.5f;
            const float bottom = area.getCentreY() - juce::jlimit (-1.0f, 1.0f, range.getStart()) * area.getHeight() * 0.5f;
            // At least one pixel high, so silence shows as a line.
            g.fillRect (area.getX() + (float) x, top, 1.0f, juce::jmax (1.0f, bottom - top));
        }
    }

    /** Gain reduction in dB: 0 dB at the top, the scale's bottom deep enough for the peak. */
    void drawReduction (juce::Graphics& g, juce::Rectangle<float> area, const std::vector<float>& reductionDb)
    {
        const float peak = reductionDb.empty() ? 0.0f : *std::max_element (reductionDb.begin(), reductionDb.end());
        const double bottom = reductionScaleBottom (peak);
        // For the usual 24 dB, niceTickStep gives 5 and the floor of 6 wins, which puts lines at
        // 0, 6, 12, 18 and 24.
        const double step = juce::jmax (6.0, niceTickStep (bottom, 8));
        auto yFor = [&] (double db) { return area.getY() + area.getHeight() * (float) (juce::jlimit (0.0, bottom, db) / bottom); };

        g.setFont (12.0f);

        for (const double db : ticksUpTo (bottom, step))
        {
            g.setColour (grid);
            g.drawHorizontalLine ((int) yFor (db), area.getX(), area.getRight());
            drawValueLabel (g, area, yFor (db), formatTick (db, step) + " dB");
        }

        if (reductionDb.empty())
            return;

        juce::Path curve;

        for (size_t i = 0; i < reductionDb.size(); ++i)
        {
            // Each block's point sits at the left of its share of the width, so with 100 blocks
            // the points are 12.8 pixels apart.
            const float x = area.getX() + area.getWidth() * (float) i / (float) reductionDb.size();
            const float y = yFor (reductionDb[i]);

            if (i == 0)
                curve.startNewSubPath (x, y);
            else
                curve.lineTo (x, y);
        }

        g.setColour (reductionColour);
        g.strokePath (curve, juce::PathStrokeType (2.0f));
        g.setFont (13.0f);
        g.drawText ("peak " + juce::String (peak, 1) + " dB", area.withHeight (20.0f).translated (0.0f, -24.0f),
                    juce::Justification::right);
    }
} // namespace

juce::Image drawRenderPlot (const juce::AudioBuffer<float>& input, const juce::AudioBuffer<float>& output,
                            const std::vector<float>& gainReductionDb, double sampleRate, int blockSize)
{
    // Four margins: one above, two between the lanes and one below, which also holds the footer.
    // That makes 860 pixels.
    const int height = 3 * laneHeight + 4 * margin;
    juce::Image image (juce::Image::RGB, width, height, true);
    juce::Graphics g (image);
    g.fillAll (background);

    const double seconds = input.getNumSamples() / sampleRate;

    drawLane (g, laneArea (0), "Input (left channel), linear full scale", seconds);
    drawAmplitudeScale (g, laneArea (0));
    drawWaveform (g, input, laneArea (0), inputColour);

    drawLane (g, laneArea (1), "Output (left channel), latency compensated, linear full scale", seconds);
    drawAmplitudeScale (g, laneArea (1));
    drawWaveform (g, output, laneArea (1), outputColour);

    drawLane (g, laneArea (2), "Gain reduction (dB), 0 dB at the top", seconds);
    drawReduction (g, laneArea (2), gainReductionDb);

    g.setColour (text);
    g.setFont (14.0f);
    g.drawText ("Quillon VX-3 demo render  |  " + juce::String (seconds, 2) + " s at " + juce::String (sampleRate, 0)
                    + " Hz, blocks of " + juce::String (blockSize),
                juce::Rectangle<int> (leftMargin, height - margin + 22, width - leftMargin - rightMargin, 20),
                juce::Justification::left);

    return image;
}

bool writePng (const juce::Image& image, const juce::File& file)
{
    // The picture goes to a temporary file that then replaces the target, so a failed write leaves
    // an existing file as it was.
    const juce::TemporaryFile temporary (file, juce::TemporaryFile::useHiddenFile);

    {
        // The inner braces close the stream, and so flush it, before the file is moved; Windows
        // does not normally replace a file that is still open.
        juce::FileOutputStream stream (temporary.getFile());
        juce::PNGImageFormat png;

        if (! stream.openedOk() || ! png.writeImageToStream (image, stream))
            return false;
    }

    return temporary.overwriteTargetFileWithTemporary();
}

} // namespace TWK::Render
