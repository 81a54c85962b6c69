/*
 * Pins down exactly which XML the state reader takes and which it refuses. The reader tests feed
 * it text directly and compare the resulting tree, flattened to one line, or expect null. The
 * later tests go through StateBlock::parseXml with a binary block, first one that JUCE wrote and
 * then ones assembled by hand, to cover the round trip and the limit on exponents.
 */
#include "twk_base_processor/StateBlock.h"
#include "twk_base_processor/StateXmlReader.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <string>

namespace
{
// Gives null when the text is refused. The length is passed along, so the end of the input does
// not depend on a terminating zero.
std::unique_ptr<juce::XmlElement> readText (const std::string& text)
{
    return TWK::StateXmlReader::read (text.data(), text.size());
}

/** The tree as one line: tag, attributes in order, then each child in brackets. */
std::string describe (const juce::XmlElement& e)
{
    // Calls itself for each child, so deeper levels would show as nested brackets. Attributes are
    // joined in stored order, which lets one string comparison check names, values and order
    // together.
    std::string s = e.getTagName().toStdString();

    for (int i = 0; i < e.getNumAttributes(); ++i)
        s += " " + e.getAttributeName (i).toStdString() + "=" + e.getAttributeValue (i).toStdString();

    for (const auto* child : e.getChildIterator())
        s += " [" + describe (*child) + "]";

    return s;
}

// Ends in a space, so cases that use it also have whitespace between the declaration and the root.
const std::string DECLARATION = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> ";
} // namespace

TEST (StateXmlReader, ReadsTheFormOurStatesHaveIntoTheSameTree)
{
    struct Case { const char* what; std::string text; const char* tree; };
    // In the character reference case the literal is split before "AA" because a hex escape takes
    // every hex digit that follows it; unsplit, \x80AA would be read as one escape. Seven decimal
    // digits with leading zeros pass here, and eight are refused in the next test. Raw tabs and
    // line breaks in a value stay as they are, where a standard XML parser would turn them into
    // spaces.
    const Case CASES[] = {
        { "as the processor writes it", DECLARATION + "<OK><PARAM id=\"Gain\" value=\"0.5\"/><PARAM id=\"Ratio\" value=\"1\"/></OK>",
          "OK [PARAM id=Gain value=0.5] [PARAM id=Ratio value=1]" },
        { "attributes on the root, kept in order", DECLARATION + "<OK program=\"3\" b='x'><PARAM id=\"Gain\"/></OK>",
          "OK program=3 b=x [PARAM id=Gain]" },
        { "no declaration, two declarations", "<?xml version=\"1.0\"?>\n<?xml encoding='UTF-8'?><OK/>", "OK" },
        { "children with end tags, whitespace around", " \r\n\t<OK >\n  <PARAM id='a' ></PARAM >\n  <X a = \"1\" />\n</OK >\n",
          "OK [PARAM id=a] [X a=1]" },
        { "the five entities", "<OK v=\"&amp;&lt;&gt;&quot;&apos;\" w='&apos;\"'/>", "OK v=&<>\"' w='\"" },
        { "character references", "<OK a=\"&#65;&#x42;&#x63;&#233;&#x20AC;&#128512;&#0000065;&#x00041;\"/>",
          "OK a=ABc\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80" "AA" },
        { "raw tab, line breaks and UTF-8 stay as written", "<OK a=\"x\ty\nz\r\xc3\xa9\"/>", "OK a=x\ty\nz\r\xc3\xa9" },
        { "names with every character they may have", "<_a:b.c-1 x_:y.z-2=\"\"/>", "_a:b.c-1 x_:y.z-2=" },
    };

    for (const auto& c : CASES)
    {
        const auto xml = readText (c.text);
        // Ends the test on null, since the next line dereferences the result.
        ASSERT_NE (xml, nullptr) << c.what;
        EXPECT_EQ (describe (*xml), c.tree) << c.what;
    }
}

