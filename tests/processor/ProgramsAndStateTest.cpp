/*
 * Checks how VX3QuillonProcessor treats factory programs, saved state and on/off switches as a
 * host drives it. The helpers read normalised parameter values, push one silent block through a
 * processor, and wrap text in the binary frame of a saved state. Call order matters throughout: a
 * new processor, its first preparation and a restore each leave one re-selection of the current
 * program to be swallowed, while a processed block or a program change uses that up. Values set by
 * a program or a restore are told to listeners again with the next block, so several tests clear
 * the listener and then process. The damaged-state tests compare all values before and after, and
 * the last test mutates a valid block at random.
 */
#include "ProcessorFixture.h"
#include "../common/MessagePump.h"
#include "twk_base_processor/StateBlock.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>
#include <string>

using namespace TWK::Test;

namespace
{
// The order is the processor's control index order: the tests rely on Power being index 0 and Ext
// SC index 8. "Gain Reduction", the tenth parameter in a saved state, is left out because the
// tests set only these nine.
const char* const PARAMETERS[] = { "Power", "Limit", "Link", "Gain", "Ratio", "Attack", "Release", "Output", "Ext SC" };

// Takes in every parameter, Gain Reduction included, in the processor's own order, so comparing
// two results with EXPECT_EQ is an exact float comparison of the whole set.
std::vector<float> valuesOf (TWK::VX3QuillonProcessor& p)
{
    std::vector<float> values;

    for (auto* parameter : p.getParameters())
        values.push_back (parameter->getValue());

    return values;
}

// The result is the normalised value from 0 to 1, not the displayed one. The id must be a known
// parameter, because the lookup returns null for any other and the result is used unchecked.
float valueOf (TWK::VX3QuillonProcessor& p, const char* id)
{
    return p.getValueTreeState().getParameter (id)->getValue();
}

// Besides audio, a block drives two things the tests depend on: the first one ends the start-up
// swallowing of a program change, and the next one after a program change or restore tells the
// values to listeners again.
void processOneBlock (juce::AudioProcessor& p)
{
    juce::AudioBuffer<float> buffer (4, 16);
    // A new AudioBuffer holds uninitialised samples, so it is cleared to give the processor the
    // same silence on each run.
    buffer.clear();
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
}

/** What a host's listener heard last of each parameter, by the parameter's index. */
struct LastHeard final : public juce::AudioProcessorListener
{
    // A later value overwrites an earlier one for the same index, so the map shows whether a
    // parameter was heard and its last value, but not how many times it was told.
    std::map<int, float> values;
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override   { values[index] = value; }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
};

/** A state block as the processor writes it, around any bytes of text, valid UTF-8 or not. */
juce::MemoryBlock blockAroundBytes (const char* text, size_t numBytes)
{
    // The frame is four bytes of magic, four of length, the text, then one zero byte that the
    // length leaves out. That makes 9 bytes more than the text: 78 bytes of text give a block of
    // 87.
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    out.writeInt ((int) TWK::BaseProcessor::stateMagic);
    out.writeInt ((int) numBytes);
    out.write (text, numBytes);
    out.writeByte (0);
    // The stream can leave spare room at the end of the block while it writes. Flushing trims the
    // block to what was written, and it has to happen before the return, since the stream's
    // destructor runs only after the result is made.
    out.flush();
    return block;
}

/** A state block as the processor writes it, around any XML text. */
juce::MemoryBlock blockAround (const juce::String& xml)
{
    // The byte count excludes the string's terminator; blockAroundBytes adds the closing zero
    // itself.
    return blockAroundBytes (xml.toRawUTF8(), xml.getNumBytesAsUTF8());
}
} // namespace

