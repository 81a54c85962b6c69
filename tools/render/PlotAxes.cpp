/*
 * Chooses round tick spacings, tick positions and a reduction scale for plots, with fallbacks for
 * unusable input.
 */
#include "PlotAxes.h"

#include <cmath>

namespace TWK::Render
{

double niceTickStep (double span, int maxTicks)
{
    // Written as a negation so that NaN is caught too.
    if (! (span > 0.0) || ! std::isfinite (span) || maxTicks < 1)
        return 1.0;

    const double rough = span / maxTicks;
    const double decade = std::pow (10.0, std::floor (std::log10 (rough)));

    // A span of 10 with 12 ticks gives a rough step of 0.83, a decade of 0.1 and so a step of 1.
    for (const double multiple : { 1.0, 2.0, 5.0, 10.0 })
        if (multiple * decade >= rough * (1.0 - 1e-9))
            return multiple * decade;

    return 10.0 * decade;
}

std::vector<double> ticksUpTo (double end, double step)
{
    std::vector<double> ticks;

    if (! (step > 0.0) || ! std::isfinite (end))
        return ticks;

    // Counted, not summed, so 0.1 steps do not drift off the last tick.
    for (int i = 0; i * step <= end * (1.0 + 1e-9) + 1e-12; ++i)
        ticks.push_back (i * step);

    return ticks;
}

double reductionScaleBottom (double peakReductionDb)
{
    constexpr double usualBottom = 24.0, lineSpacing = 6.0;

    if (! std::isfinite (peakReductionDb) || peakReductionDb <= usualBottom)
        return usualBottom;

    // A peak of 24.1 gives 30, and one of exactly 30 stays at 30.
    return std::ceil (peakReductionDb / lineSpacing) * lineSpacing;
}

} // namespace TWK::Render