// Several of these texts are well-formed XML, such as the comment, the CDATA section, the DOCTYPE
// and the three-level tree. They are refused all the same, because the accepted form is a root
// with one level of children, attributes and no text.
TEST (StateXmlReader, RefusesEverythingElse)
{
    struct Case { const char* what; std::string text; };
    const Case CASES[] = {
        { "empty", "" },
        { "only a declaration", DECLARATION },
        { "a nested element", "<OK><PARAM id=\"Gain\"><a/></PARAM></OK>" },
        { "three levels", "<a><b><c/></b><b></b></a>" },
        { "text between children", "<OK><PARAM id=\"Gain\"/>|<PARAM id=\"Ratio\"/></OK>" },
        { "text inside a child", "<OK><PARAM id=\"Gain\">0.5</PARAM></OK>" },
        { "an entity in text", "<OK>&amp;</OK>" },
        { "a comment", "<OK><!-- \" --><PARAM/></OK>" },
        { "CDATA", "<a><![CDATA[<b>]]></a>" },
        { "DOCTYPE", "<!DOCTYPE a><a/>" },
        { "a processing instruction after the root", "<a/><?pi after the root?>" },
        { "a processing instruction that is not the declaration", "<?xml-stylesheet href='x'?><a/>" },
        { "an unclosed declaration", "<?xml version=\"1.0\" <a/>" },
        { "an end tag first", "</a><a><a></a></a>" },
        { "a second root", "<a/><b/>" },
        { "text after the root", "<a/>x" },
        { "a mismatched end tag", "<OK><PARAM></param></OK>" },
        { "a mismatched root end tag", "<OK></ok>" },
        { "no root end tag", "<OK><PARAM/>" },
        { "cut inside a tag", "<a><b" },
        { "a space before the name", "< a/>" },
        { "a name starting with a digit", "<1a/>" },
        { "a name with a character past ASCII", "<\xc3\xa9/>" },
        { "an unquoted value", "<a x=y/>" },
        { "an unterminated value", "<a x=\"open/>" },
        { "mixed quotes", "<a x=\"open'/>" },
        { "a '<' inside a value", "<a x=\"<b>\"/>" },
        { "no space between attributes", "<a x=\"1\"y=\"2\"/>" },
        { "an attribute given twice", "<a x=\"1\" x=\"2\"/>" },
        { "an attribute without a value", "<a x/>" },
        { "a space inside the empty-tag end", "<a / >" },
        { "an unknown entity", "<a x=\"&nbsp;\"/>" },
        { "an entity without ';'", "<a x=\"&amp\"/>" },
        { "a bare '&'", "<a x=\"R&D\"/>" },
        { "an unterminated character reference", "<a x=\"&#65\"/>" },
        { "the crash once found: a reference cut off at the end", "<OK a=\"\x11\"><x>tA&#xx>tA&#xa" },
        { "a reference without digits", "<a x=\"&#;\"/>" },
        { "a reference to NUL", "<a x=\"&#0;\"/>" },
        { "a reference past U+10FFFF", "<a x=\"&#x110000;\"/>" },
        { "a reference to a surrogate", "<a x=\"&#xD800;\"/>" },
        { "eight decimal digits", "<a x=\"&#00000065;\"/>" },
        { "seven hexadecimal digits", "<a x=\"&#x0000041;\"/>" },
        { "an upper-case X", "<a x=\"&#X41;\"/>" },
        { "a hexadecimal digit in a decimal reference", "<a x=\"&#6a;\"/>" },
        { "a raw control character", "<OK a=\"\x11\"/>" },
        { "a raw control character outside a value", "<OK\x01/>" },
    };

    // Does not stop at the first failure, so one run names every text that was wrongly accepted.
    for (const auto& c : CASES)
        EXPECT_EQ (readText (c.text), nullptr) << c.what;
}

TEST (StateXmlReader, KeepsManyChildrenInOrderAndLimitsAttributes)
{
    std::string many = "<OK>";

    for (int i = 0; i < 1000; ++i)
        many += "<P i=\"" + std::to_string (i) + "\"/>";

    const auto xml = readText (many + "</OK>");
    ASSERT_NE (xml, nullptr);
    ASSERT_EQ (xml->getNumChildElements(), 1000);

    // Each child carries its own index, so a lost, repeated or swapped child shows up at its
    // position.
    for (int i = 0; i < 1000; ++i)
        EXPECT_EQ (xml->getChildElement (i)->getIntAttribute ("i"), i);

    // As many attributes as one element may carry, and one more.
    std::string attributes;

    // Every name is different, because a repeated attribute is refused for its own reason and
    // would hide the limit being tested.
    for (int i = 0; i < TWK::StateXmlReader::maximumAttributes; ++i)
        attributes += " a" + std::to_string (i) + "=\"\"";

    EXPECT_NE (readText ("<OK" + attributes + "/>"), nullptr);
    EXPECT_EQ (readText ("<OK" + attributes + " last=\"\"/>"), nullptr);
}