TEST (Programs, SevenFactoryPresetsWithClampedNames)
{
    TWK::VX3QuillonProcessor p;
    const char* NAMES[] = { "Default", "GainRider", "Tight", "Punchy", "Smashed", "Presence", "Subtle" };

    ASSERT_EQ (p.getNumPrograms(), 7);
    EXPECT_EQ (p.getCurrentProgram(), 0);

    for (int i = 0; i < 7; ++i)
        EXPECT_EQ (p.getProgramName (i), NAMES[i]);

    // Seven programs have indices 0 to 6, so 7 is the first one past the end. High indices give
    // the last name and negative ones the first.
    EXPECT_EQ (p.getProgramName (7), "Subtle");
    EXPECT_EQ (p.getProgramName (100), "Subtle");
    EXPECT_EQ (p.getProgramName (-3), "Default");

    p.changeProgramName (2, "Mine");
    EXPECT_EQ (p.getProgramName (2), "Tight") << "program names cannot be changed";
}

// Swallowing concerns only a re-selection of the program already current. Choosing program 0 on a
// new processor is ignored once, while choosing program 3 there applies at once and also uses up
// the swallowing.
TEST (Programs, FirstReselectionBeforeAnyBlockIsSwallowedButAPresetChoiceApplies)
{
    TWK::VX3QuillonProcessor p;
    p.getValueTreeState().getParameter ("Gain")->setValueNotifyingHost (0.9f);   // as if a project had been restored

    p.setCurrentProgram (0);
    EXPECT_FLOAT_EQ (valueOf (p, "Gain"), 0.9f) << "a start-up re-selection does not undo the restored state";
    EXPECT_FALSE (p.isIgnoringNextProgramChange());

    // The same call now applies the Default preset, which takes Gain from 0.9 back to 0.5.
    p.setCurrentProgram (0);
    EXPECT_FLOAT_EQ (valueOf (p, "Gain"), 0.5f) << "only the first one is swallowed";

    // A host loading a preset before the first block, as LV2 hosts do, gets it.
    TWK::VX3QuillonProcessor fresh;
    fresh.setCurrentProgram (3);
    EXPECT_EQ (fresh.getCurrentProgram(), 3);
    EXPECT_FALSE (fresh.isIgnoringNextProgramChange());
    // This processor has already used up its swallowing, so the loop below can compare both routes
    // to program 3 against one table.
    p.setCurrentProgram (3);

    struct Expected { const char* id; float value; };
    const Expected PUNCHY[] = { { "Gain", 1.0f }, { "Ratio", 0.58f }, { "Attack", 0.265f }, { "Release", 0.09667f },
                                { "Output", 0.201f }, { "Power", 1.0f }, { "Limit", 1.0f }, { "Link", 1.0f }, { "Ext SC", 0.0f } };

    for (const auto& e : PUNCHY)
    {
        // EXPECT_EQ on purpose: a preset value must come back bit for bit, where EXPECT_FLOAT_EQ
        // would let a small conversion error through.
        EXPECT_EQ (valueOf (p, e.id), e.value) << e.id << ": exactly the stored float";
        EXPECT_EQ (valueOf (fresh, e.id), e.value) << e.id;
    }

    // The first preparation arms the swallowing again; the first block disarms it.
    TWK::VX3QuillonProcessor q;
    // Uses up the swallowing a new processor starts with, so that the flag seen after
    // prepareToPlay can only come from the preparation.
    q.setCurrentProgram (0);
    q.prepareToPlay (48000, 64);
    EXPECT_TRUE (q.isIgnoringNextProgramChange());
    processOneBlock (q);
    q.setCurrentProgram (9);
    EXPECT_EQ (q.getCurrentProgram(), 6) << "indices past the end select the last preset";
    EXPECT_FLOAT_EQ (valueOf (q, "Ratio"), 0.175001f);
    q.setCurrentProgram (-2);
    EXPECT_EQ (q.getCurrentProgram(), 0);
}

