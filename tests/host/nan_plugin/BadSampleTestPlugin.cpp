/*
 * Builds a test audio plugin that leaves the signal untouched except for one output frame, so a
 * host's handling of NaN, infinite or huge samples can be checked. Three parameters pick the
 * frame, the channels and the value. processBlock reads them on every block and keeps a running
 * frame count, which prepareToPlay resets to zero; that count is how a frame number is turned into
 * an index inside whichever block holds it. createPluginFilter is the entry point the plugin
 * wrapper calls to make the instance.
 */
#include <juce_audio_processors/juce_audio_processors.h>

#include <limits>

namespace
{
// Passes its input through, but for one frame of its output: there it writes the chosen value on
// the chosen channels. The frame is counted from the start of playback, as the host's output is.
// "largest" writes the largest float with alternating signs on that frame and the next, which
// are finite but overflow any interpolation that adds them up.
class BadSampleTestPlugin : public juce::AudioProcessor
{
public:
    BadSampleTestPlugin()
        : AudioProcessor (BusesProperties()
                              .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                              .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    {
        // Frame numbers run from 0 to 1000000, with a default of 1000; the { name, 1 } pair is a
        // JUCE ParameterID with version hint 1.
        addParameter (frame = new juce::AudioParameterInt ({ "Bad Frame", 1 }, "Bad Frame", 0, 1000000, 1000));
        addParameter (channel = new juce::AudioParameterChoice ({ "Bad Channel", 1 }, "Bad Channel",
                                                                { "left", "right", "both" }, 0));
        addParameter (value = new juce::AudioParameterChoice ({ "Bad Value", 1 }, "Bad Value",
                                                              { "NaN", "+inf", "-inf", "largest" }, 0));
    }

    const juce::String getName() const override { return "BadSampleTestPlugin"; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    double getTailLengthSeconds() const override { return 0.0; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    bool hasEditor() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override
    {
        const auto in = layouts.getMainInputChannelSet(), out = layouts.getMainOutputChannelSet();
        // Input and output must match and be mono or stereo; on a mono layout "right" (index 1)
        // matches no channel, so nothing is written.
        return in == out && (in == juce::AudioChannelSet::mono() || in == juce::AudioChannelSet::stereo());
    }

    void prepareToPlay (double, int) override { position = 0; }
    void releaseResources() override {}

    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
    {
        const auto frames = buffer.getNumSamples();
        const auto largest = std::numeric_limits<float>::max();
        const float values[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                 -std::numeric_limits<float>::infinity(), largest };

        // Visits one frame, or two for "largest": with frame 1000 the loop covers 1000 and 1001. A
        // frame outside this block is skipped, so a pair split across two blocks is written half
        // in each.
        for (juce::int64 bad = frame->get(), last = bad + (value->getIndex() == 3 ? 1 : 0); bad <= last; ++bad)
        {
            if (bad < position || bad >= position + frames)
                continue;

            const auto i = (int) (bad - position);
            // For "largest" the chosen frame gets +max and the one after it gets -max; every other
            // choice indexes values, whose order matches the choice list.
            const auto sample = value->getIndex() == 3 ? (bad == frame->get() ? largest : -largest) : values[value->getIndex()];
            // Choice 2 ("both") matches every channel; choices 0 and 1 match only the channel with
            // that index.
            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                if (channel->getIndex() == 2 || channel->getIndex() == ch)
                    buffer.setSample (ch, i, sample);
        }

        // Keeps position equal to the absolute frame of the next block's first sample: after two
        // blocks of 512 it is 1024.
        position += frames;
    }

private:
    juce::AudioParameterInt* frame = nullptr;
    juce::AudioParameterChoice* channel = nullptr;
    juce::AudioParameterChoice* value = nullptr;
    juce::int64 position = 0;
};
} // namespace

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new BadSampleTestPlugin();
}