// Every state there is was written by JUCE's XmlElement writer through copyXmlToBinary, which
// escapes what it must (quotes, '&', '<', '>', control characters and anything past ASCII as
// &#N;): such a block reads back to the same tree, whatever the values hold.
TEST (StateXmlReader, AStateJuceWroteReadsBackWithIdenticalAttributes)
{
    // Each value holds something the writer must escape or the reader might mistake for markup.
    // "&amp; already" checks that text which looks like an entity is escaped again and comes back
    // literally, not as a bare '&'.
    const char* const VALUES[] = {
        "plain 0.5",
        "\"double\" and 'single' quotes",
        "a & b && c; &amp; already",
        "<tag> a < b > c",
        "line one\nline two\r\nand a\ttab",
        "\xc3\xa9t\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80 \xe4\xb8\xad",
        "control \x01\x02\x1f and DEL \x7f",
        "backslash \\ slash / hash # percent %",
        "",
    };

    juce::XmlElement root ("OK");
    root.setAttribute ("program", 3);
    // fromUTF8 is needed for these values, because juce::String's plain constructor expects ASCII.
    // The root takes the value with line breaks and a tab, so escapes are covered there as well as
    // on the children.
    root.setAttribute ("note", juce::String::fromUTF8 (VALUES[4]));
    int index = 0;

    for (const auto* value : VALUES)
    {
        auto* child = root.createNewChildElement ("PARAM");
        child->setAttribute ("id", "p" + juce::String (index++));
        child->setAttribute ("value", juce::String::fromUTF8 (value));
    }

    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (root, block);

    const auto read = TWK::StateBlock::parseXml (block.getData(), (int) block.getSize(), 0x21324356);
    ASSERT_NE (read, nullptr);
    // The false means that attribute order counts as well, not only names and values.
    EXPECT_TRUE (read->isEquivalentTo (&root, false));
    ASSERT_EQ (read->getNumChildElements(), (int) std::size (VALUES));
    EXPECT_EQ (read->getStringAttribute ("program"), "3");

    for (int i = 0; i < (int) std::size (VALUES); ++i)
        EXPECT_EQ (read->getChildElement (i)->getStringAttribute ("value"), juce::String::fromUTF8 (VALUES[i]))
            << VALUES[i];
}

// The processor reads the values as numbers through JUCE, whose reader multiplies an exponent's
// digits into an int unchecked: a state with a longer exponent than any JUCE writes is refused,
// wherever the digits come from.
TEST (StateBlock, AValueWithAnExponentPastFourDigitsIsRefused)
{
    struct Case { const char* value; bool read; };
    // The digits are counted, not their value: 9999 has four and is read, while +00005 has five
    // and is refused although it means 5. The &#57; entries decode to 1e99999, so the check must
    // see the value after references are resolved. "x e12345" is refused without being a number,
    // whereas a bare "e" or a long run of digits with no exponent is read.
    const Case CASES[] = {
        { "0.5", true }, { "1e300", true }, { "1.0e-7", true }, { "-2.5E+9999", true }, { "e", true }, { "12345678901234567890", true },
        { "1e99999", false }, { "9999E9999999999", false }, { "1.5e-12345", false }, { "1e+00005", false },
        { "1e&#57;&#57;&#57;&#57;&#57;", false }, { "x e12345", false },
    };

    for (const auto& c : CASES)
    {
        // Each value is tried on the root and on the second child, so a check that looked only at
        // the root or the first child would fail.
        for (const bool onTheRoot : { true, false })
        {
            const auto value = "\"" + std::string (c.value) + "\"";
            const auto text = onTheRoot ? "<OK a=" + value + "><P/></OK>" : "<OK><P/><P v=" + value + "/></OK>";
            juce::MemoryBlock block;
            juce::MemoryOutputStream out (block, false);
            // Lays out the block by hand: the number that parseXml is given again below, the text
            // length, the text, then a zero byte that the length leaves out. For 0.5 on the root
            // the text is 21 bytes and the block 4 + 4 + 21 + 1 = 30.
            out.writeInt (0x21324356);
            out.writeInt ((int) text.size());
            out.write (text.data(), text.size());
            out.writeByte (0);
            // The stream may reserve more room than it has filled. Flushing trims the block to the
            // bytes written, which getSize() below relies on while the stream is still alive.
            out.flush();

            const auto xml = TWK::StateBlock::parseXml (block.getData(), (int) block.getSize(), 0x21324356);
            EXPECT_EQ (xml != nullptr, c.read) << c.value << (onTheRoot ? " on the root" : " on a child");
        }
    }
}
