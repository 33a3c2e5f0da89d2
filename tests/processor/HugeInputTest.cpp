// A glitch upstream can hand the plug-in samples far beyond full scale that are still finite. The
// engine bounds its input at +-4, but the bypass's dry delay and crossfade, the level meters and a
// mono layout's pass-through carry such samples as they are. None of them may turn a finite input
// into NaN or infinity, and once the glitch has passed, the output must be, bit for bit, what the
// same programme gives with the glitch bounded as the engine bounds it.
#include "ProcessorFixture.h"

#include <array>
#include <cstring>
#include <limits>

namespace
{
constexpr float largest = std::numeric_limits<float>::max();
constexpr float tiny = std::numeric_limits<float>::denorm_min();

// Noise of about 0.2 RMS, different on each channel.
float programme (int channel, int64_t i) { return 0.7f * noiseSample (i + channel * 7777777); }

struct Glitch
{
    const char* name;
    int64_t start;
    int64_t length;
    float (*value) (int channel, int64_t offset, float programmeSample);
};

const Glitch glitches[] = {
    { "-2e38 and +2e38 two samples apart on the left", 1000, 3,
      [] (int ch, int64_t k, float x) { return ch == 0 && k == 0 ? -2.0e38f : (ch == 0 && k == 2 ? 2.0e38f : x); } },
    { "-FLT_MAX and +FLT_MAX two samples apart, opposite on the right", 1500, 3,
      [] (int ch, int64_t k, float x) { return k == 1 ? x : ((k == 0) == (ch == 0) ? -largest : largest); } },
    { "100 samples alternating between +-FLT_MAX", 4000, 100,
      [] (int ch, int64_t k, float) { return (k + ch) % 2 == 0 ? largest : -largest; } },
    { "3000 samples of 1e38", 3100, 3000, [] (int, int64_t, float) { return 1.0e38f; } },
    { "3000 samples of -FLT_MAX", 3100, 3000, [] (int, int64_t, float) { return -largest; } },
    { "a whole block of huge values and one sample either side", 2879, 482,
      [] (int, int64_t, float x) { return x < 0.0f ? -3.0e38f : 3.0e38f; } },
    { "-0, subnormals and huge values side by side", 2000, 64,
      [] (int ch, int64_t k, float)
      {
          const float pattern[] = { -0.0f, largest, tiny, -largest, -tiny, 0.0f, 2.0e38f, -0.0f, -3.0e38f };
          return pattern[(size_t) (k + ch) % std::size (pattern)];
      } },
};

enum class Mode
{
    processing,
    ownBypass,              // set before the start, so its ramp is still running early on
    hostBypass,
    ownBypassTurnsOn,       // at the block where the glitch begins, so the ramp carries it
    ownBypassTurnsOff,
    hostBypassTurnsOn,      // the crossfade's wet side is then the raw input as well
    parameterMoves          // Master Out changes in the glitch's first block
};

struct Blocks
{
    int prepared;
    int host;
    bool levelsPost;
    double rate; // at some rates the crossfade's two gains add up to a little more than 1
};

const Blocks blockChoices[] = {
    { 480, 480, false, 48000.0 }, { 64, 64, true, 96000.0 }, { 512, 1000, false, 44100.0 },
    { 480, 333, true, 88200.0 },  { 256, 256, false, 96000.0 },
};

struct Case
{
    const Glitch& glitch;
    Mode mode;
    bool mono;
    Blocks blocks;

    int64_t rampSamples() const { return (int64_t) (0.05 * blocks.rate); } // the bypass crossfade

    int64_t comparedFrom() const
    {
        return glitch.start + glitch.length + TarsineR7AudioProcessor::latencySamples + rampSamples() + blocks.host;
    }

