// A saved state as a host hands it back (a VST3 project, the Standalone's settings): the bytes go
// through setStateInformation of the real processor, and through the state reader beneath it.

#include "FuzzSupport.h"
#include "VX3QuillonProcessor.h"
#include "twk_base_processor/StateBlock.h"

#include <cmath>

namespace
{
struct Harness
{
    const juce::ScopedJuceInitialiser_GUI juce;
    TWK::VX3QuillonProcessor processor;
    juce::MemoryBlock defaults;

    Harness()   { processor.getStateInformation (defaults); }
};

Harness& harness()
{
    // Made once and kept: a processor per input would spend the run building processors.
    static auto* const h = new Harness();
    return *h;
}

std::unique_ptr<juce::XmlElement> read (const juce::MemoryBlock& block)
{
    return TWK::StateBlock::parseXml (block.getData(), (int) block.getSize(), TWK::BaseProcessor::stateMagic);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& h = harness();
    const auto sizeInBytes = (int) std::min (size, (size_t) std::numeric_limits<int>::max());

    // What the reader accepts is a root with flat children, and JUCE's writer, which made every
    // state there is, writes it back as a state the reader reads to the same tree.
    if (const auto xml = TWK::StateBlock::parseXml (data, sizeInBytes, TWK::BaseProcessor::stateMagic))
    {
        for (const auto* child : xml->getChildIterator())
            TWK_FUZZ_CHECK (child->getNumChildElements() == 0 && ! child->isTextElement());

        juce::MemoryBlock written;
        juce::AudioProcessor::copyXmlToBinary (*xml, written);
        const auto again = read (written);
        TWK_FUZZ_CHECK (again != nullptr && again->isEquivalentTo (xml.get(), false));
    }

    // Restored over the defaults, every parameter stays inside its range, and what the
    // processor saves then restores again.
    h.processor.setStateInformation (h.defaults.getData(), (int) h.defaults.getSize());
    h.processor.setStateInformation (data, sizeInBytes);

    for (auto* parameter : h.processor.getParameters())
    {
        const auto value = parameter->getValue();
        TWK_FUZZ_CHECK (std::isfinite (value) && value >= 0.0f && value <= 1.0f);
    }

    juce::MemoryBlock saved;
    h.processor.getStateInformation (saved);
    TWK_FUZZ_CHECK (read (saved) != nullptr);
    return 0;
}
