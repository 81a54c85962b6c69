#pragma once

#include <array>
#include <cmath>

namespace TWK::DSP
{

/** The controls' glide: every circuit quantity a control sets moves towards its target by a
    one-pole step per host sample, 50 ms to within 1/e, as the panel's RC-smoothed controls do.
*/
class ParameterSmoothing
{
public:
    /** Smoothed slots, the circuit quantities the controls set. */
    enum Slot { powerSlot = 0, limitSlot, gainOffsetSlot, ratioDividerSlot, outputGainSlot, linkSlot, extScSlot, numSlots };

    void prepare (double sampleRate) noexcept
    {
        coeff = 1.0 - std::exp (-1.0 / (0.05 * sampleRate));
    }

    /** Sets a slot's target; the glide towards it starts with the next step. */
    void setTarget (int slot, double value) noexcept
    {
        if (targets[(size_t) slot] != value)
        {
            targets[(size_t) slot] = value;
            settled = false;
        }
    }

    /** Jumps every slot to its target. */
    void settle() noexcept
    {
        smoothed = targets;
        settled = true;
    }

    /** One host sample's step. Once a step moves no slot, every slot sits at its final value
        and further steps are left out until a target moves. */
    void advance() noexcept
    {
        if (settled)
            return;

        bool moved = false;

        for (size_t s = 0; s < numSlots; ++s)
        {
            const double next = smoothed[s] + (targets[s] - smoothed[s]) * coeff;
            moved = moved || next != smoothed[s];
            smoothed[s] = next;
        }

        settled = ! moved;
    }

    double target (int slot) const noexcept     { return targets[(size_t) slot]; }
    double operator[] (int slot) const noexcept { return smoothed[(size_t) slot]; }
    bool isSettled() const noexcept             { return settled; }

    /** True once the slot has settled exactly on `value`. */
    bool isSettledAt (int slot, double value) const noexcept { return settled && targets[(size_t) slot] == value; }

private:
    double coeff = 1.0;
    std::array<double, numSlots> targets {}, smoothed {};
    bool settled = true;
};

} // namespace TWK::DSP
