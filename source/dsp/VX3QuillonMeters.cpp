// The meters: the control voltages the audio thread publishes after every block, and what the
// panel's needle and threshold meters and the host's gain-reduction parameter make of them.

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

float VX3QuillonDsp::needlePosition (double d)
{
    // Breakpoints at about 18, 9, 6 and 3 dB of reduction.
    if (d <= -3.2812) return 0.0f;
    if (d < -1.6406)  return (float) ((d + 3.2812) * 0.20317769921573406);
    if (d < -1.0938)  return (float) (1.0 / 3.0 + (d + 1.6406) * 0.60960741282614);
    if (d < -0.5469)  return (float) (2.0 / 3.0 + (d + 1.0938) * 0.6094959468519533);
    return 1.0f;
}

float VX3QuillonDsp::thresholdGain (double d)
{
    return (float) std::exp (d * vcaSlope * controlScale);
}

double VX3QuillonDsp::getMeterValue (int index) const
{
    if (! powerOn.load (std::memory_order_relaxed))
        return 1.0;

    const double v0 = meterVoltage[0].load (std::memory_order_relaxed);
    const double d = numProcessedChannels() < 2 ? v0 : std::min (v0, meterVoltage[1].load (std::memory_order_relaxed));

    switch (index)
    {
        case 0:  return needlePosition (d);
        case 1:  return thresholdGain (d);
        default: return 0.0;
    }
}

double VX3QuillonDsp::getHostMeterValue (int index) const
{
    return index == 0 ? 1.0 - getMeterValue (0) : 0.0;
}

} // namespace TWK
