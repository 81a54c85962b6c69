/*
 * Joins the processor's last preparation, the product constants and the operating system name with
 * the CPU and host details the caller passes in, giving one block of text.
 */
#include "PluginInfoReport.h"
#include "ProductInfo.h"
#include "twk_base_processor/BaseProcessor.h"

namespace TWK
{

juce::String createPluginInfoReport (const BaseProcessor& processor, const CpuIdentity& cpu,
                                     const juce::String& hostName)
{
    // Truncated toward zero: 88200.5 Hz reads 88200.
    const auto sampleRate = (juce::int64) processor.getLastSampleRate();

    // The leading juce::String makes each + join text; two plain literals could not be added. Two
    // inputs and two outputs read "Channel Config: 2-2".
    return juce::String ("Plugin: ") + ProductInfo::name
         + "\nVersion: " + ProductInfo::version
         + " BUILD " + juce::String (ProductInfo::buildNumber)
         + "\nFormat: " + juce::AudioProcessor::getWrapperTypeDescription (processor.wrapperType)
         + "\n\nOS: " + juce::SystemStats::getOperatingSystemName()
         + " (" + cpu.brand
         + " " + cpu.vendor + ")"
         + "\n\nHost: " + hostName
         + "\n\nChannel Config: " + juce::String (processor.getLastNumInputChannels())
         + "-" + juce::String (processor.getLastNumOutputChannels())
         + "\nBlocksize: " + juce::String (processor.getLastBlockSize()) + " Samples"
         + "\nSamplerate: " + juce::String (sampleRate) + " Hz";
}

} // namespace TWK
