#include "BaseEditor.h"
#include "FilmStrip.h"
#include "ProductInfo.h"
#include "X11SizeHints.h"

namespace TWK
{

namespace
{
    const char* const makerWebSite = "https://tarnwickaudio.com";

    /** Every open editor of the plug-in in this process, and the interface scale they share.
        Only the message thread touches them.
    */
    juce::Array<BaseEditor*>& openEditors()
    {
        static juce::Array<BaseEditor*> editors;
        return editors;
    }

    float sharedInterfaceScale = 1.0f;
} // namespace

BaseEditor::BaseEditor (BaseProcessor& owner)
    : juce::AudioProcessorEditor (owner),
      processor (owner),
      menu (*this),
      presetManager (owner),
      about (ProductInfo::version, ProductInfo::buildNumber)
{
    setOpaque (true);

    meterSource = [&owner] (int meterIndex)
    {
        auto* dsp = owner.getDsp();
        return dsp != nullptr ? dsp->getMeterValue (meterIndex) : 0.0;
    };

    const auto backgroundImage = loadImageResource (ResourceSet::product, "Background_png");
    editorWidth = backgroundImage.getWidth() / 2;
    editorHeight = backgroundImage.getHeight() / 2 + barHeight;
    setSize (editorWidth, editorHeight);

    addAndMakeVisible (background);
    background.addMouseListener (this, false);
    background.setImage (backgroundImage);
    background.setInterceptsMouseClicks (true, false);

    addAndMakeVisible (logoButton);
    logoButton.setImage (loadImageResource (ResourceSet::common, "banner_png"), 2);
    logoButton.setTitle ("Tarnwick Audio web site");
    logoButton.onClick = [] { juce::URL (makerWebSite).launchInDefaultBrowser(); };

    addAndMakeVisible (settingsButton);
    settingsButton.setImage (loadImageResource (ResourceSet::common, "settings_png"), 2);
    settingsButton.setTitle ("Settings");
    settingsButton.onClick = [this] { menu.show(); };

    aboutButton.setBounds (115, 105, 75, 75);
    addAndMakeVisible (aboutButton);
    aboutButton.setTitle ("About");
    aboutButton.onClick = [this] { showAboutPanel(); };

    addAndMakeVisible (about);
    about.toBack();

    openEditors().add (this);
}

BaseEditor::~BaseEditor()
{
    openEditors().removeFirstMatchingValue (this);
    stopTimer();
    background.removeMouseListener (this);

    meters.clear();
    clipLamps.clear();

    // Every attachment lets go of its control before the control goes.
    toggleAttachments.clear();
    toggles.clear();
    knobAttachments.clear();
    knobs.clear();
}

//==============================================================================
void BaseEditor::mouseUp (const juce::MouseEvent& event)
{
    if (event.mods.isRightButtonDown())
        menu.show();
}

void BaseEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);
}

void BaseEditor::resized()
{
    // The panel has one size; a host asking for another gets this one back. Its position is the
    // window's to choose (the Standalone keeps it below its banner), so only the size is reset.
    if (getWidth() != editorWidth || getHeight() != editorHeight)
    {
        setSize (editorWidth, editorHeight);
        return;
    }

    const int w = editorWidth, h = editorHeight, b = barHeight;
    background.setBounds (0, 0, w, h - b);
    logoButton.setBounds (2, h - b + 2, 171, 27);
    presetManager.setBounds (w - 500, h - 28, 120, 20);
    settingsButton.setBounds (w - 46, h - 28, 23, 27);
    about.setBounds (0, 0, w, h - b);
}

int BaseEditor::getControlParameterIndex (juce::Component& component)
{
    const auto id = component.getComponentID();

    if (id.isEmpty())
        return -1;

    if (auto* parameter = processor.getValueTreeState().getParameter (id))
        return parameter->getParameterIndex();

    return -1;
}

//==============================================================================
void BaseEditor::describeForAccessibility (juce::Component& control, const juce::String& parameterID)
{
    if (auto* parameter = processor.getValueTreeState().getParameter (parameterID))
    {
        control.setTitle (parameter->getName (64));
        control.setDescription (parameter->getName (64));
    }
}

void BaseEditor::addKnob (Knob* knob, int parameterIndex)
{
    knobs.add (knob);
    addAndMakeVisible (knob);

    const auto& id = processor.getParameterID (parameterIndex);
    knob->setComponentID (id);
    describeForAccessibility (*knob, id);

    if (processor.getValueTreeState().getParameter (id) != nullptr)
        knobAttachments.add (new juce::AudioProcessorValueTreeState::SliderAttachment (processor.getValueTreeState(), id, *knob));
}

void BaseEditor::addToggle (Toggle* toggle, int parameterIndex)
{
    toggles.add (toggle);
    addAndMakeVisible (toggle);

    const auto& id = processor.getParameterID (parameterIndex);
    toggle->setComponentID (id);
    describeForAccessibility (*toggle, id);

    if (auto* parameter = processor.getValueTreeState().getParameter (id))
    {
        toggle->valueText = [parameter] { return parameter->getCurrentValueAsText(); };
        toggleAttachments.add (new juce::AudioProcessorValueTreeState::ButtonAttachment (processor.getValueTreeState(), id, *toggle));
    }
}

