// The LV2 control ports in the panel's units: each value stands for a knob position through the
// panel's own scale, both ways, and a value a host stores comes back as the position it was.

#include "GuiFixture.h"
#include "Lv2Ports.h"

#include <cmath>
#include <random>

namespace
{
using namespace TWK;

const Lv2::PortInfo& portNamed (const std::vector<Lv2::PortInfo>& ports, const std::string& symbol)
{
    for (const auto& p : ports)
        if (p.symbol == symbol)
            return p;

    throw std::runtime_error ("no port " + symbol);
}

std::vector<Lv2::PortInfo> productPorts()
{
    auto processor = Lv2::createLv2Processor();
    return Lv2::buildPortTable (*processor);
}
} // namespace

TEST (Lv2PortUnits, MarksAndMiddlesOfThePanelsScalesAreTheirPlacesOnTheKnob)
{
    // Values at the panel's marks sit at k / N of the travel; halfway between two marks, halfway
    // between their places. Ratio's top is "1:oo" and Output's bottom "-oo", the knob's ends.
    struct Case { const char* symbol; float value; double position; };
    const Case CASES[] = {
        { "gain", -36.0f, 0.0 },      { "gain", -5.0f, 4.0 / 12 },   { "gain", 0.0f, 0.5 },
        { "gain", 25.0f, 10.5 / 12 }, { "gain", 36.0f, 1.0 },
        { "ratio", 2.0f, 0.0 },       { "ratio", 4.25f, 2.5 / 8 },   { "ratio", 10.0f, 5.0 / 8 },  { "ratio", 100.0f, 1.0 },
        { "attack", 0.2f, 0.0 },      { "attack", 2.83863f, 0.5 },   { "attack", 20.0f, 1.0 },
        { "release", 0.1f, 0.0 },     { "release", 1.0f, 0.5 },      { "release", 1.4794f, 0.7 },  { "release", 2.0f, 1.0 },
        { "output", -24.0f, 0.0 },    { "output", -3.601f, 0.6 },    { "output", 18.0f, 1.0 },
        { "power", 0.0f, 0.0 },       { "ext_sc", 1.0f, 1.0 },
    };

    const auto ports = productPorts();

    for (const auto& c : CASES)
    {
        const auto& port = portNamed (ports, c.symbol);
        EXPECT_NEAR (port.scale.positionOf (c.value), c.position, 1.0e-7) << c.symbol << " " << c.value;
        EXPECT_NEAR (port.scale.valueAt ((float) c.position), c.value, 2.0e-6 * std::max (1.0f, std::abs (c.value)))
            << c.symbol << " at " << c.position;
    }
}

TEST (Lv2PortUnits, ValuesPastTheEndsGiveTheEnds)
{
    struct Case { const char* symbol; float value; float position; };
    const Case CASES[] = {
        { "gain", -100.0f, 0.0f }, { "gain", 40.0f, 1.0f }, { "ratio", 1.0f, 0.0f }, { "ratio", 1000.0f, 1.0f },
        { "attack", 0.0f, 0.0f },  { "release", 5.0f, 1.0f }, { "output", -90.0f, 0.0f }, { "link", 2.0f, 1.0f },
        { "limit", -1.0f, 0.0f },
    };

    const auto ports = productPorts();

    for (const auto& c : CASES)
        EXPECT_EQ (portNamed (ports, c.symbol).scale.positionOf (c.value), c.position) << c.symbol << " " << c.value;
}

TEST (Lv2PortUnits, AStoredValueComesBackAsThePositionItWasWithinOneFloatStep)
{
    // A host keeps the nearest float to the position's value: the position lies between what the
    // float steps either side of it stand for, and the knob's ends come back exactly.
    std::mt19937 random (7);
    std::uniform_real_distribution<float> travel (0.0f, 1.0f);
    std::vector<float> positions { 0.0f, 1.0f, 0.611f, 0.5f, 1.0e-7f, 1.0f - 6.0e-8f };

    for (int k = 0; k <= 4096; ++k)
        positions.push_back ((float) k / 4096.0f);

    for (int i = 0; i < 20000; ++i)
        positions.push_back (travel (random));

    for (const auto& port : productPorts())
    {
        if (port.kind != Lv2::PortKind::control || port.toggled)
            continue;

        EXPECT_EQ (port.scale.positionOf (port.scale.valueAt (0.0f)), 0.0f) << port.symbol;
        EXPECT_EQ (port.scale.positionOf (port.scale.valueAt (1.0f)), 1.0f) << port.symbol;

        for (const float position : positions)
        {
            const float stored = port.scale.valueAt (position);
            const float below = port.scale.positionOf (std::nextafter (stored, -1.0e9f));
            const float above = port.scale.positionOf (std::nextafter (stored, 1.0e9f));
            ASSERT_LE (below, position) << port.symbol << " at " << position;
            ASSERT_GE (above, position) << port.symbol << " at " << position;
        }
    }
}
