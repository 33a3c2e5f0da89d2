#include "ProcessorFixture.h"

#include "presets/PresetStaticData.h"

#include <cstring>
#include <map>
#include <regex>

// The README's parameter table and presets paragraph are what a user reads before touching
// the plug-in; these tests hold them to what the plug-in really exposes and does.

namespace
{
struct ReadmeRow
{
    juce::String name, range, unit, defaultValue, editor, effect;
};

const juce::String noUnit { juce::CharPointer_UTF8 ("\xe2\x80\x94") }; // an em dash

juce::String readme()
{
    const juce::File file (TARSINE_README_PATH);
    EXPECT_TRUE (file.existsAsFile()) << file.getFullPathName();
    return file.loadFileAsString();
}

// The text under "## heading", up to the next heading of that level.
juce::String section (const juce::String& text, const juce::String& heading)
{
    const auto start = text.indexOf ("\n## " + heading + "\n");
    if (start < 0)
        return {};

    const auto body = text.substring (start + heading.length() + 5);
    const auto end = body.indexOf ("\n## ");
    return end < 0 ? body : body.substring (0, end);
}

std::vector<ReadmeRow> parameterRows()
{
    std::vector<ReadmeRow> rows;
    auto lines = juce::StringArray::fromLines (section (readme(), "Parameters"));
    lines.removeEmptyStrings();

    int tableLine = 0;
    for (const auto& line : lines)
    {
        if (! line.startsWith ("|"))
            continue;
        if (tableLine++ < 2) // the header and its separator
            continue;

        auto cells = juce::StringArray::fromTokens (line.substring (1).upToLastOccurrenceOf ("|", false, false), "|", "");
        cells.trim();
        EXPECT_EQ (cells.size(), 6) << line;
        while (cells.size() < 6)
            cells.add ({});
        rows.push_back ({ cells[0], cells[1], cells[2], cells[3], cells[4], cells[5] });
    }
    return rows;
}

int tableIndexOf (const juce::String& id)
{
    for (int row = 0; row < numParameters; ++row)
        if (parameterIds[row] == id)
            return row;
    return -1;
}

float numberIn (const juce::String& text)
{
    EXPECT_TRUE (text.isNotEmpty() && text.containsOnly ("-0123456789.")) << "\"" << text << "\" is not a plain number";
    return text.getFloatValue();
}

void expectRangeAndDefault (juce::RangedAudioParameter& parameter, const ReadmeRow& row)
{
    const auto& range = parameter.getNormalisableRange();
    const float defaultValue = range.convertFrom0to1 (parameter.getDefaultValue());

    if (dynamic_cast<juce::AudioParameterBool*> (&parameter) != nullptr)
    {
        EXPECT_EQ (row.range, parameter.getAllValueStrings().joinIntoString (", ")) << row.name;
        EXPECT_EQ (row.defaultValue, parameter.getText (parameter.getDefaultValue(), 100)) << row.name;
        return;
    }

    static const std::regex pattern { R"(^(\S+) to (\S+), step (\S+)$)" };
    std::smatch match;
    const auto text = row.range.toStdString();
    ASSERT_TRUE (std::regex_match (text, match, pattern)) << row.name << ": \"" << text << "\"";

    EXPECT_FLOAT_EQ (numberIn (match[1].str()), range.start) << row.name;
    EXPECT_FLOAT_EQ (numberIn (match[2].str()), range.end) << row.name;
    EXPECT_FLOAT_EQ (numberIn (match[3].str()), range.interval) << row.name;
    EXPECT_FLOAT_EQ (numberIn (row.defaultValue), defaultValue) << row.name;
}

// Hosts see no unit, so the unit is the suffix the editor's knobs show. A parameter without
// one gives its unit in its name ("LUFS Target") or has none.
void expectUnit (juce::RangedAudioParameter& parameter, const ReadmeRow& row)
{
    const int index = tableIndexOf (parameter.getParameterID());
    ASSERT_GE (index, 0) << row.name;
    const auto suffix = parameterUnits[index].trim();

    if (suffix.isNotEmpty())
    {
        EXPECT_EQ (row.unit, suffix) << row.name;
    }
    else if (row.unit != noUnit)
    {
        EXPECT_TRUE (juce::StringArray::fromTokens (row.name, false).contains (row.unit))
            << row.name << ": the code gives no unit, the README \"" << row.unit << "\"";
    }
}

// What the plug-in gives out over a few seconds of a loud-and-quiet stereo programme: every
// output sample, then the readings of the gain-reduction and loudness meters.
std::vector<float> render (int changedRow, float changedValue)
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;
    constexpr int numBlocks = (int) (5.0 * rate) / blockSize;

