#pragma once
#include <juce_gui_basics/juce_gui_basics.h>

// The content of the About window: the logo and the version text above a link to the
// product's page. Its owner sets versionText and the label's text before showing it.
class VornAbout : public juce::Component
{
public:
    static const juce::String productPageAddress;

    VornAbout();

    void paint (juce::Graphics&) override;
    void resized() override;

    std::unique_ptr<juce::Drawable> logo;
    juce::Label label;
    juce::String versionText;
    juce::HyperlinkButton hyperlink;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VornAbout)
};
