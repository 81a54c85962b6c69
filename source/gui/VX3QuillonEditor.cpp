#include "VX3QuillonEditor.h"
#include "twk_gui/ImageMeter.h"
#include "VX3QuillonProcessor.h"
#include "../dsp/VX3QuillonDsp.h"

namespace TWK
{

namespace
{
    using Index = VX3QuillonDsp::ParameterIndex;

    struct SwitchSpec
    {
        const char* image;
        int parameter;
        juce::Rectangle<int> bounds;
        bool inverted;
        int columns;   // the Link and Ext SC pictures hold two columns; the left one is drawn
    };

    struct KnobSpec
    {
        const char* image;
        int parameter;
        juce::Rectangle<int> bounds;
        bool linksGainAndOutput;   // a right-button drag moves the other of Gain and Output the opposite way
    };

    struct MeterSpec
    {
        const char* image;
        int frames;
        int meterIndex;
        juce::Rectangle<int> bounds;
        const char* title;
    };

    // Creation order is z-order, later in front. Pictures are stored at twice these sizes.
    const SwitchSpec SWITCHES[] = {
        { "PowerSwitch_png", Index::powerIndex, { 30, 33, 88, 51 },  false, 1 },
        { "ButtonLimit_png", Index::limitIndex, { 157, 30, 40, 40 }, true,  1 },
        { "ButtonLink_png",  Index::linkIndex,  { 194, 30, 40, 40 }, true,  2 },
        { "ButtonSC_png",    Index::extScIndex, { 728, 30, 40, 40 }, true,  2 },
    };

    constexpr int knobFrames = 101;

    const KnobSpec KNOBS[] = {
        { "KnobGain_png",    Index::gainIndex,    { 242, 33, 74, 74 }, true },
        { "KnobRatio_png",   Index::ratioIndex,   { 345, 33, 74, 74 }, false },
        { "KnobAttack_png",  Index::attackIndex,  { 447, 33, 74, 74 }, false },
        { "KnobRelease_png", Index::releaseIndex, { 549, 33, 74, 74 }, false },
        { "KnobOutput_png",  Index::outputIndex,  { 649, 33, 74, 74 }, true },
    };

    // Both meters rest at 1 and fall with gain reduction; their pictures run the other way.
    const MeterSpec METERS[] = {
        { "GRMeter_png",     9,  VX3QuillonDsp::needleMeter,    { 770, 52, 110, 29 }, "Gain Reduction" },
        { "ThreshMeter_png", 11, VX3QuillonDsp::thresholdMeter, { 880, 52, 27, 30 },  "Threshold" },
    };

    const juce::Rectangle<int> aboutTrigger { 925, 10, 100, 100 };   // the logo plate at the right
    constexpr int versionLabelInsetFromRight = 140;
    constexpr int versionLabelTop = 15;
} // namespace

VX3QuillonEditor::VX3QuillonEditor (VX3QuillonProcessor& owner)
    : BaseEditor (owner)
{
    for (const auto& spec : SWITCHES)
    {
        auto* toggle = new Toggle (spec.image, spec.bounds);
        toggle->setInverted (spec.inverted);
        toggle->setColumns (spec.columns, 0);
        addToggle (toggle, spec.parameter);
    }

    auto* link = owner.getParameterLink();

    for (const auto& spec : KNOBS)
    {
        auto* knob = new Knob (spec.image, knobFrames, spec.bounds);

        if (spec.linksGainAndOutput && link != nullptr)
        {
            knob->onRightMouseDown = [link] { link->setActive (true); };
            knob->onRightMouseUp = [link] { link->setActive (false); };
        }

        addKnob (knob, spec.parameter);
    }

    for (const auto& spec : METERS)
    {
        auto* meter = new ImageMeter (spec.image, spec.frames, spec.bounds);
        meter->setInverted (true);
        meter->setTitle (spec.title);
        addMeter (meter, spec.meterIndex);
    }

    // Screen readers hear the gain-reduction needle as the host's "Gain Reduction" reading,
    // which runs the other way; the threshold meter as a share of its travel.
    if (auto* hostMeter = owner.getValueTreeState().getParameter ("Gain Reduction"))
        getMeter (0)->textFromValue = [hostMeter] (double v) { return hostMeter->getText ((float) (1.0 - v), 0); };

    getMeter (1)->textFromValue = [] (double v) { return juce::String (juce::roundToInt (v * 100.0)) + " %"; };

    aboutButton.setBounds (aboutTrigger);
    about.placeVersionLabel (versionLabelInsetFromRight, versionLabelTop);

    orderKeyboardFocusLeftToRight();
    menu.loadSettings();
}

VX3QuillonEditor::~VX3QuillonEditor() = default;

} // namespace TWK
