#pragma once
#include <atomic>
#include <optional>
#include <juce_gui_basics/juce_gui_basics.h>
#include "editor/loudness/LoudnessConstants.h"

// The bar of the loudness multi-meter: integrated, short-term and momentary loudness stacked
// upward (solid accent, translucent accent, translucent grey), each part drawn only where its
// value exceeds everything below it, plus a marker at the held momentary peak.
class LUFSMultiPaint : public juce::Component
{
public:
    LUFSMultiPaint() = default;

    void setRange (float minimumLufs, float maximumLufs);
    void paint (juce::Graphics&) override;

    // The heights of the three stacked segments inside the outline, bottom first.
    struct Segments { int integrated = 0, shortTerm = 0, momentary = 0; };
    Segments getSegments() const;

    // Top edge of the peak marker, or nothing when the marker is not drawn.
    std::optional<float> getPeakMarkerY() const;

    std::atomic<float> integrated { loudness::emptyBarValue };
    std::atomic<float> shortTerm { loudness::emptyBarValue };
    std::atomic<float> momentary { loudness::emptyBarValue };
    float minLufs = loudness::defaultTarget - 4.0f;
    float maxLufs = loudness::defaultTarget + 4.0f;
    bool showPeak = true;
    float peak = loudness::emptyBarValue;
};
