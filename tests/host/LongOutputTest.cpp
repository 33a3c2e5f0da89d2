#include "offline_host/DemoProgramme.h"
#include "offline_host/FileDescriptorStream.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>

using namespace offlinehost;

// The system moves at most about 2 GiB in one write call and says how much it moved; a stream
// that took the shorter count for a failure could not write a long programme in one piece.
// Untouched zeroed memory costs nothing to hold, and the null device nothing to fill.
TEST (LongOutput, OneWriteOfMoreThanTwoGigabytesGoesThroughWhole)
{
    constexpr size_t bytes = (size_t) 5 << 29; // 2.5 GiB
    const std::unique_ptr<char, decltype (&std::free)> zeros (static_cast<char*> (std::calloc (bytes, 1)), &std::free);
    ASSERT_NE (zeros, nullptr);

    FileDescriptorStream stream (::open ("/dev/null", O_WRONLY | O_CLOEXEC));
    EXPECT_TRUE (stream.write (zeros.get(), bytes));
    EXPECT_EQ (stream.getPosition(), (juce::int64) bytes);
    EXPECT_FALSE (stream.failed()) << stream.errorMessage();
    EXPECT_TRUE (stream.close());
}

// A failure keeps the system's reason, and nothing is written after it.
TEST (LongOutput, AFailedWriteKeepsTheSystemsReason)
{
    FileDescriptorStream stream (::open ("/dev/full", O_WRONLY | O_CLOEXEC));
    const char bytes[4096] {};
    EXPECT_FALSE (stream.write (bytes, sizeof (bytes)));
    EXPECT_TRUE (stream.failed());
    EXPECT_EQ (stream.errorMessage(), "No space left on device");
    EXPECT_FALSE (stream.close());
}

// The demo programme is made a piece at a time for files of hours: cut into pieces of any length,
// including pieces that span the joins of its sections, it is the same sample for sample.
TEST (LongOutput, TheDemoProgrammeIsTheSameHoweverItIsCut)
{
    for (const double rate : { 44100.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        const auto whole = generateDemoProgramme (rate, 7.3);
        ASSERT_EQ (whole.getNumSamples(), (int) std::lround (7.3 * rate));

        DemoProgramme programme (rate, 7.3);
        juce::AudioBuffer<float> piece (2, 7777);
        for (int start = 0, size = 1; programme.framesLeft() > 0; size = size * 3 % 7777 + 1)
        {
            const auto count = (int) std::min<juce::int64> (size, programme.framesLeft());
            programme.render (piece, count);
            for (int ch = 0; ch < 2; ++ch)
                ASSERT_EQ (std::memcmp (piece.getReadPointer (ch), whole.getReadPointer (ch, start), sizeof (float) * (size_t) count), 0)
                    << "frames from " << start;
            start += count;
        }
    }
}
