// The meters: the control voltages the audio thread publishes after every block, and the one
// readout the panel's needle and threshold meters, the host's gain-reduction parameter and port
// and the renderer all read.

#include "VX3QuillonDsp.h"

#include <algorithm>
#include <cmath>

namespace TWK
{

using namespace DSP::Circuit;

void VX3QuillonDsp::publishMeterVoltages() noexcept
{
    meterVoltage[0].store (circuit.controlVoltage (0), std::memory_order_relaxed);
    meterVoltage[1].store (circuit.controlVoltage (1), std::memory_order_relaxed);
}

void VX3QuillonDsp::setMeterVoltagesForTest (double channel0, double channel1) noexcept
{
    circuit.setControlVoltage (0, channel0);
    circuit.setControlVoltage (1, channel1);
    publishMeterVoltages();
}

namespace
{
    // The needle's scale: breakpoints at about 18, 9, 6 and 3 dB of reduction (timing-network
    // voltages) and the travel per volt between them, a third of the scale each.
    constexpr double needleStop = -3.2812, needle9dB = -1.6406, needle6dB = -1.0938, needle3dB = -0.5469;
    constexpr double travelTo9dB = 0.20317769921573406, travelTo6dB = 0.60960741282614, travelTo3dB = 0.6094959468519533;

    // The VCA's gain is exp (d * vcaSlope * controlScale): in dB, linear in the voltage.
    const double decibelsPerVolt = 20.0 / std::log (10.0) * vcaSlope * controlScale;
} // namespace

float VX3QuillonDsp::needlePosition (double d)
{
    if (d <= needleStop) return 0.0f;
    if (d < needle9dB)   return (float) ((d - needleStop) * travelTo9dB);
    if (d < needle6dB)   return (float) (1.0 / 3.0 + (d - needle9dB) * travelTo6dB);
    if (d < needle3dB)   return (float) (2.0 / 3.0 + (d - needle6dB) * travelTo3dB);
    return 1.0f;
}

double VX3QuillonDsp::MeterReadout::operator[] (int meterIndex) const noexcept
{
    switch (meterIndex)
    {
        case needleMeter:     return needle;
        case thresholdMeter:  return thresholdGain;
        case reductionMeter:  return reductionDb;
        default:              return 0.0;
    }
}

VX3QuillonDsp::MeterReadout VX3QuillonDsp::readoutForVoltage (double d) noexcept
{
    MeterReadout readout;
    readout.needle = needlePosition (d);
    readout.thresholdGain = (float) std::exp (d * vcaSlope * controlScale);
    readout.reductionDb = -d * decibelsPerVolt;
    return readout;
}

VX3QuillonDsp::MeterReadout VX3QuillonDsp::readoutForReduction (double reductionDb) noexcept
{
    return readoutForVoltage (-reductionDb / decibelsPerVolt);
}

VX3QuillonDsp::MeterReadout VX3QuillonDsp::getMeterReadout() const noexcept
{
    if (! powerOn.load (std::memory_order_relaxed))
        return {};

    const double v0 = meterVoltage[0].load (std::memory_order_relaxed);
    const double d = numProcessedChannels() < 2 ? v0 : std::min (v0, meterVoltage[1].load (std::memory_order_relaxed));
    return readoutForVoltage (d);
}

double VX3QuillonDsp::getMeterValue (int index) const
{
    return getMeterReadout()[index];
}

double VX3QuillonDsp::getHostMeterValue (int index) const
{
    return index == needleMeter ? 1.0 - getMeterReadout().needle : 0.0;
}

} // namespace TWK