TEST (Programs, AChosenProgramIsToldAgainWithTheNextBlock)
{
    // JUCE's VST3 client hears nothing a program change sets from inside the host's call that
    // chose it; the values heard again from the audio thread reach the host with that block.
    TWK::VX3QuillonProcessor p;
    p.prepareToPlay (48000.0, 16);
    // Gets the first block over with before the listener is attached, so that nothing left from
    // start-up is counted below.
    processOneBlock (p);
    LastHeard heard;
    p.addListener (&heard);

    p.setCurrentProgram (4);
    // Drops whatever the listener heard during the program change itself. What is in the map
    // afterwards came from the block alone.
    heard.values.clear();
    processOneBlock (p);

    const auto& smashed = p.getPreset (4);
    // Each control has to be told, and nothing besides them: one more or one fewer parameter
    // changes the size of the map.
    ASSERT_EQ ((int) heard.values.size(), smashed.numValues);

    // A preset is indexed by control, the listener by the host's parameter index, so each control
    // is translated before the lookup.
    for (int i = 0; i < smashed.numValues; ++i)
        EXPECT_EQ (heard.values[p.getParameterForIndex (i)->getParameterIndex()], smashed.values[(size_t) i]) << i;

    heard.values.clear();
    processOneBlock (p);
    EXPECT_TRUE (heard.values.empty()) << "told once";
    p.removeListener (&heard);
}

TEST (Programs, AReopenedProjectsValuesAreTheLastTheHostHears)
{
    // Reopening a project, Ardour selects the saved program and then restores the state. JUCE's
    // VST3 client keeps the last value it heard of each parameter (from any thread but the
    // message thread) and hands it to the host with the next block; it hears nothing inside the
    // restore. The listener here keeps the last value the same way.

    TWK::VX3QuillonProcessor edited;
    processOneBlock (edited);
    edited.setCurrentProgram (2);

    // Moves each control 0.3 away from its program value without leaving the range: Gain goes from
    // 0.79 to about 0.49, Output from 0.251 to about 0.551. The saved values therefore differ from
    // program 2, and a listener left with the program's values would fail the test.
    for (auto* parameter : edited.getParameters())
        if (! parameter->getName (32).startsWith ("Gain Reduction"))
            parameter->setValueNotifyingHost (parameter->getValue() > 0.5f ? parameter->getValue() - 0.3f : parameter->getValue() + 0.3f);

    juce::MemoryBlock saved;
    edited.getStateInformation (saved);

    TWK::VX3QuillonProcessor reopened;
    LastHeard heard;
    reopened.addListener (&heard);
    reopened.prepareToPlay (48000.0, 16);
    // Makes the listener hear the program's own values first. They are the stale ones that the
    // block after the restore must replace.
    reopened.setCurrentProgram (2);
    reopened.removeListener (&heard);   // JUCE's client hears nothing inside a restore
    reopened.setStateInformation (saved.getData(), (int) saved.getSize());
    reopened.addListener (&heard);
    processOneBlock (reopened);

    for (int i = 0; i < reopened.getNumControlParameters(); ++i)
    {
        const auto* parameter = reopened.getParameterForIndex (i);
        // The count in a map is 0 or 1, so this asks whether the control was heard at all. Without
        // it, the lookup below would quietly insert a zero for a missing one.
        ASSERT_EQ (heard.values.count (parameter->getParameterIndex()), 1u) << i;
        EXPECT_EQ (heard.values[parameter->getParameterIndex()], edited.getParameterForIndex (i)->getValue())
            << parameter->getName (32) << ": the host last heard another value than the project's";
    }

    heard.values.clear();
    processOneBlock (reopened);

    for (int i = 0; i < reopened.getNumControlParameters(); ++i)
        EXPECT_EQ (heard.values.count (reopened.getParameterForIndex (i)->getParameterIndex()), 0u) << "told once: " << i;

    reopened.removeListener (&heard);
}

// Carries program 2 through a saved block into a processor that never selected it. That one starts
// with Gain at 0.5 and Output at 0.611, so 0.79 and 0.251 can only have come from the block.
TEST (Programs, LinkStaysOutOfProgramChangesAndRestores)
{
    TWK::VX3QuillonProcessor p;
    processOneBlock (p);
    p.setCurrentProgram (2);
    EXPECT_FLOAT_EQ (valueOf (p, "Gain"), 0.79f);
    EXPECT_FLOAT_EQ (valueOf (p, "Output"), 0.251f);

    juce::MemoryBlock saved;
    p.getStateInformation (saved);

    TWK::VX3QuillonProcessor q;
    q.setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_FLOAT_EQ (valueOf (q, "Gain"), 0.79f);
    EXPECT_FLOAT_EQ (valueOf (q, "Output"), 0.251f);
}

