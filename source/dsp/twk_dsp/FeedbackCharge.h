#pragma once

// The detector and charging stage, gathered: the charging argument in eighths (see Softplus) is
// z8 = control * ratioDivider * chargeGain - chargeBias - gain * slope, where slope is what the
// detector makes of its input (FeedbackDetector.cpp). Shared by the detector's pass and the
// loop's kernels.

#include "ChunkControls.h"
#include "CircuitModel.h"
#include "SimdPortability.h"
#include "SoftplusTable.h"

#include <algorithm>

namespace TWK::DSP::FeedbackCharge
{

constexpr double eighths = SoftplusTable::segmentsPerUnit;
constexpr double chargeGain = (1.0 + Circuit::referenceGain + 2.0 * Circuit::detectorGain) * Circuit::chargeSlope * eighths;
constexpr double chargeBias = (Circuit::referenceLevel * Circuit::referenceGain + Circuit::chargeOffset) * Circuit::chargeSlope * eighths;
constexpr double slopeScale = Circuit::detectorGain * Circuit::chargeSlope * eighths;

/** What the loop takes from the controls for host sample i of a chunk of `count`, with the
    share of the linked part of the exponent that one channel's voltage carries. */
struct SampleFactors
{
    double charge, nextSampleCharge;   // the charging argument's factor here and at the next sample
    double own, exponentOffset, link;
    double cross, self;                // how far a channel's drive moves the other's exponent, and its own

    TWK_ALWAYS_INLINE SampleFactors (const ChunkControls& controls, int i, int count, double linkShare, double chargeStep) noexcept
        : charge (controls.ratioDivider[(size_t) i] * chargeGain),
          nextSampleCharge (controls.ratioDivider[(size_t) std::min (i + 1, count - 1)] * chargeGain),
          own (controls.ownFactor[(size_t) i]), exponentOffset (controls.exponentOffset[(size_t) i]),
          link (linkShare), cross (linkShare * chargeStep), self (cross + own * chargeStep)
    {
    }
};

} // namespace TWK::DSP::FeedbackCharge
