// Times set-state and the get-state after it for hostile state documents and for the worst ones the
// document check still accepts (each should take well under 50 ms). Prints one line per document.
#include "processor/TarsineR7AudioProcessor.h"

#include <juce_events/juce_events.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

namespace
{
// Every document begins with this declaration; the trailing space comes before the root.
std::string header() { return "<?xml version=\"1.0\" encoding=\"UTF-8\"?> "; }

// Wraps the text in a binary layout: a four-byte tag, the text length as 32 bits in little-endian
// order (swapped only on big-endian machines), the text itself, and a terminating zero byte that
// the length does not count.
juce::MemoryBlock blockFromBytes (const std::string& text)
{
    juce::MemoryBlock block;
    block.append ("VC2!", 4);
    const auto length = juce::ByteOrder::swapIfBigEndian ((juce::uint32) text.size());
    block.append (&length, 4);
    block.append (text.data(), text.size());
    block.append ("", 1);
    return block;
}

double msSince (std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
}

// Each document goes into a new instance whose default state is saved first. The set, the get
// after it, and a reload of that written state into a second new instance are timed separately.
// "accepted" prints 1 only when the written state differs from the default.
void measure (const char* label, const std::string& text)
{
    std::unique_ptr<juce::AudioProcessor> p (createPluginFilter());
    const auto block = blockFromBytes (text);
    juce::MemoryBlock before;
    p->getStateInformation (before);

    auto start = std::chrono::steady_clock::now();
    p->setStateInformation (block.getData(), (int) block.getSize());
    const auto setMs = msSince (start);

    juce::MemoryBlock after;
    start = std::chrono::steady_clock::now();
    p->getStateInformation (after);
    const auto getMs = msSince (start);

    // The reload reads what the processor wrote itself, so it times reading its own output after
    // the document.
    std::unique_ptr<juce::AudioProcessor> fresh (createPluginFilter());
    start = std::chrono::steady_clock::now();
    fresh->setStateInformation (after.getData(), (int) after.getSize());
    const auto reloadMs = msSince (start);

    std::printf ("%-48s %9zu bytes  accepted %d  set %9.2f ms  get %9.2f ms (%zu bytes)  reload %9.2f ms\n", label, text.size(),
                 after == before ? 0 : 1, setMs, getMs, after.getSize(), reloadMs);
    // Each line is flushed at once, so results appear before a long-running document that follows.
    std::fflush (stdout);
}

// The root element name shared by every document built below.
std::string root() { return "TARSINER9s_PRESET"; }

// Returns `n` copies of `piece`; for example, three copies of "&amp;" give 15 characters.
std::string repeat (const std::string& piece, int n)
{
    std::string s;
    s.reserve (piece.size() * (size_t) n);
    for (int i = 0; i < n; ++i)
        s += piece;
    return s;
}

// Gives the root `n` attributes named a0 to a(n−1), each with the value "1", on a self-closing
// element.
std::string attributeFlood (int n)
{
    std::string s = header() + "<" + root();
    for (int i = 0; i < n; ++i)
        s += " a" + std::to_string (i) + "=\"1\"";
    return s + "/>";
}

// Inside the root, the first byte pair followed by "a>" comes `n` times, then the four-byte
// sequence followed by "a>" comes `n` times.
std::string overlongLevels (int n)
{
    return header() + "<" + root() + ">" + repeat ("\xc0\xbc" "a>", n) + repeat ("\xc0\xbc\xc0\xaf" "a>", n) + "</" + root() + ">";
}
} // namespace