TEST (SavedState, BlockIsMagicLengthAndOneLineOfXml)
{
    TWK::VX3QuillonProcessor p;
    juce::MemoryBlock block;
    p.getStateInformation (block);

    const auto* bytes = static_cast<const juce::uint8*> (block.getData());
    // Has to stop the test on failure, because the lines below subtract 9 from the size and index
    // from its end.
    ASSERT_GT (block.getSize(), 9u);
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes), 0x21324356u);
    EXPECT_EQ (bytes[0], 'V');
    EXPECT_EQ (bytes[3], '!');
    // The length counts the text alone: the block less the 8 bytes of header and the final zero.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), (juce::uint32) block.getSize() - 9);
    EXPECT_EQ (bytes[block.getSize() - 1], 0);

    const auto xml = juce::String::fromUTF8 ((const char*) bytes + 8, (int) block.getSize() - 9);
    EXPECT_TRUE (xml.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <OK program=\"0\">"));
    EXPECT_FALSE (xml.containsAnyOf ("\r\n\t"));

    const auto element = juce::parseXML (xml);
    ASSERT_NE (element, nullptr);
    EXPECT_EQ (element->getTagName(), "OK");

    // A processor that has restored nothing writes its children sorted by id. After a restore the
    // order can differ, as OneChildRestoresItAndDefaultsTheRest shows.
    const char* ORDER[] = { "Attack", "Ext SC", "Gain", "Gain Reduction", "Limit", "Link", "Output", "Power", "Ratio", "Release" };
    ASSERT_EQ (element->getNumChildElements(), 10);

    for (int i = 0; i < 10; ++i)
    {
        auto* child = element->getChildElement (i);
        EXPECT_EQ (child->getTagName(), "PARAM");
        EXPECT_EQ (child->getStringAttribute ("id"), ORDER[i]);
        EXPECT_TRUE (child->hasAttribute ("value"));
    }
}

TEST (SavedState, RoundTripRestoresEveryValueAndTheProgram)
{
    // A program chosen, then every control moved off it, the switches left between Off and On
    // as a host's automation can leave them.
    TWK::VX3QuillonProcessor source;
    processOneBlock (source);
    source.setCurrentProgram (2);
    auto& state = source.getValueTreeState();
    // Paired by position with PARAMETERS: Power 0.29, Limit 0.71, Link 0.0, Gain 0.83 and so on to
    // Ext SC 0.64.
    const float SETTINGS[] = { 0.29f, 0.71f, 0.0f, 0.83f, 0.27f, 0.12f, 0.91f, 0.44f, 0.64f };

    for (int i = 0; i < 9; ++i)
        state.getParameter (PARAMETERS[i])->setValueNotifyingHost (SETTINGS[i]);

    EXPECT_EQ (source.getParameterForIndex (0)->getCurrentValueAsText(), "Off") << "0.29 is Off";
    EXPECT_EQ (source.getParameterForIndex (8)->getCurrentValueAsText(), "On") << "0.64 is On";

    juce::MemoryBlock block;
    source.getStateInformation (block);

    TWK::VX3QuillonProcessor target;
    processOneBlock (target);
    // Starts the target on another program, so both its values and its program number have to be
    // replaced by the restore.
    target.setCurrentProgram (4);
    target.setStateInformation (block.getData(), (int) block.getSize());

    EXPECT_EQ (valuesOf (target), valuesOf (source));
    EXPECT_EQ (target.getCurrentProgram(), 2) << "the program comes back with the state";

    // Hosts set the program parameter again after restoring a project: the edits stay.
    target.setCurrentProgram (2);
    // The restore itself armed the swallowing, since the target had already processed a block.
    // Without that, Gain would fall back from 0.83 to program 2's 0.79.
    EXPECT_EQ (valuesOf (target), valuesOf (source));

    // Chosen again after that, the program is the user's choice and applies.
    target.setCurrentProgram (2);
    EXPECT_FLOAT_EQ (valueOf (target, "Gain"), 0.79f);
    EXPECT_EQ (valueOf (target, "Ext SC"), 0.0f);
}

