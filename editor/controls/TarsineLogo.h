#pragma once
#include <memory>
#include <juce_gui_basics/juce_gui_basics.h>

// The product logo, scaled to fit the component and centred.
class TarsineLogo : public juce::Component
{
public:
    TarsineLogo();

    void paint (juce::Graphics& g) override;

    bool hasDrawable() const noexcept { return drawable != nullptr; }

private:
    std::unique_ptr<juce::Drawable> drawable;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TarsineLogo)
};
