#pragma once

#include <algorithm>
#include <cmath>

namespace TWK::DSP
{

/** The compressor's controls, in the order the processor, its presets and the engine share.

    DEFAULTVALUES is the one place the defaults are typed: the engine's starting targets, the
    processor's parameter defaults and the "Default" preset all read it.
*/
struct QuillonParameters
{
    enum ParameterIndex
    {
        powerIndex = 0,
        limitIndex,
        linkIndex,
        gainIndex,
        ratioIndex,
        attackIndex,
        releaseIndex,
        outputIndex,
        extScIndex,
        numParameterIndices
    };

    /** Power On, Limit On, Link On, Gain 0.5, Ratio 0, Attack 0.5, Release 0.5, Output 0.611, Ext SC Off;
        floats, as a host holds and delivers them, so the engine starts exactly where the
        delivered defaults put it. */
    static constexpr float DEFAULTVALUES[numParameterIndices] = { 1.0f, 1.0f, 1.0f, 0.5f, 0.0f, 0.5f, 0.5f, 0.611f, 0.0f };
};

/** The circuit's parts and how each control turns into a circuit quantity. */
namespace Circuit
{
    // Fraction of a potentiometer's resistance at rotations 0, 0.1, ..., 1.0 (audio taper).
    constexpr double AUDIOTAPER[11] = { 0.0, 0.011, 0.035, 0.068, 0.101, 0.143, 0.258, 0.479, 0.703, 0.909, 1.0 };

    /** Fraction of a 10 k audio-taper potentiometer's resistance at a rotation of 0..1. */
    inline double taper (double x) noexcept
    {
        const double t = x > 1.0 ? 10.0 : 10.0 * std::max (0.0, x);
        const int i = (int) t;
        const double f = t - i;
        return AUDIOTAPER[i] + (AUDIOTAPER[std::min (i, 9) + 1] - AUDIOTAPER[i]) * f;
    }

    // Full scale inside the oversampled circuit, in the circuit's own units.
    constexpr double internalScale = 1.260419164186;

    // Scale from timing-network voltage to VCA control (1.2 * 66000 / 4945200), and the
    // VCA's exponent per unit of control.
    constexpr double controlScale = 0.016015530211113807;
    constexpr double vcaSlope = 39.119692371628375;

    // The timing network: two capacitors joined by a resistor, held above the negative rail.
    constexpr double storeCapacitor = 9.89e-7;    // 0.989 uF
    constexpr double timingCapacitor = 1.035e-6;  // 1.035 uF
    constexpr double couplingResistor = 68000.0;  // joins the two capacitors
    constexpr double minimumVoltage = -15.0;      // the capacitors cannot charge beyond the rail

    // The rectifying detector and the charging stage it drives.
    constexpr double rectifierSlope = -2.0134228187919465;   // -300 / 149
    constexpr double detectorGain = 4.7;
    constexpr double referenceGain = 1.0;
    constexpr double referenceLevel = 7.0;
    constexpr double chargeScale = 0.19706827309236946;
    constexpr double chargeSlope = 4.98;
    constexpr double chargeOffset = 0.7;

    // Saturator: harmonic amplitudes for a sine of 6.5 units (1 / scale).
    constexpr int shaperOrder = 5;
    constexpr double HARMONICS[shaperOrder + 1] = { 0.0, 6.187283275532346, 0.00042657951880159214,
                                                    -0.09885530946569386, 0.00024266100950824144,
                                                    -0.00016730156363986432 };
    constexpr double shaperScale = 0.15384615384615385;

    constexpr double dcBlockFrequency = 1.026144056040589;
    constexpr double lowpassFrequency = 31200.0;

    /** The Gain pot: +-7 units across its travel, scaled by 2000 * 33 / 4945200 into VCA control. */
    inline double gainOffset (double rotation) noexcept
    {
        return (14.0 * rotation - 7.0) * 2000.0 * 33.0 / 4945200.0;
    }

    /** The Ratio pot: 10 k audio turned the other way, 22 R in series, over 10 k + 22 R + 1 k. */
    inline double ratioDivider (double rotation) noexcept
    {
        return (10000.0 * taper (1.0 - rotation) + 22.0) / 11022.0;
    }

    /** The Output pot: 10 k audio loaded by 3.3 k, into a stage of gain 1 + 10 k / (11 k - R). */
    inline double outputGain (double rotation) noexcept
    {
        const double r = 10000.0 * taper (rotation);
        return (10000.0 / (10000.0 - r + 1000.0) + 1.0) * r / (3300.0 + r);
    }

    /** Release: a 1 M linear pot and 100 k, discharging the store capacitor. */
    inline double releaseResistance (double rotation) noexcept   { return rotation * 1000000.0 + 100000.0; }

    /** Attack: a 10 k audio pot and 100 R, charging the timing capacitor. */
    inline double attackResistance (double rotation) noexcept    { return 10000.0 * taper (rotation) + 100.0; }

    /** The per-step coefficient of an RC section sampled at `rate`. */
    inline double rcCoefficient (double resistance, double capacitance, double rate) noexcept
    {
        return 1.0 - std::exp (-1.0 / (resistance * capacitance * rate));
    }
} // namespace Circuit

} // namespace TWK::DSP