TEST (SavedState, AProgramTheStateCannotMeanLeavesTheProgramAlone)
{
    // Earlier releases wrote no program; a damaged one names none of ours. The values load.
    const char* const PROGRAMS[] = { nullptr, "", "7", "99", "-1", "2x", "0x2", " 3", "123456789012" };

    for (const char* program : PROGRAMS)
    {
        juce::String xml ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <OK");

        if (program != nullptr)
            xml << " program=\"" << program << "\"";

        xml << "><PARAM id=\"Gain\" value=\"0.8\"/></OK>";

        TWK::VX3QuillonProcessor p;
        processOneBlock (p);
        p.setCurrentProgram (5);
        const auto block = blockAround (xml);
        p.setStateInformation (block.getData(), (int) block.getSize());

        const auto shown = program != nullptr ? juce::String (program) : juce::String ("none");
        EXPECT_FLOAT_EQ (valueOf (p, "Gain"), 0.8f) << shown;
        EXPECT_EQ (p.getCurrentProgram(), 5) << shown;

        juce::MemoryBlock saved;
        p.getStateInformation (saved);
        const auto text = juce::String::fromUTF8 (static_cast<const char*> (saved.getData()) + 8, (int) saved.getSize() - 9);
        // The match needs program="5" to be the root's only attribute, directly followed by the
        // first child, so a leftover copy of the damaged value would be seen.
        EXPECT_TRUE (text.contains ("<OK program=\"5\"><PARAM")) << shown << ": the tree keeps no second program";
    }
}

TEST (Switches, KeepTheHostsValueAndPlayTheNearerEnd)
{
    // What the engine hears, the host reads back and the panel shows, for values a host's
    // automation can leave a switch at.
    const struct { float set; float played; const char* text; } CASES[] = {
        { 0.0f, 0.0f, "Off" }, { 0.29f, 0.0f, "Off" }, { 0.4999f, 0.0f, "Off" },
        { 0.5f, 1.0f, "On" },  { 0.71f, 1.0f, "On" },  { 1.0f, 1.0f, "On" },
    };

    for (const auto& c : CASES)
    {
        ObservedProcessor p;
        p.prepareToPlay (48000.0, 16);
        processOneBlock (p);
        p.engine->deliveries.clear();

        auto* power = p.getValueTreeState().getParameter ("Power");
        // Goes to the opposite end first, so that the value under test is a real change for the
        // engine. Power defaults to 1.0, so setting 1.0 straight away would change nothing; here
        // it goes to 0.0 and then to 1.0.
        power->setValueNotifyingHost (c.played == 1.0f ? 0.0f : 1.0f);
        processOneBlock (p);
        power->setValueNotifyingHost (c.set);
        processOneBlock (p);

        ASSERT_FALSE (p.engine->deliveries.empty()) << c.set;
        // Index 0 is Power, the first control.
        EXPECT_EQ (p.engine->deliveries.back().index, 0) << c.set;
        EXPECT_EQ (p.engine->deliveries.back().value, c.played) << c.set;
        EXPECT_EQ (power->getValue(), c.set) << "the host reads back what it set";
        EXPECT_EQ (power->getCurrentValueAsText(), c.text) << c.set;
        EXPECT_EQ (power->getValueForText (c.text), c.played) << c.text;
    }
}

// The root is written "ok" in lower case here, so the restore must accept the tag in either case.
TEST (SavedState, OneChildRestoresItAndDefaultsTheRest)
{
    TWK::VX3QuillonProcessor p;
    p.getValueTreeState().getParameter ("Ratio")->setValueNotifyingHost (0.9f);

    const auto block = blockAround ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <ok><PARAM id=\"Gain\" value=\"0.8\"/></ok>");
    p.setStateInformation (block.getData(), (int) block.getSize());

    EXPECT_FLOAT_EQ (valueOf (p, "Gain"), 0.8f);
    EXPECT_FLOAT_EQ (valueOf (p, "Ratio"), 0.0f) << "missing parameters return to their defaults";
    EXPECT_FLOAT_EQ (valueOf (p, "Output"), 0.611f);

    const auto tree = p.getValueTreeState().copyState();
    // The state brought one child, so the other nine were added to the tree during the restore.
    ASSERT_EQ (tree.getNumChildren(), 10);
    EXPECT_EQ (tree.getChild (0).getProperty ("id").toString(), "Gain") << "the restored child stays first";
}