// An optional argument picks one group by name; with none, all groups run. A name that matches no
// group runs nothing and still returns 0.
int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const std::string which = argc > 1 ? argv[1] : "all";

    auto run = [&] (const char* group, std::function<void()> f)
    {
        if (which == "all" || which == group)
            f();
    };

    run ("crash", [] {
        measure ("100,000 x C0 BC a> in the root", header() + "<" + root() + ">" + repeat ("\xc0\xbc" "a>", 100000) + "</" + root() + ">");
    });
    run ("duplicate", [] {
        // The same attribute appears twice on one element with two different values.
        measure ("PARAM Drive value=14 value=-42", header() + "<" + root() + "><PARAM id=\"Drive\" value=\"14\" value=\"-42\"/></" + root() + ">");
    });
    run ("attributes", [] {
        for (int n : { 64, 1000, 10000, 30000 })
            measure (("distinct attributes on the root: " + std::to_string (n)).c_str(), attributeFlood (n));
    });
    run ("overlong", [] {
        for (int n : { 1000, 5000, 20000 })
            measure (("overlong levels: " + std::to_string (n)).c_str(), overlongLevels (n));
    });
    run ("entities", [] {
        // Two value counts times four entities times two lengths make 16 documents.
        for (int values : { 1, 16 })
            for (const char* entity : { "&#233;", "&#1114111;", "&amp;", "&#1;" })
                for (int n : { 1024, 4096 })
                {
                    std::string s = header() + "<" + root();
                    for (int v = 0; v < values; ++v)
                        s += " v" + std::to_string (v) + "=\"" + repeat (entity, n) + "\"";
                    measure ((std::to_string (values) + " values of " + std::to_string (n) + " x " + entity).c_str(), s + "/>");
                }
    });
    run ("worst", [] {
        const std::string open = header() + "<" + root() + ">";
        const std::string close = "</" + root() + ">";
        // Builds an empty element whose `attributes` empty-valued attributes are numbered from
        // `first`.
        const auto element = [] (int attributes, int first)
        {
            std::string e = "<E";
            for (int a = 0; a < attributes; ++a)
                e += " a" + std::to_string (first + a) + "=\"\"";
            return e + "/>";
        };
        // 1,000 elements in four groups of 250, each with as many attributes as the written size allows.
        for (bool distinct : { false, true })
        {
            std::string s = open;
            int name = 0;
            for (int g = 0; g < 4; ++g)
            {
                s += "<G>";
                for (int c = 0; c < 250; ++c)
                {
                    s += element (distinct ? 46 : 64, distinct ? name : 0);
                    name += 46;
                }
                s += "</G>";
            }
            measure (distinct ? "1,000 elements, 46 distinct names each" : "1,000 elements, 64 attributes each", s + close);
        }
        for (const char* entity : { "&#1;", "&#1114111;", "&amp;" })
        {
            std::string s = header() + "<" + root();
            // The largest character reference is repeated 1,024 times per value; the others 4,096
            // times.
            const int perValue = std::string (entity) == "&#1114111;" ? 1024 : 4096;
            for (int v = 0; v < 60; ++v)
                s += " v" + std::to_string (v) + "=\"" + repeat (entity, perValue) + "\"";
            measure ((std::string ("60 values of ") + std::to_string (perValue) + " x " + entity).c_str(), s + "/>");
            std::string t = open;
            for (int c = 0; c < 30; ++c)
                t += "<C v=\"" + repeat (entity, perValue) + "\"/>";
            measure ((std::string ("30 children with a value of ") + std::to_string (perValue) + " x " + entity).c_str(), t + close);
        }
        {
            // Four groups of 250 elements with 4 attributes each, numbered consecutively, give
            // 4,000 distinct names from a0 to a3999.
            std::string s = open;
            int name = 0;
            for (int g = 0; g < 4; ++g)
            {
                s += "<G>";
                for (int c = 0; c < 250; ++c, name += 4)
                    s += element (4, name);
                s += "</G>";
            }
            measure ("1,000 elements, 4,000 distinct attributes", s + close);
        }
        for (const char* entity : { "&#1;", "&#1114111;" })
        {
            const int perValue = std::string (entity) == "&#1114111;" ? 1024 : 4096;
            const int values = std::string (entity) == "&#1114111;" ? 26 : 16;
            std::string t = open;
            for (int c = 0; c < values; ++c)
                t += "<C v=\"" + repeat (entity, perValue) + "\"/>";
            measure ((std::to_string (values) + " children with a value of " + std::to_string (perValue) + " x " + entity).c_str(), t + close);
        }
        // These bodies are all about 1 MB: 1,040,000 bytes of comment, text or spaces; 208,000 × 5
        // for "&amp;"; 80,000 × 13 for the CDATA sections; and 148,000 × 7 = 1,036,000 for the
        // tiny comments.
        measure ("1 MiB of comment", open + "<!--" + std::string (1040000, 'x') + "-->" + close);
        measure ("1 MiB of text", open + std::string (1040000, 'x') + close);
        measure ("1 MiB of entities in text", open + repeat ("&amp;", 208000) + close);
        measure ("1 MiB of white space", open + std::string (1040000, ' ') + close);
        measure ("1 MiB of CDATA sections", open + repeat ("<![CDATA[x]]>", 80000) + close);
        measure ("1 MiB of tiny comments", open + repeat ("<!---->", 148000) + close);
    });
    // Always exits with 0; the timings are only printed.
    return 0;
}
