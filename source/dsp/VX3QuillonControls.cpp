// The controls: the host's 0..1 values turned into circuit quantities, and their glide to
// each host sample of a chunk.

#include "VX3QuillonDsp.h"
#include "twk_dsp/SimdPortability.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace TWK
{

namespace
{
    using namespace DSP::Circuit;
    using Smoothing = DSP::ParameterSmoothing;
} // namespace

void VX3QuillonDsp::parameterChanged (int index, float value)
{
    setControl (index, value);
}

void VX3QuillonDsp::resetControls() noexcept
{
    for (int i = 0; i < numParameterIndices; ++i)
        setControl (i, DEFAULTVALUES[i]);
}

void VX3QuillonDsp::setControl (int index, double v) noexcept
{
    const bool on = v > 0.5;
    controlsHoldSettledValues = false;

    switch (index)
    {
        case powerIndex:
            powerOn.store (on, std::memory_order_relaxed);
            smoothing.setTarget (Smoothing::powerSlot, on ? 1.0 : 0.0);
            break;

        case limitIndex:   smoothing.setTarget (Smoothing::limitSlot, on ? 1.0 : 0.0); break;
        case linkIndex:    smoothing.setTarget (Smoothing::linkSlot, on ? 1.0 : 0.0); break;
        case extScIndex:   smoothing.setTarget (Smoothing::extScSlot, on ? 1.0 : 0.0); break;
        case gainIndex:    smoothing.setTarget (Smoothing::gainOffsetSlot, gainOffset (v)); break;
        case ratioIndex:   smoothing.setTarget (Smoothing::ratioDividerSlot, ratioDivider (v)); break;
        case outputIndex:  smoothing.setTarget (Smoothing::outputGainSlot, outputGain (v)); break;

        case attackIndex:
            attackValue = v;
            circuit.setTiming (attackValue, releaseValue);
            break;

        case releaseIndex:
            releaseValue = v;
            circuit.setTiming (attackValue, releaseValue);
            break;

        default:
            break;
    }
}

void VX3QuillonDsp::glideControls (int count) noexcept
{
    // Settled, every control holds its value at every sample: the arrays are filled once, for
    // any chunk length, and left so until a target moves or the glide is reset.
    if (smoothing.isSettled())
    {
        if (! controlsHoldSettledValues)
        {
            for (int i = 0; i < DSP::ChunkControls::maxLength; ++i)
                setChunkControls (i);

            controlsHoldSettledValues = true;
        }

        return;
    }

    controlsHoldSettledValues = false;

    for (int i = 0; i < count; ++i)
    {
        smoothing.advance();
        setChunkControls (i);
    }
}

void VX3QuillonDsp::setChunkControls (int i) noexcept
{
    // Switched off and settled, the glide has left Power a denormal above 0, where the mix
    // is the dry signal to the last bit but for a zero's sign: make it exactly 0 so the
    // plug-in is exactly transparent.
    controls.power[(size_t) i] = smoothing.isSettledAt (Smoothing::powerSlot, 0.0) ? 0.0 : smoothing[Smoothing::powerSlot];
    controls.limit[(size_t) i] = smoothing[Smoothing::limitSlot];
    controls.outputGain[(size_t) i] = smoothing[Smoothing::outputGainSlot];
    controls.ratioDivider[(size_t) i] = smoothing[Smoothing::ratioDividerSlot];
    controls.extSc[(size_t) i] = smoothing[Smoothing::extScSlot];

    // The VCA's exponent: slope * (link * mean control + (1 - link) * own control), each
    // control being voltage * scale + offset, gathered into factors per host sample that
    // the feedback loop applies to its voltages and drives.
    const double link = smoothing[Smoothing::linkSlot];
    const double linkedFactor = vcaSlope * controlScale * link;
    controls.linkedFactor[(size_t) i] = linkedFactor;
    controls.halfLinkedFactor[(size_t) i] = 0.5 * linkedFactor;
    controls.ownFactor[(size_t) i] = vcaSlope * controlScale * (1.0 - link);
    controls.exponentOffset[(size_t) i] = vcaSlope * smoothing[Smoothing::gainOffsetSlot];
}

} // namespace TWK