    int64_t total() const { return comparedFrom() + (int64_t) blocks.rate / 2; }
};

struct Render
{
    std::array<std::vector<float>, 2> output;
    int64_t nonFiniteSamples = 0;
    int nonFiniteReadings = 0;
    std::string firstNonFiniteReading;
};

// Everything the editor reads from the processor and its engine. A loudness of minus infinity is
// the core's reading of silence (nothing measured yet), which the editor shows as its floor.
void readWhatTheEditorReads (TarsineR7AudioProcessor& p, Render& r, int64_t position)
{
    const auto check = [&] (float value, const std::string& what, bool silenceReadsMinusInfinity = false)
    {
        if (std::isfinite (value) || (silenceReadsMinusInfinity && value == -std::numeric_limits<float>::infinity()))
            return;

        if (r.nonFiniteReadings++ == 0)
            r.firstNonFiniteReading = what + " = " + std::to_string (value) + " at sample " + std::to_string (position);
    };

    for (int ch : { 0, 1 })
    {
        check (p.getPeakLevelDb (ch), "peak level " + std::to_string (ch));
        check (p.getRmsLevelDb (ch), "RMS level " + std::to_string (ch));
    }

    for (int m = 0; m < GainReductionMeters::numMeters; ++m)
        check (p.engine.getGainReductionDb (m), "gain reduction " + std::to_string (m));

    check (p.engine.getMomentaryLoudness(), "momentary loudness", true);
    check (p.engine.getShortTermLoudness(), "short-term loudness", true);
    check (p.engine.getIntegratedLoudness(), "integrated loudness", true);
}

// The case's programme with its glitch, or with the glitch bounded at +-4 as the engine sees it.
Render render (const Case& c, bool boundGlitch)
{
    auto p = makeProcessor();
    const int channels = c.mono ? 1 : 2;

    if (c.mono)
    {
        juce::AudioProcessor::BusesLayout mono;
        mono.inputBuses.add (juce::AudioChannelSet::mono());
        mono.outputBuses.add (juce::AudioChannelSet::mono());
        EXPECT_TRUE (p->setBusesLayout (mono));
    }

    p->setLevelsPost (c.blocks.levelsPost);
    p->setBypass (c.mode == Mode::ownBypass || c.mode == Mode::ownBypassTurnsOff);
    p->prepareToPlay (c.blocks.rate, c.blocks.prepared);

    Render r;
    juce::AudioBuffer<float> buffer (channels, c.blocks.host);
    juce::MidiBuffer midi;
    bool glitchReached = false;

    for (int64_t start = 0; start < c.total();)
    {
        const int n = (int) std::min<int64_t> (c.blocks.host, c.total() - start);
        buffer.setSize (channels, n, false, false, true);

        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < n; ++i)
            {
                const int64_t k = start + i - c.glitch.start;
                float x = programme (ch, start + i);

                if (k >= 0 && k < c.glitch.length)
                    x = c.glitch.value (ch, k, x);

                buffer.setSample (ch, i, boundGlitch ? juce::jlimit (-4.0f, 4.0f, x) : x);
            }

        const bool glitchBegins = ! glitchReached && start + n > c.glitch.start;
        glitchReached = glitchReached || glitchBegins;

        if (glitchBegins && c.mode == Mode::ownBypassTurnsOn)
            p->setBypass (true);
        if (glitchBegins && c.mode == Mode::ownBypassTurnsOff)
            p->setBypass (false);
        if (glitchBegins && c.mode == Mode::parameterMoves)
            setRawValue (*p, masterOutRow, -6.0f);

        if (c.mode == Mode::hostBypass || (c.mode == Mode::hostBypassTurnsOn && glitchReached))
            p->processBlockBypassed (buffer, midi);
        else
            p->processBlock (buffer, midi);

        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < n; ++i)
            {
                const float y = buffer.getSample (ch, i);
                r.nonFiniteSamples += std::isfinite (y) ? 0 : 1;
                r.output[(size_t) ch].push_back (y);
            }

        readWhatTheEditorReads (*p, r, start + n);
        start += n;
    }

    return r;
}

const char* modeName (Mode m)
{
    switch (m)
    {
        case Mode::processing: return "processing";
        case Mode::ownBypass: return "own bypass";
        case Mode::hostBypass: return "host bypass";
        case Mode::ownBypassTurnsOn: return "own bypass turns on in the glitch";
        case Mode::ownBypassTurnsOff: return "own bypass turns off in the glitch";
        case Mode::hostBypassTurnsOn: return "host bypass turns on in the glitch";
        case Mode::parameterMoves: return "Master Out moves in the glitch";
    }

    return "";
}
} // namespace

TEST (HugeInput, FiniteSamplesOfAnySizeGiveFiniteOutputAndReadingsAndPassWithoutTrace)
{
    const Mode modes[] = { Mode::processing, Mode::ownBypass, Mode::hostBypass, Mode::ownBypassTurnsOn,
                           Mode::ownBypassTurnsOff, Mode::hostBypassTurnsOn, Mode::parameterMoves };
    size_t choice = 0;

    for (const auto& glitch : glitches)
        for (const auto mode : modes)
            for (const bool mono : { false, true })
            {
                const Case c { glitch, mode, mono, blockChoices[choice++ % std::size (blockChoices)] };
                SCOPED_TRACE (std::string (glitch.name) + ", " + modeName (mode) + (mono ? ", mono" : ", stereo") + ", blocks of "
                              + std::to_string (c.blocks.host) + " prepared for " + std::to_string (c.blocks.prepared) + " at "
                              + std::to_string ((int) c.blocks.rate) + " Hz");

                const Render disturbed = render (c, false);
                const Render bounded = render (c, true);

                EXPECT_EQ (disturbed.nonFiniteSamples, 0);
                EXPECT_EQ (disturbed.nonFiniteReadings, 0) << "first: " << disturbed.firstNonFiniteReading;

                int64_t differing = 0;
                float peak = 0.0f;

                for (size_t ch = 0; ch < (mono ? 1u : 2u); ++ch)
                    for (auto i = (size_t) c.comparedFrom(); i < bounded.output[ch].size(); ++i)
                    {
                        differing += std::memcmp (&disturbed.output[ch][i], &bounded.output[ch][i], sizeof (float)) == 0 ? 0 : 1;
                        peak = std::max (peak, std::abs (bounded.output[ch][i]));
                    }

                EXPECT_EQ (differing, 0) << "samples differing after the glitch has passed";
                EXPECT_GT (peak, 0.05f) << "the comparison needs signal";
            }
}
