/*
 * Reads a small, strict subset of XML in one forward pass: optional declarations, one root, and
 * children that hold attributes but no text, comments or children of their own. The methods share
 * one cursor. A failed read may leave it part-way through a tag, so nothing retries and the
 * failure travels up to the caller as null. Encoding is not checked here: bytes from 0x80 up go
 * into attribute values as they stand, so the caller must have checked the UTF-8 first.
 */
#include "StateXmlReader.h"

#include <cstring>
#include <string>
#include <vector>

namespace TWK::StateXmlReader
{

namespace
{
    bool isSpace (char c)        { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
    bool isLetter (char c)       { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
    bool isDigit (char c)        { return c >= '0' && c <= '9'; }
    // Names are ASCII only: a byte from 0x80 up falls in none of these ranges, whether char is
    // signed or not.
    bool isNameStart (char c)    { return isLetter (c) || c == '_' || c == ':'; }
    bool isNameBody (char c)     { return isNameStart (c) || isDigit (c) || c == '-' || c == '.'; }

    int hexValue (char c)
    {
        if (isDigit (c))            return c - '0';
        if (c >= 'a' && c <= 'f')   return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')   return c - 'A' + 10;
        return -1;
    }

    // Expects a code point up to 0x10ffff that is no surrogate, which readReference checks before
    // the call. Six bits go into each continuation byte: 0xe9 becomes c3 a9, and 0x20ac becomes e2
    // 82 ac.
    void appendUtf8 (std::string& out, juce::uint32 c)
    {
        if (c < 0x80)
        {
            out += (char) c;
        }
        else if (c < 0x800)
        {
            out += (char) (0xc0 | (c >> 6));
            out += (char) (0x80 | (c & 0x3f));
        }
        else if (c < 0x10000)
        {
            out += (char) (0xe0 | (c >> 12));
            out += (char) (0x80 | ((c >> 6) & 0x3f));
            out += (char) (0x80 | (c & 0x3f));
        }
        else
        {
            out += (char) (0xf0 | (c >> 18));
            out += (char) (0x80 | ((c >> 12) & 0x3f));
            out += (char) (0x80 | ((c >> 6) & 0x3f));
            out += (char) (0x80 | (c & 0x3f));
        }
    }

    /** One pass over the text; every read checks the end first, and a refusal is final. */
    class Reader
    {
    public:
        Reader (const char* text, size_t numBytes) noexcept : p (text), end (text + numBytes) {}

        std::unique_ptr<juce::XmlElement> readState()
        {
            skipSpace();

            while (startsWith ("<?"))
            {
                if (! skipDeclaration())
                    return {};

                skipSpace();
            }

            bool rootIsEmpty = false;
            auto root = readStartTag (rootIsEmpty);

            if (root == nullptr)
                return {};

            if (! rootIsEmpty)
            {
                // Children are prepended from the last, so a long list costs no walk per child.
                std::vector<std::unique_ptr<juce::XmlElement>> children;

                // Ends at "</" or by refusal: at the end of the text, or at stray characters
                // between children, readStartTag finds no '<' and returns null.
                for (;;)
                {
                    skipSpace();

                    if (startsWith ("</"))
                        break;

                    bool childIsEmpty = false;
                    auto child = readStartTag (childIsEmpty);

                    // A child that does not end in "/>" must be closed at once: <a x="1"></a>
                    // passes, while <a> </a> and a child inside a child are refused.
                    if (child == nullptr || (! childIsEmpty && ! readEndTag (child->getTagName())))
                        return {};

                    children.push_back (std::move (child));
                }

                if (! readEndTag (root->getTagName()))
                    return {};

                // Prepending c, b, a in turn leaves a, b, c. release() hands each child to the
                // root, which then owns it.
                for (auto c = children.rbegin(); c != children.rend(); ++c)
                    root->prependChildElement (c->release());
            }

            skipSpace();
            // Anything but white space after the root refuses the whole text, so numBytes must not
            // count a closing NUL.
            return p == end ? std::move (root) : nullptr;
        }

    private:
        const char* p;
        const char* const end;

        bool startsWith (const char* s) const noexcept
        {
            for (auto* q = p; *s != 0; ++q, ++s)
                if (q == end || *q != *s)
                    return false;

            return true;
        }

        // Moves the cursor only on a full match, so callers can try one token after another from
        // the same place.
        bool skip (const char* s) noexcept
        {
            if (! startsWith (s))
                return false;

            p += std::strlen (s);
            return true;
        }

        void skipSpace() noexcept
        {
            while (p != end && isSpace (*p))
                ++p;
        }

        /** <?xml ...?>: the target must be "xml"; what it says is not ours to read. */
        bool skipDeclaration() noexcept
        {
            // A space or the closing "?>" must follow the target, so "<?xmlfoo ?>" is refused.
            if (! skip ("<?xml") || p == end || ! (isSpace (*p) || startsWith ("?>")))
                return false;

            for (; p != end; ++p)
                if (skip ("?>"))
                    return true;

            return false;
        }

        // Returns an empty string, with the cursor unmoved, when no name starts here; callers take
        // that as a refusal.
        juce::String readName()
        {
            const auto* start = p;

            if (p == end || ! isNameStart (*p))
                return {};

            while (p != end && isNameBody (*p))
                ++p;

            return juce::String (start, (size_t) (p - start));
        }

        /** <name attributes> or <name attributes/>; `isEmpty` tells which. */
        std::unique_ptr<juce::XmlElement> readStartTag (bool& isEmpty)
        {
            if (! skip ("<"))
                return {};

            const auto name = readName();

            if (name.isEmpty())
                return {};

            auto element = std::make_unique<juce::XmlElement> (name);
            int numAttributes = 0;

            for (;;)
            {
                const auto* beforeSpace = p;
                skipSpace();

                // Both endings are tried before the checks below, so <a> needs no space before its
                // end and a tag with exactly maximumAttributes attributes still passes.
                if (skip (">"))     { isEmpty = false; return element; }
                if (skip ("/>"))    { isEmpty = true;  return element; }

                // Attributes stand apart from the name and from each other.
                if (p == beforeSpace || ++numAttributes > maximumAttributes)
                    return {};

                const auto attribute = readName();
                skipSpace();

                if (attribute.isEmpty() || ! skip ("="))
                    return {};

                skipSpace();
                std::string value;

                // A repeated attribute refuses the text; setAttribute would otherwise let the
                // later value silently replace the earlier one.
                if (! readQuotedValue (value) || element->hasAttribute (attribute))
                    return {};

                element->setAttribute (attribute, juce::String::fromUTF8 (value.data(), (int) value.size()));
            }
        }

        /** </name> with the start tag's name, spaces allowed before the '>'. */
        bool readEndTag (const juce::String& name)
        {
            if (! skip ("</") || readName() != name)
                return false;

            skipSpace();
            return skip (">");
        }

        bool readQuotedValue (std::string& value)
        {
            if (p == end || (*p != '"' && *p != '\''))
                return false;

            const auto quote = *p++;

            // Only the quote that opened the value ends it, so "it's" may hold the other kind.
            while (p != end && *p != quote)
            {
                const auto c = *p;

                // The cast matters where char is signed: the UTF-8 byte 0xc3 would be -61 there
                // and be refused as a control character.
                if (c == '<' || ((unsigned char) c < 0x20 && ! isSpace (c)))
                    return false;

                if (c == '&')
                {
                    if (! readReference (value))
                        return false;

                    // readReference has already moved past the ';', so the step below must not run
                    // as well.
                    continue;
                }

                value += c;
                ++p;
            }

            // Fails when the text ended before the closing quote.
            return skip (quote == '"' ? "\"" : "'");
        }

        /** &name; for the five XML entities, &#123; or &#x7b; for a character. */
        bool readReference (std::string& value)
        {
            struct Entity { const char* text; char character; };
            static constexpr Entity ENTITIES[] = { { "&amp;", '&' }, { "&lt;", '<' }, { "&gt;", '>' },
                                                   { "&quot;", '"' }, { "&apos;", '\'' } };

            for (const auto& e : ENTITIES)
            {
                if (skip (e.text))
                {
                    value += e.character;
                    return true;
                }
            }

            if (! skip ("&#"))
                return false;

            const bool hex = skip ("x");
            const int base = hex ? 16 : 10;
            const int maximumDigits = hex ? 6 : 7;   // enough for U+10FFFF either way
            juce::uint32 codePoint = 0;
            int digits = 0;

            for (; p != end && *p != ';'; ++p)
            {
                const int digit = hex ? hexValue (*p) : (isDigit (*p) ? *p - '0' : -1);

                // The digit limit keeps the sum below from wrapping: 7 decimal digits reach
                // 9999999 and 6 hex digits 0xffffff, so the range check after the loop sees the
                // true number. Leading zeros count too, so &#00000065; is refused.
                if (digit < 0 || ++digits > maximumDigits)
                    return false;

                codePoint = codePoint * (juce::uint32) base + (juce::uint32) digit;
            }

            // Refuses a missing ';', a reference without digits such as "&#;", zero, numbers past
            // the last code point, and surrogates, which have no valid UTF-8 form.
            if (! skip (";") || digits == 0 || codePoint == 0 || codePoint > 0x10ffff
                || (codePoint >= 0xd800 && codePoint <= 0xdfff))
                return false;

            appendUtf8 (value, codePoint);
            return true;
        }
    };
} // namespace

// The text need only live for this call, as the returned element holds its own copies of names and
// values.
std::unique_ptr<juce::XmlElement> read (const char* text, size_t numBytes)
{
    if (text == nullptr)
        return {};

    return Reader (text, numBytes).readState();
}

} // namespace TWK::StateXmlReader
