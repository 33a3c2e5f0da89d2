/*
 * Declares the look-and-feel shared by the editor's widgets. It derives from JUCE's LookAndFeel_V4
 * and overrides only drawing, font and layout hooks, so any hook not listed here keeps the V4
 * behaviour. JUCE calls these hooks while painting any component whose look-and-feel is set to an
 * instance. The class declares no data members.
 */
#pragma once
#include <juce_gui_basics/juce_gui_basics.h>

// The drawing of the editor's framework widgets: knobs, the freeze slider, buttons and tick boxes,
// the title menu's combo box and popup, the tab buttons and alert windows (above all the About
// window's title). Each owner keeps its own instance.
class VornLookAndFeel : public juce::LookAndFeel_V4
{
public:
    VornLookAndFeel() = default;

    // Paints the face of JUCE's standard buttons; the two flags carry JUCE's hover and pressed
    // states.
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    // JUCE's ToggleButton calls this with the box rectangle in floats, so a tick box of any size
    // can be drawn.
    void drawTickBox (juce::Graphics&, juce::Component&, float x, float y, float w, float h,
                      bool ticked, bool isEnabled, bool shouldDrawButtonAsHighlighted,
                      bool shouldDrawButtonAsDown) override;

    // Draws linear sliders such as the freeze slider; sliderPos is the thumb's pixel position
    // along the track, not the slider's value.
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle,
                           juce::Slider&) override;
    // JUCE uses the thumb radius to inset the track of a linear slider, so it has to agree with
    // what drawLinearSlider paints.
    int getSliderThumbRadius (juce::Slider&) override;
    // sliderPosProportional runs from 0 to 1, and the two angles are in radians, taken from the
    // slider's rotary parameters.
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;
    // Decides where the slider body and its text box sit inside the slider's bounds.
    juce::Slider::SliderLayout getSliderLayout (juce::Slider&) override;

    // Draws the closed combo box; the four button values give the area of its arrow button.
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                       int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;

    // This hook and the two that follow shape the popup; the ideal item size feeds JUCE's layout
    // of the popup before any item is drawn.
    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                            bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                            const juce::String& shortcutKeyText, const juce::Drawable* icon,
                            const juce::Colour* textColour) override;
    void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                    int& idealWidth, int& idealHeight) override;

    // Draws one tab of the bar; the tab's font comes from getTabButtonFont at the requested
    // height.
    void drawTabButton (juce::TabBarButton&, juce::Graphics&, bool isMouseOver, bool isMouseDown) override;
    juce::Font getTabButtonFont (juce::TabBarButton&, float height) override;

    // textArea is where JUCE has already laid out the message text of the alert window.
    void drawAlertBox (juce::Graphics&, juce::AlertWindow&, const juce::Rectangle<int>& textArea,
                       juce::TextLayout&) override;
    // These three fonts are asked for when JUCE sizes and lays out an alert window's title, its
    // message and its other text.
    juce::Font getAlertWindowTitleFont() override;
    juce::Font getAlertWindowMessageFont() override;
    juce::Font getAlertWindowFont() override;

private:
    void drawAboutTitle (juce::Graphics&, juce::AlertWindow&, juce::Rectangle<int> bounds, int iconSpace);

    // Copying is disabled, so each owner holds its own instance as a member.
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VornLookAndFeel)
};