TEST (SavedState, ForeignOrDamagedBlocksChangeNothing)
{
    // Carries Gain 0.9 against a default of 0.5, so a damaged copy that is wrongly accepted shows
    // up in the values.
    const auto valid = blockAround ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <OK><PARAM id=\"Gain\" value=\"0.9\"/></OK>");

    struct Case { std::string what; juce::MemoryBlock block; };
    std::vector<Case> cases;
    cases.push_back ({ "other root tag", blockAround ("<Settings><PARAM id=\"Gain\" value=\"0.9\"/></Settings>") });
    cases.push_back ({ "not XML", blockAround ("this is no XML at all <<<") });
    cases.push_back ({ "empty text", blockAround ("") });
    // The header alone: magic and length, with no byte of text behind them.
    cases.push_back ({ "eight bytes", juce::MemoryBlock (valid.getData(), 8) });
    // Keeps 12 bytes after the header, while the length field still announces the full 78.
    cases.push_back ({ "truncated", juce::MemoryBlock (valid.getData(), 20) });

    auto wrongMagic = valid;
    static_cast<char*> (wrongMagic.getData())[0] = 'X';
    cases.push_back ({ "wrong magic", wrongMagic });

    auto negativeLength = valid;
    juce::ByteOrder::littleEndianInt (negativeLength.getData());
    // Byte 7 is the top byte of the little-endian length, so 0x80 sets the sign bit.
    static_cast<juce::uint8*> (negativeLength.getData())[7] = 0x80;
    cases.push_back ({ "negative length", negativeLength });

    cases.push_back ({ "invalid UTF-8", blockAround (juce::String::fromUTF8 ("<OK>\xff\xfe</OK>")) });

    // Texts that end inside a multi-byte character, or carry bytes UTF-8 never uses: inside the
    // root element a parser would walk past the block looking for the rest of the character;
    // after a complete root element a lenient parser would restore Gain from a damaged block.
    struct DamagedText { const char* what; const char* tail; };
    // These tails are kept as raw bytes and go through blockAroundBytes, because a juce::String
    // holds characters and could not be relied on to carry broken UTF-8 unchanged. "\xe3\x81"
    // lacks the last of its three bytes, and "\xc0\xaf" spells a slash in two bytes where one is
    // enough.
    const DamagedText DAMAGEDTEXTS[] = {
        { "ends on lead byte 0xCA", "\xca" }, { "ends on lead byte 0xFC", "\xfc" },
        { "ends on lead byte 0xE3", "\xe3" }, { "ends on lead byte 0xCC", "\xcc" },
        { "ends two bytes into a three-byte character", "\xe3\x81" },
        { "ends three bytes into a four-byte character", "\xf0\x9f\x8e" },
        { "overlong slash", "\xc0\xaf" }, { "lone continuation byte", "\x80" }, { "surrogate half", "\xed\xa0\x80" },
    };
    const juce::String insideRoot ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <OK><PARAM id=\"Gain\" value=\"0.9\"/>");
    const juce::String afterRoot = insideRoot + "</OK>";

    for (const auto& d : DAMAGEDTEXTS)
    {
        // Each of the nine tails is tried in both places, which adds 18 cases.
        for (const auto& head : { insideRoot, afterRoot })
        {
            const auto text = head.toStdString() + d.tail;
            cases.push_back ({ std::string (d.what) + (head == insideRoot ? ", inside the root" : ", after the root"),
                               blockAroundBytes (text.data(), text.size()) });
        }
    }

    auto lengthPastTheBlock = valid;
    // The text is 78 bytes and 79 remain after the header, counting the final zero. A length of 79
    // would still fit in the block; 80 is the first that reaches past it.
    static_cast<juce::uint8*> (lengthPastTheBlock.getData())[4] += 2;
    cases.push_back ({ "length field past the end of the block", lengthPastTheBlock });

    // Texts that would make the parser recurse once per level until the stack runs out, or
    // parse megabytes: refused before the parser sees them.
    cases.push_back ({ "100,000 levels deep", blockAround (juce::String::repeatedString ("<OK>", 100000)) });
    // The root and 16 nested elements make 17 levels. All tags are closed, so it is well-formed
    // XML and only its form can get it refused.
    cases.push_back ({ "17 levels deep inside a valid state",
                       blockAround ("<OK><PARAM id=\"Gain\" value=\"0.9\"/>" + juce::String::repeatedString ("<a>", 16)
                                    + juce::String::repeatedString ("</a>", 16) + "</OK>") });
    // Spaces between elements are harmless in XML, so size is the only thing wrong with these 300
    // KB.
    cases.push_back ({ "larger than a state can be",
                       blockAround ("<OK><PARAM id=\"Gain\" value=\"0.9\"/>" + juce::String::repeatedString (" ", 300 * 1024) + "</OK>") });

    auto nulInsideText = valid;
    // Byte 12 is the fifth byte of the text, the "l" of "<?xml". The length field still counts the
    // whole text, so the text seen as a C string is shorter than announced.
    static_cast<char*> (nulInsideText.getData())[12] = 0;
    cases.push_back ({ "NUL inside the text", nulInsideText });

    for (const auto& c : cases)
    {
        TWK::VX3QuillonProcessor p;
        p.getValueTreeState().getParameter ("Attack")->setValueNotifyingHost (0.3f);
        // Taken after Attack is moved, so the comparison covers both a value loaded from the block
        // and a control set before the restore.
        const auto before = valuesOf (p);

        p.setStateInformation (c.block.getData(), (int) c.block.getSize());
        EXPECT_EQ (valuesOf (p), before) << c.what;
    }

    TWK::VX3QuillonProcessor p;
    // A null pointer with a positive size, then good data with a negative size: both must return
    // without reading, leaving Gain at its default 0.5 and not at the block's 0.9.
    p.setStateInformation (nullptr, 100);
    p.setStateInformation (valid.getData(), -5);
    EXPECT_FLOAT_EQ (valueOf (p, "Gain"), 0.5f);
}

