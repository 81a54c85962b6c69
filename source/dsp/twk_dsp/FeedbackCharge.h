#pragma once

// The detector and charging stage, gathered: the charging argument in eighths (see Softplus) is
// z8 = control * ratioDivider * chargeGain - chargeBias - gain * slope, where slope is what the
// detector makes of its input (FeedbackDetector.cpp). Shared by the detector's pass and the
// loop's kernels.

#include "CircuitModel.h"
#include "SoftplusTable.h"

namespace TWK::DSP::FeedbackCharge
{

constexpr double eighths = SoftplusTable::segmentsPerUnit;
constexpr double chargeGain = (1.0 + Circuit::referenceGain + 2.0 * Circuit::detectorGain) * Circuit::chargeSlope * eighths;
constexpr double chargeBias = (Circuit::referenceLevel * Circuit::referenceGain + Circuit::chargeOffset) * Circuit::chargeSlope * eighths;
constexpr double slopeScale = Circuit::detectorGain * Circuit::chargeSlope * eighths;

} // namespace TWK::DSP::FeedbackCharge
