// The timing network: its coefficients from Attack and Release, and its rails.

#include "FeedbackTimingNetwork.h"

#include <algorithm>
#include <cmath>

namespace TWK::DSP
{

void FeedbackCircuit::setTiming (double attackRotation, double releaseRotation) noexcept
{
    using namespace Circuit;

    if (oversampledRate <= 0.0)
        return;   // stays 1 until the first preparation

    releaseCoeff = rcCoefficient (releaseResistance (releaseRotation), storeCapacitor, oversampledRate);
    storeCouplingCoeff = rcCoefficient (couplingResistor, storeCapacitor, oversampledRate);
    attackCoeff = rcCoefficient (attackResistance (attackRotation), timingCapacitor, oversampledRate);
    controlCouplingCoeff = rcCoefficient (couplingResistor, timingCapacitor, oversampledRate);
}

// Kept out of line: the loop reaches it only on a rail or a NaN, and inlined it would take
// registers the loop's chain needs at every step.
TWK_NEVER_INLINE void FeedbackCircuit::holdAtRails (ChannelState& state) noexcept
{
    // Only an overflowing input can give a NaN; the network then discharges rather than stick.
    if (std::isnan (state.store) || std::isnan (state.control))
    {
        state.store = state.control = 0.0;
    }
    else
    {
        state.store = std::max (state.store, Circuit::minimumVoltage);
        state.control = std::max (state.control, Circuit::minimumVoltage);
    }
}

} // namespace TWK::DSP