// The reader takes our states' own form and nothing else (StateXmlReaderTest has its rules):
// texts JUCE's general parser once took, nested, with text, comments or cut-off references
// among the children, restore nothing.
TEST (SavedState, AStateOfAnyOtherFormChangesNothing)
{
    // Leaves the root open, so each case can put its foreign part after a valid Gain child and
    // close the root itself.
    const juce::String head ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <OK><PARAM id=\"Gain\" value=\"0.9\"/>");

    struct Case { const char* what; juce::MemoryBlock block; };
    const Case CASES[] = {
        { "a child with children", blockAround (head + "<PARAM id=\"Ratio\" value=\"1\"><a/></PARAM></OK>") },
        { "15 levels inside a valid state", blockAround (head + juce::String::repeatedString ("<a>", 15)
                                                          + juce::String::repeatedString ("</a>", 15) + "</OK>") },
        { "text between the children", blockAround (head + "|<PARAM id=\"Ratio\" value=\"1\"/></OK>") },
        { "a comment among the children", blockAround (head + "<!-- a --></OK>") },
        { "a DOCTYPE first", blockAround ("<!DOCTYPE OK>" + head + "</OK>") },
        { "a cut-off character reference", blockAroundBytes ("<OK a=\"\x11\"><x>tA&#xx>tA&#xa", 26) },
        { "300,000 open brackets", blockAround (juce::String::repeatedString ("<", 300000)) },
    };

    for (const auto& c : CASES)
    {
        TWK::VX3QuillonProcessor p;
        p.getValueTreeState().getParameter ("Attack")->setValueNotifyingHost (0.3f);
        const auto before = valuesOf (p);

        p.setStateInformation (c.block.getData(), (int) c.block.getSize());
        EXPECT_EQ (valuesOf (p), before) << c.what;
    }

    // The same state without what makes it foreign restores.
    TWK::VX3QuillonProcessor p;
    // Guards the cases above: if this beginning were refused too, they would pass without testing
    // what was added to it.
    const auto plain = blockAround (head + "</OK>");
    p.setStateInformation (plain.getData(), (int) plain.getSize());
    EXPECT_FLOAT_EQ (valueOf (p, "Gain"), 0.9f);
}

