#pragma once

#include <vector>

namespace TWK::Render
{

/** Where the ticks of a plot's axis go: a 1, 2 or 5 times a power of ten step that gives at
    most maxTicks intervals over the span. */
double niceTickStep (double span, int maxTicks);

/** The tick positions from 0 to end (inclusive where end falls on one), step apart. */
std::vector<double> ticksUpTo (double end, double step);

/** The bottom of the gain reduction scale: 24 dB, or the next 6 dB line below a larger peak so
    that the peak stays on the picture. */
double reductionScaleBottom (double peakReductionDb);

} // namespace TWK::Render
