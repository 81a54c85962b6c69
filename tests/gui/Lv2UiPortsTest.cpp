// The LV2 UI in front of a host that keeps its input control ports: every parameter the panel
// changes, directly or as a side effect (a program chosen from the preset box, the Gain/Output
// link), must reach the host through write_function, or the host's ports (and so the sound, the
// automation and the saved session) disagree with what the panel shows.

#include "GuiFixture.h"
#include "Lv2Ports.h"
#include "Lv2Ui.h"
#include "twk_gui/Meter.h"

#include <cmath>
#include <map>

namespace
{
using namespace TWK;
using namespace TWK::Test;

/** The host's side: its input control ports, as write_function leaves them. */
struct HostPorts
{
    std::map<uint32_t, float> values;
    std::map<uint32_t, int> writes;

    static void write (LV2UI_Controller controller, uint32_t port, uint32_t size, uint32_t protocol, const void* buffer)
    {
        auto& host = *static_cast<HostPorts*> (controller);
        ASSERT_EQ (size, sizeof (float));
        ASSERT_EQ (protocol, 0u) << "control ports take plain floats";
        host.values[port] = *static_cast<const float*> (buffer);
        ++host.writes[port];
    }
};

class Lv2UiPorts : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ui = std::make_unique<Lv2::Lv2Ui> (&HostPorts::write, &host, Lv2::Lv2Ui::HostFeatures {});
        editor = dynamic_cast<VX3QuillonEditor*> (ui->getEditor());
        ASSERT_NE (editor, nullptr);
        model = dynamic_cast<BaseProcessor*> (editor->getAudioProcessor());
        ASSERT_NE (model, nullptr);
        ports = Lv2::buildPortTable (*model);

        // The host starts from the ports' defaults, as a new instance does.
        for (const auto& port : ports)
            if (port.kind == Lv2::PortKind::control)
                host.values[port.index] = port.defaultValue;

        host.writes.clear();
    }

    void TearDown() override
    {
        ui.reset();
        BaseEditor::setInterfaceScale (1.0f);
    }

    /** Every control port the host holds, in the panel's units, stands for the knob position
        the panel shows, to one float step of the position. */
    void expectHostAgreesWithPanel (const std::string& after)
    {
        for (const auto& port : ports)
        {
            if (port.kind != Lv2::PortKind::control)
                continue;

            const float shown = model->getParameterForIndex (port.parameterIndex)->getValue();
            EXPECT_NEAR (port.scale.positionOf (host.values[port.index]), shown, 6.0e-8f) << "port " << port.symbol << " after " << after;
        }
    }

    const Lv2::PortInfo& port (const std::string& symbol) const
    {
        for (const auto& p : ports)
            if (p.symbol == symbol)
                return p;

        throw std::runtime_error ("no port " + symbol);
    }

    PrivateHome home;
    HostPorts host;
    std::unique_ptr<Lv2::Lv2Ui> ui;
    VX3QuillonEditor* editor = nullptr;
    BaseProcessor* model = nullptr;
    std::vector<Lv2::PortInfo> ports;
};
} // namespace

TEST_F (Lv2UiPorts, EveryProgramChosenOnThePanelReachesEveryPortItChanges)
{
    auto& box = editor->getPresetManager().getPresetBox();
    ASSERT_EQ (box.getNumItems(), 7);

    // Each program in turn, from the last back to the first, so every one starts from another.
    for (int id = box.getNumItems(); id >= 1; --id)
    {
        const auto name = box.getItemText (id - 1).toStdString();
        host.writes.clear();
        box.setSelectedId (id, juce::sendNotificationSync);

        ASSERT_EQ (model->getCurrentProgram(), id - 1) << name;
        expectHostAgreesWithPanel ("choosing " + name);
        EXPECT_FALSE (host.writes.empty()) << name << " changed no port";
    }

    // "Smashed" differs from "Default" in Gain at least: the check above saw real changes.
    box.setSelectedId (5, juce::sendNotificationSync);
    EXPECT_NE (host.values[port ("gain").index], port ("gain").defaultValue);
}

