#pragma once

// The timing network's step, inlined into each of the loop's kernels (the loop's own files only).

#include "FeedbackCircuit.h"
#include "CircuitModel.h"
#include "SimdPortability.h"

namespace TWK::DSP
{

inline bool FeedbackCircuit::withinRails (const ChannelState& state) noexcept
{
    return state.store >= Circuit::minimumVoltage && state.control >= Circuit::minimumVoltage;
}

template <bool fused>
TWK_ALWAYS_INLINE double FeedbackCircuit::stepTimingNetwork (ChannelState& state, double drive) const noexcept
{
    const double vs = state.store;
    const double vc = state.control;
    const double charged = vc - controlCouplingCoeff * (vc - vs);

    state.store = (storeCouplingCoeff * (vc - vs) - releaseCoeff * vs) + vs;
    state.control = mulAdd<fused> (-(attackCoeff * Circuit::chargeScale), drive, charged);
    return charged;
}

inline double FeedbackCircuit::chargeTimingNetwork (ChannelState& state, double drive) const noexcept
{
    stepTimingNetwork<false> (state, drive);

    // The capacitors cannot charge beyond the rails; that is rare, so it is a branch the
    // processor predicts, not two more steps on the loop's critical path.
    if (! withinRails (state))
        holdAtRails (state);

    return state.control;
}

} // namespace TWK::DSP