void BaseEditor::addMeter (Meter* meter, int meterIndex)
{
    meters[meterIndex].reset (meter);   // a meter added again for the same index replaces the last
    addAndMakeVisible (meter);

    // Shows the engine's reading at once rather than a pegged needle until the first pass.
    meter->setValue (meterSource (meterIndex));

    if (! isTimerRunning())
        startTimer (meterIntervalMs);
}

void BaseEditor::addClipLamp (ClipLamp* lamp, int meterIndex)
{
    clipLamps[meterIndex].reset (lamp);
    addAndMakeVisible (lamp);
}

Meter* BaseEditor::getMeter (int meterIndex) const
{
    const auto found = meters.find (meterIndex);
    return found != meters.end() ? found->second.get() : nullptr;
}

ClipLamp* BaseEditor::getClipLamp (int meterIndex) const
{
    const auto found = clipLamps.find (meterIndex);
    return found != clipLamps.end() ? found->second.get() : nullptr;
}

void BaseEditor::orderKeyboardFocusLeftToRight()
{
    juce::Array<juce::Component*> controls;

    for (auto* knob : knobs)
        controls.add (knob);

    for (auto* toggle : toggles)
        controls.add (toggle);

    std::stable_sort (controls.begin(), controls.end(),
                      [] (const juce::Component* a, const juce::Component* b) { return a->getX() < b->getX(); });

    for (int i = 0; i < controls.size(); ++i)
        controls.getUnchecked (i)->setExplicitFocusOrder (i + 1);
}

void BaseEditor::showAboutPanel()
{
    about.toFront (true);
}

//==============================================================================
void BaseEditor::timerCallback()
{
    updateMeters();
}

void BaseEditor::updateMeters()
{
    for (auto& [index, meter] : meters)
        meter->setValue (meterSource (index));

    for (auto& [index, lamp] : clipLamps)
        lamp->setLit (meterSource (index) >= 1.0);
}

void BaseEditor::setMeterSource (MeterSource newSource)
{
    meterSource = std::move (newSource);
    updateMeters();
}

//==============================================================================
void BaseEditor::setInterfaceScale (float scale)
{
    sharedInterfaceScale = scale;

    for (auto* editor : openEditors())
        editor->applyScale();
}

float BaseEditor::getInterfaceScale() noexcept
{
    return sharedInterfaceScale;
}

void BaseEditor::setScaleFactor (float newScale)
{
    hostScale = newScale;
    applyScale();
}

void BaseEditor::applyScale()
{
    // The panel keeps its size in its own coordinates and is scaled as a whole, so the
    // double-resolution pictures are drawn at full detail. Every plug-in client sizes its
    // window from the editor's scaled bounds.
    const auto before = getTransform();
    juce::AudioProcessorEditor::setScaleFactor (hostScale * sharedInterfaceScale);

    // The LV2 client asks its host for a new window only when the editor's size changes, not
    // its scale: a one-pixel step and back makes it ask, with the scaled size last.
    if (getTransform() != before)
    {
        setSize (editorWidth + 1, editorHeight);
        setSize (editorWidth, editorHeight);
        repaintWindow();
        keepStandaloneWindowOnScreen();
    }

    publishWindowSizeToLv2Host();
}

void BaseEditor::keepStandaloneWindowOnScreen()
{
    // The Standalone's window is ours to place: grown past the edge of the screen by a larger
    // GUI size, it moves back into the work area, as desktop programs do. A plug-in's window
    // belongs to its host, which places it.
    if (processor.wrapperType != juce::AudioProcessor::wrapperType_Standalone)
        return;

    auto* window = getTopLevelComponent();

    if (window == this || ! window->isOnDesktop())
        return;

    // The window manager's frame, once it has told us (it may not have, just after opening).
    juce::BorderSize<int> frame;

    if (auto* peer = window->getPeer())
        if (const auto known = peer->getFrameSizeIfPresent())
            frame = *known;

    const auto outer = frame.addedTo (window->getBounds());
    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (outer);

    if (display == nullptr)
        return;

    // Larger than the work area, it keeps its title bar and top-left corner in view.
    const auto area = display->userArea;
    const int x = juce::jmax (area.getX(), juce::jmin (outer.getX(), area.getRight() - outer.getWidth()));
    const int y = juce::jmax (area.getY(), juce::jmin (outer.getY(), area.getBottom() - outer.getHeight()));

    if (x != outer.getX() || y != outer.getY())
        window->setTopLeftPosition (x + frame.getLeft(), y + frame.getTop());
}

void BaseEditor::parentSizeChanged()
{
    // JUCE rewrites the window's size hints, without the fixed size, whenever it resizes it.
    publishWindowSizeToLv2Host();
}

void BaseEditor::publishWindowSizeToLv2Host()
{
    // LV2 hosts keep the largest size a window has announced unless its hints say otherwise.
    if (processor.wrapperType == juce::AudioProcessor::wrapperType_LV2)
        publishFixedWindowSize (*this);
}

void BaseEditor::repaintWindow()
{
    // On X11 the expose events for what a closed pop-up or a grown window uncovers can wait in
    // the client's queue until the next pointer event; a repaint of our own is drawn by the
    // window's timer instead. The second one comes after the modal clean-up has removed the
    // pop-up or dialog that was still on screen.
    auto* window = getTopLevelComponent();
    window->repaint();

    juce::MessageManager::callAsync ([safeWindow = juce::Component::SafePointer<juce::Component> (window)]
                                     {
                                         if (safeWindow != nullptr)
                                             safeWindow->repaint();
                                     });
}

} // namespace TWK