TEST_F (Lv2UiPorts, TheGainOutputLinkWritesBothPorts)
{
    const auto& gain = port ("gain");
    const auto& output = port ("output");

    // A right-button drag on Gain moves Output the other way: both ports must follow.
    dragVertically (findKnob (*editor, "Gain"), -60.0f, rightButton);

    EXPECT_GT (host.writes[gain.index], 0);
    EXPECT_GT (host.writes[output.index], 0) << "the link moved Output on the panel only";
    EXPECT_NE (host.values[output.index], output.defaultValue);
    expectHostAgreesWithPanel ("a linked Gain drag");

    // A left-button drag moves Gain alone.
    const float outputBefore = host.values[output.index];
    host.writes.clear();
    dragVertically (findKnob (*editor, "Gain"), 40.0f, leftButton);

    EXPECT_GT (host.writes[gain.index], 0);
    EXPECT_EQ (host.writes.count (output.index), 0u);
    EXPECT_EQ (host.values[output.index], outputBefore);
    expectHostAgreesWithPanel ("a plain Gain drag");
}

TEST_F (Lv2UiPorts, AValueFromTheHostMovesThePanelAndIsNotSentBack)
{
    // 1:10 is the panel's sixth mark, five eighths of Ratio's travel.
    const auto& ratio = port ("ratio");
    const float value = 10.0f;
    ui->portEvent (ratio.index, sizeof (float), 0, &value);

    EXPECT_FLOAT_EQ (model->getParameterForIndex (ratio.parameterIndex)->getValue(), 0.625f);
    EXPECT_EQ (host.writes.count (ratio.index), 0u) << "the host's own value came back to it";
}

TEST_F (Lv2UiPorts, WithoutInstanceAccessTheMeterPortMovesTheNeedle)
{
    // A host with no instance access (Audacity) sends the Gain Reduction port's values, which
    // the bundle asks it for; they alone drive the needle and the threshold meter.
    const auto* meterPort = Lv2::findPort (ports, Lv2::PortKind::meterOutput);
    ASSERT_NE (meterPort, nullptr);

    auto meterTitled = [this] (const juce::String& title) -> Meter*
    {
        for (auto* child : editor->getChildren())
            if (auto* meter = dynamic_cast<Meter*> (child); meter != nullptr && meter->getTitle() == title)
                return meter;

        return nullptr;
    };

    auto* needle = meterTitled ("Gain Reduction");
    auto* threshold = meterTitled ("Threshold");
    ASSERT_TRUE (needle != nullptr && threshold != nullptr);

    editor->updateMeters();
    EXPECT_EQ (needle->getValue(), 1.0) << "at rest before the host says anything";
    EXPECT_EQ (threshold->getValue(), 1.0);

    // The port reads the reduction in dB. The needle's 9 dB mark, a third of its travel, is the
    // timing-network voltage -1.6406, whose gain exp (-1.6406 x 39.1197 x 0.0160155) is 8.928 dB down.
    const double markDb = 1.6406 * 39.119692371628375 * 0.016015530211113807 * 20.0 / std::log (10.0);
    const float reduction = (float) markDb;
    ui->portEvent (meterPort->index, sizeof (float), 0, &reduction);
    editor->updateMeters();
    EXPECT_NEAR (needle->getValue(), 1.0 / 3.0, 1.0e-6) << "one float step of the port's value";
    EXPECT_NEAR (threshold->getValue(), std::pow (10.0, -markDb / 20.0), 1.0e-6) << "the threshold meter falls with the reduction";

    const float rest = 0.0f;
    ui->portEvent (meterPort->index, sizeof (float), 0, &rest);
    editor->updateMeters();
    EXPECT_EQ (needle->getValue(), 1.0);
}