    auto p = makeProcessor();
    if (changedRow >= 0)
        setRawValue (*p, changedRow, changedValue);
    p->prepareToPlay (rate, blockSize);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    std::vector<float> out;
    int64_t position = 0;

    for (int block = 0; block < numBlocks; ++block)
    {
        for (int i = 0; i < blockSize; ++i, ++position)
        {
            // Alternately loud and near silent, so the freeze gate and the leveller both act;
            // a bass tone on the left only, so that folding the bass to mono shows.
            const bool loud = (position / 24000) % 3 != 2;
            const float level = loud ? 0.4f : 0.002f;
            const float bass = 0.3f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 50.0 * (double) position / rate);
            buffer.setSample (0, i, level * (noiseSample (position) + bass));
            buffer.setSample (1, i, level * noiseSample (position + 7919));
        }

        p->processBlock (buffer, midi);
        for (int ch = 0; ch < 2; ++ch)
            out.insert (out.end(), buffer.getReadPointer (ch), buffer.getReadPointer (ch) + blockSize);
    }

    for (int meter = 0; meter < GainReductionMeters::numMeters; ++meter)
        out.push_back (p->engine.getGainReductionDb (meter));
    out.push_back (p->engine.getMomentaryLoudness());
    out.push_back (p->engine.getShortTermLoudness());
    out.push_back (p->engine.getIntegratedLoudness());
    return out;
}

int countDifferences (const std::vector<float>& a, const std::vector<float>& b)
{
    int count = 0;
    for (size_t i = 0; i < a.size(); ++i)
        count += std::memcmp (&a[i], &b[i], sizeof (float)) != 0 ? 1 : 0;
    return count;
}
} // namespace

TEST (ReadmeParameters, TableListsEveryParameterOnceWithItsRangeUnitAndDefault)
{
    const auto rows = parameterRows();
    auto p = makeProcessor();

    std::map<juce::String, int> timesListed;
    for (const auto& row : rows)
        ++timesListed[row.name];

    for (auto* each : p->getParameters())
    {
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (each);
        ASSERT_NE (parameter, nullptr);
        const auto name = parameter->getName (100);
        EXPECT_EQ (timesListed[name], 1) << "\"" << name << "\" is listed " << timesListed[name] << " times";
    }

    for (const auto& row : rows)
    {
        auto* parameter = p->parameters.getParameter (row.name);
        if (parameter == nullptr || parameter->getName (100) != row.name)
        {
            ADD_FAILURE() << "the README lists \"" << row.name << "\", which the plug-in does not have";
            continue;
        }

        expectRangeAndDefault (*parameter, row);
        expectUnit (*parameter, row);
        EXPECT_TRUE (row.effect.isNotEmpty()) << row.name;
    }
}

// A row that says a parameter does not change the sound must be right, and so must every
// other row in implying that it does: each parameter is moved to the end of its range farthest
// from its default (a switch to its other state) and the output compared with the default's.
TEST (ReadmeParameters, ThoseSaidNotToChangeTheSoundLeaveOutputAndMetersBitIdentical)
{
    const auto rows = parameterRows();
    ASSERT_EQ ((int) rows.size(), numParameters);
    const auto reference = render (-1, 0.0f);

    for (const auto& row : rows)
    {
        const int index = tableIndexOf (row.name);
        ASSERT_GE (index, 0) << row.name;

        const auto& range = parameterRanges[index];
        const float defaultValue = parameterDefaults[index];
        const float farEnd = std::abs (range.end - defaultValue) >= std::abs (range.start - defaultValue) ? range.end : range.start;
        const bool saysUnchanged = row.effect.startsWith ("Does not change the sound");

        const int differences = countDifferences (render (index, farEnd), reference);
        if (saysUnchanged)
            EXPECT_EQ (differences, 0) << row.name << " = " << farEnd << " changed " << differences << " values";
        else
            EXPECT_GT (differences, 0) << row.name << " = " << farEnd << " changed nothing";
    }
}

TEST (ReadmeParameters, PresetsParagraphGivesTheFactoryCountTheFolderAndTheExtension)
{
    const auto text = section (readme(), "Presets").toStdString();

    std::smatch match;
    ASSERT_TRUE (std::regex_search (text, match, std::regex (R"((\d+) factory presets)")));
    EXPECT_EQ (std::stoul (match[1].str()), defaultPresets.size());

    ASSERT_TRUE (std::regex_search (text, match, std::regex (R"(`(~/[^`]+)`)")));
    EXPECT_EQ (juce::File (match[1].str()), presetsDirectory) << match[1].str();

    EXPECT_NE (text.find ("`" + presetFileExtension.toStdString() + "`"), std::string::npos);
}