TEST (SavedState, OddValuesEndInsideTheRange)
{
    struct Case { const char* value; float expectedGain; };
    // Finite numbers are clamped, so "7.5" gives 1.0 and "-300" gives 0.0. NaN and the infinities
    // give Gain's default of 0.5, and text without a number reads as 0.0.
    const Case CASES[] = { { "7.5", 1.0f }, { "-300", 0.0f }, { "1e30", 1.0f }, { "nan", 0.5f }, { "inf", 0.5f },
                           { "-inf", 0.5f }, { "loud", 0.0f }, { "", 0.0f } };

    for (const auto& c : CASES)
    {
        TWK::VX3QuillonProcessor p;
        const auto block = blockAround (juce::String ("<OK><PARAM id=\"Gain\" value=\"") + c.value + "\"/><PARAM id=\"Power\"/></OK>");
        p.setStateInformation (block.getData(), (int) block.getSize());

        EXPECT_FLOAT_EQ (valueOf (p, "Gain"), c.expectedGain) << "value \"" << c.value << "\"";
        EXPECT_FLOAT_EQ (valueOf (p, "Power"), 1.0f) << "a child without a value takes the default";
    }
}

// Damages a valid block in 1500 rounds and restores each into a new processor. A round may load or
// be refused; it only has to return and leave each value from 0 to 1.
TEST (SavedState, MutatedBlocksNeverCrashOrLeaveTheRange)
{
    TWK::VX3QuillonProcessor original;
    original.getValueTreeState().getParameter ("Gain")->setValueNotifyingHost (0.7f);
    juce::MemoryBlock valid;
    original.getStateInformation (valid);

    // The fixed seed repeats the same blocks on each run, so the round number in a failure message
    // is enough to find its block again. Taking remainders of the raw output avoids the standard
    // distributions, whose results differ between library implementations.
    std::mt19937 random (20261212);
    // Characters that mean something in the state's XML and its numbers, plus two bytes that are
    // invalid alone in UTF-8. They reach deeper into the reader than random bytes, which mostly
    // break the text at once.
    const char SPICE[] = "<>\"=/ 0123456789.-eE+naifOKPARMidvlue\xff\x80";

    for (int round = 0; round < 1500; ++round)
    {
        juce::MemoryBlock block (valid);
        auto* bytes = static_cast<char*> (block.getData());
        const int mutations = 1 + (int) (random() % 8);

        for (int m = 0; m < mutations; ++m)
        {
            // The size cannot be zero here, because the truncation below keeps at least one byte.
            const auto at = random() % block.getSize();

            switch (random() % 4)
            {
                case 0: bytes[at] = (char) (random() % 256); break;
                // The subtraction leaves out the string literal's own terminating zero.
                case 1: bytes[at] = SPICE[random() % (sizeof (SPICE) - 1)]; break;
                // Cuts the block after the chosen byte. Resizing may move the storage, so the
                // pointer has to be fetched again before the next mutation writes through it.
                case 2: block.setSize (at + 1, false); bytes = static_cast<char*> (block.getData()); break;
                default:   // the length field, if the block still reaches it
                {
                    // The value is drawn before the place, as the rounds have always drawn them.
                    const auto value = (char) (random() % 256);
                    // Gives 4 to 7, the four length bytes. An earlier cut may have left the block
                    // shorter than that, hence the check before writing.
                    const auto place = 4 + random() % 4;

                    if (place < block.getSize())
                        bytes[place] = value;

                    break;
                }
            }
        }

        TWK::VX3QuillonProcessor p;
        p.setStateInformation (block.getData(), (int) block.getSize());

        for (auto* parameter : p.getParameters())
        {
            const float v = parameter->getValue();
            // A NaN fails both comparisons, so it is caught here as well as a value outside the
            // range.
            ASSERT_TRUE (v >= 0.0f && v <= 1.0f) << "round " << round << ": " << parameter->getName (32) << " = " << v;
        }
    }
}
