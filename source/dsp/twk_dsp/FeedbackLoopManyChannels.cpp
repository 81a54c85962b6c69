// The loop for more than two channels: channel by channel, the plain way.

#include "FeedbackCircuit.h"
#include "FeedbackCharge.h"
#include "FeedbackTimingNetwork.h"
#include "Softplus.h"

namespace TWK::DSP
{

using namespace Circuit;
using namespace FeedbackCharge;

// Every channel's network is stepped before any gain is worked out, because each gain depends on
// the mean of all the voltages.
template <int L>
void FeedbackCircuit::runManyChannels (int count, int n, const ChunkControls& controls, double* const* gains) noexcept
{
    const double meanWeight = 1.0 / n;

    for (int i = 0; i < count; ++i)
    {
        // Controls hold for a whole host sample: at L = 4, sample 3 covers steps 12 to 15.
        const double chargeFactor = controls.ratioDivider[(size_t) i] * chargeGain;
        const double linkedFactor = controls.linkedFactor[(size_t) i];
        const double ownFactor = controls.ownFactor[(size_t) i], exponentOffset = controls.exponentOffset[(size_t) i];

        for (int p = i * L; p < i * L + L; ++p)
        {
            // `n` fits this array because run() limits it to `maxChannels`.
            double voltage[maxChannels], meanVoltage = 0.0;

            for (int c = 0; c < n; ++c)
            {
                auto& state = states[(size_t) c];
                // state.gain is still the previous step's here, which closes the feedback loop.
                // Each channel's slopes start `maxSteps` after the last one's.
                const double z8 = (state.control * chargeFactor - chargeBias) - state.gain * slopes[(size_t) c * maxSteps + (size_t) p];
                voltage[c] = chargeTimingNetwork (state, Softplus::driveOfEighths<false> (z8));
                // Three channels at -3, 0 and 0 volts give a mean of -1.
                meanVoltage += voltage[c] * meanWeight;
            }

            const double linked = linkedFactor * meanVoltage;

            for (int c = 0; c < n; ++c)
            {
                auto& state = states[(size_t) c];
                // The gain is kept in the state for the next step's argument, and for the next
                // chunk's first.
                state.gain = state.vcaExp (linked + (ownFactor * voltage[c] + exponentOffset));
                gains[c][p] = state.gain;
            }
        }
    }
}

template void FeedbackCircuit::runManyChannels<1> (int, int, const ChunkControls&, double* const*) noexcept;
template void FeedbackCircuit::runManyChannels<2> (int, int, const ChunkControls&, double* const*) noexcept;
template void FeedbackCircuit::runManyChannels<4> (int, int, const ChunkControls&, double* const*) noexcept;

} // namespace TWK::DSP
