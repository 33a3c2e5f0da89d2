/*
 * Draws the editor's controls in their own style on top of the framework's V4 look-and-feel. It
 * covers filled buttons whose corners follow their connected edges, round tick marks, a triangular
 * pointer for linear sliders, arc knobs with the value in the middle, text-only combo boxes, dark
 * popup menus, gradient tabs and the About window's title. Every font comes from the shared custom
 * typeface at a fixed height. drawAlertBox draws as the framework does for every alert window
 * except an AboutAlertWindow, whose title it replaces through drawAboutTitle.
 */
#include "editor/VornLookAndFeel.h"

#include "editor/AboutAlertWindow.h"
#include "editor/CustomFont.h"
#include "editor/DarkPopupMenuItem.h"
#include "editor/Palette.h"

namespace
{
// Strokes an arc between two angles around a centre, as a new sub-path, with rounded ends.
void strokeArc (juce::Graphics& g, float cx, float cy, float radius, float fromAngle, float toAngle,
                float lineWidth)
{
    juce::Path arc;
    arc.addCentredArc (cx, cy, radius, radius, 0.0f, fromAngle, toAngle, true);
    g.strokePath (arc, juce::PathStrokeType (lineWidth, juce::PathStrokeType::curved,
                                             juce::PathStrokeType::rounded));
}
} // namespace

//==============================================================================
void VornLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                            bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    // The colour passed in is ignored. Every button starts from the box background, more saturated
    // while it or a child has keyboard focus, and half transparent when disabled.
    auto baseColour = boxBackgroundColour.withMultipliedSaturation (button.hasKeyboardFocus (true) ? 1.3f : 0.9f)
                                         .withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.5f);

    // Pressed buttons shift further from the base than hovered ones (0.2 against 0.05).
    if (shouldDrawButtonAsDown)
        baseColour = baseColour.contrasting (0.2f);
    else if (shouldDrawButtonAsHighlighted)
        baseColour = baseColour.contrasting (0.05f);

    g.setColour (baseColour);

    constexpr float cornerSize = 2.0f;
    // Half a pixel in on each side keeps the anti-aliased edge within the bounds.
    const auto bounds = button.getLocalBounds().toFloat().reduced (0.5f);
    const bool flatOnLeft = button.isConnectedOnLeft();
    const bool flatOnRight = button.isConnectedOnRight();
    const bool flatOnTop = button.isConnectedOnTop();
    const bool flatOnBottom = button.isConnectedOnBottom();

    if (! (flatOnLeft || flatOnRight || flatOnTop || flatOnBottom))
    {
        g.fillRoundedRectangle (bounds, cornerSize);
        return;
    }

    juce::Path path;
    // A corner stays rounded only if neither edge meeting there is connected: a button connected
    // on its left gets square top-left and bottom-left corners.
    path.addRoundedRectangle (bounds.getX(), bounds.getY(), bounds.getWidth(), bounds.getHeight(),
                              cornerSize, cornerSize,
                              ! (flatOnLeft || flatOnTop), ! (flatOnRight || flatOnTop),
                              ! (flatOnLeft || flatOnBottom), ! (flatOnRight || flatOnBottom));
    g.fillPath (path);
}

void VornLookAndFeel::drawTickBox (juce::Graphics& g, juce::Component& component, float x, float y, float w,
                                   float h, bool ticked, bool, bool, bool)
{
    // A ring with a filled disc inset by a fifth of the width: a 20 px box gives a 1 px ring and a
    // 12 px disc.
    const juce::Rectangle<float> outer (x, y, w, h);
    const float inset = 0.2f * w;
    const juce::Rectangle<float> inner (x + inset, y + inset, juce::jmax (0.0f, w - 2.0f * inset),
                                        juce::jmax (0.0f, h - 2.0f * inset));

    auto drawMark = [&] (juce::Colour colour)
    {
        g.setColour (colour);
        g.drawEllipse (outer, 0.05f * w);
        g.fillEllipse (inner);
    };

    // The disabled colour is always drawn, and a ticked box paints the accent over it.
    drawMark (component.findColour (juce::ToggleButton::tickDisabledColourId));

    if (ticked)
        drawMark (accentColour);
}

//==============================================================================
void VornLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int, int width, int height, float sliderPos,
                                        float, float, juce::Slider::SliderStyle, juce::Slider& slider)
{
    // The pointer travels over a fixed 67...337 band whatever the slider's real height, so that it
    // lines up with the level meter's scale beside it.
    const float yMid = 67.0f + sliderPos * 270.0f / static_cast<float> (height);

    // A right-pointing triangle 18 px tall whose tip reaches 2 px past the slider width. For a 300
    // px tall slider at position 150, yMid is 67 + 150 x 270 / 300 = 202.
    juce::Path pointer;
    pointer.addTriangle (static_cast<float> (x), yMid - 9.0f,
                         static_cast<float> (x), yMid + 9.0f,
                         static_cast<float> (x + width + 2), yMid);
    g.setColour (slider.findColour (juce::Slider::thumbColourId));
    g.fillPath (pointer);
}

int VornLookAndFeel::getSliderThumbRadius (juce::Slider&)
{
    return 5;
}

void VornLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                        float sliderPos, float rotaryStartAngle, float rotaryEndAngle,
                                        juce::Slider& slider)
{
    // A 3 px margin around the knob. A 60 x 60 slider gives a 54 px circle with radius 27, a line
    // width of min(13.5, 8) = 8, and an arc radius of 23 so the stroke stays inside.
    const juce::Rectangle<float> inner (static_cast<float> (x + 3), static_cast<float> (y + 3),
                                        static_cast<float> (juce::jmax (width - 6, 0)),
                                        static_cast<float> (juce::jmax (height - 6, 0)));
    const float cx = inner.getCentreX();
    const float cy = inner.getCentreY();

    const float radius = juce::jmin (inner.getWidth(), inner.getHeight()) / 2.0f;
    const float lineWidth = juce::jmin (radius / 2.0f, 8.0f);
    const float arcRadius = radius - lineWidth / 2.0f;
    // The value's angle, with sliderPos as the 0 to 1 proportion between the start and end angles.
    const float toAngle = rotaryStartAngle + sliderPos * (rotaryEndAngle - rotaryStartAngle);

    g.setColour (slider.findColour (juce::Slider::rotarySliderOutlineColourId));
    strokeArc (g, cx, cy, arcRadius, rotaryStartAngle, rotaryEndAngle, lineWidth);

    // The value arc is drawn only when the slider is enabled; a disabled knob shows just the track
    // and the thumb.
    if (slider.isEnabled())
    {
        g.setColour (slider.findColour (juce::Slider::rotarySliderFillColourId));
        strokeArc (g, cx, cy, arcRadius, rotaryStartAngle, toAngle, lineWidth);
    }

    const float thumbDiameter = 1.6f * lineWidth;
    // Slider angles count clockwise from twelve o'clock, while cos and sin start at three o'clock,
    // hence the quarter-turn shift.
    const juce::Point<float> thumbCentre (cx + arcRadius * std::cos (toAngle - juce::MathConstants<float>::halfPi),
                                          cy + arcRadius * std::sin (toAngle - juce::MathConstants<float>::halfPi));
    g.setColour (slider.findColour (juce::Slider::thumbColourId));
    g.fillEllipse (juce::Rectangle<float> (thumbDiameter, thumbDiameter).withCentre (thumbCentre));

    g.setColour (textColour);
    g.setFont (getCustomFont().withHeight (15.0f));
    // The value text is fitted over the whole slider rectangle, so it sits centred inside the
    // ring.
    g.drawFittedText (slider.getTextFromValue (slider.getValue()), x, y, width, height,
                      juce::Justification::centred, 1);
}

juce::Slider::SliderLayout VornLookAndFeel::getSliderLayout (juce::Slider& slider)
{
    const auto textBoxPos = slider.getTextBoxPosition();
    const bool textAtSide = textBoxPos == juce::Slider::TextBoxLeft || textBoxPos == juce::Slider::TextBoxRight;
    // A side text box always leaves at least 30 px of width for the slider, and a top or bottom
    // box leaves 15 px of height. A 100 px wide slider asking for an 80 px box on its left gets
    // 70.
    const int minXSpace = textAtSide ? 30 : 0;
    const int minYSpace = textAtSide ? 0 : 15;

    const auto localBounds = slider.getLocalBounds();
    const int textBoxWidth = juce::jmax (0, juce::jmin (slider.getTextBoxWidth(), localBounds.getWidth() - minXSpace));
    const int textBoxHeight = juce::jmax (0, juce::jmin (slider.getTextBoxHeight(), localBounds.getHeight() - minYSpace));

    juce::Slider::SliderLayout layout;

    if (textBoxPos != juce::Slider::NoTextBox)
    {
        // A bar slider shows its text across its whole area.
        if (slider.isBar())
        {
            layout.textBoxBounds = localBounds;
        }
        else
        {
            layout.textBoxBounds.setSize (textBoxWidth, textBoxHeight);

            if (textBoxPos == juce::Slider::TextBoxLeft)
                layout.textBoxBounds.setX (0);
            else if (textBoxPos == juce::Slider::TextBoxRight)
                layout.textBoxBounds.setX (localBounds.getWidth() - textBoxWidth);
            else
                layout.textBoxBounds.setX ((localBounds.getWidth() - textBoxWidth) / 2);

            if (textBoxPos == juce::Slider::TextBoxAbove)
                layout.textBoxBounds.setY (0);
            else if (textBoxPos == juce::Slider::TextBoxBelow)
                layout.textBoxBounds.setY (localBounds.getHeight() - textBoxHeight);
            else
                layout.textBoxBounds.setY ((localBounds.getHeight() - textBoxHeight) / 2);
        }
    }

    // Unlike the framework's layout, the slider area is not indented by the thumb radius.
    layout.sliderBounds = localBounds;

    // The slider gets whatever the text box does not take, and a bar slider is inset by 1 px all
    // round.
    if (slider.isBar())
        layout.sliderBounds.reduce (1, 1);
    else if (textBoxPos == juce::Slider::TextBoxLeft)
        layout.sliderBounds.removeFromLeft (textBoxWidth);
    else if (textBoxPos == juce::Slider::TextBoxRight)
        layout.sliderBounds.removeFromRight (textBoxWidth);
    else if (textBoxPos == juce::Slider::TextBoxAbove)
        layout.sliderBounds.removeFromTop (textBoxHeight);
    else if (textBoxPos == juce::Slider::TextBoxBelow)
        layout.sliderBounds.removeFromBottom (textBoxHeight);

    return layout;
}

//==============================================================================
void VornLookAndFeel::drawComboBox (juce::Graphics&, int, int, bool, int, int, int, int, juce::ComboBox&)
{
    // The owner draws the box; only the selected item's text label shows.
}

juce::Font VornLookAndFeel::getComboBoxFont (juce::ComboBox&)
{
    return getCustomFont().withHeight (15.0f);
}

//==============================================================================
void VornLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int, int)
{
    // The width and height arguments are unused; the fill covers the whole context.
    g.fillAll (boxBackgroundColour);
}

void VornLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                                         bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                                         const juce::String& text, const juce::String& shortcutKeyText,
                                         const juce::Drawable*, const juce::Colour*)
{
    // The icon and text-colour arguments are not passed on.
    drawDarkPopupMenuItem (*this, g, area, isSeparator, isActive, isHighlighted, isTicked, hasSubMenu, text,
                           shortcutKeyText);
}

void VornLookAndFeel::getIdealPopupMenuItemSize (const juce::String&, bool, int, int& idealWidth, int& idealHeight)
{
    // Every item, separators included, asks for 150 x 25 whatever its text.
    idealWidth = 150;
    idealHeight = 25;
}

//==============================================================================
void VornLookAndFeel::drawTabButton (juce::TabBarButton& button, juce::Graphics& g, bool isMouseOver,
                                     bool isMouseDown)
{
    const auto activeArea = button.getActiveArea();
    const auto orientation = button.getTabbedButtonBar().getOrientation();
    const auto tabColour = button.getTabBackgroundColour();

    // The front tab is filled solid with the accent colour. The others get a gradient from a
    // brighter tone at the bar's outer edge to a darker one at the edge facing the page.
    if (button.getToggleState())
    {
        g.setColour (accentColour);
    }
    else
    {
        juce::Point<int> outer, inner;

        switch (orientation)
        {
            case juce::TabbedButtonBar::TabsAtBottom: outer = activeArea.getBottomLeft(); inner = activeArea.getTopLeft(); break;
            case juce::TabbedButtonBar::TabsAtRight:  outer = activeArea.getTopRight();   inner = activeArea.getTopLeft(); break;
            case juce::TabbedButtonBar::TabsAtLeft:   outer = activeArea.getTopLeft();    inner = activeArea.getTopRight(); break;
            case juce::TabbedButtonBar::TabsAtTop:
            default:                                  outer = activeArea.getTopLeft();    inner = activeArea.getBottomLeft(); break;
        }

        g.setGradientFill (juce::ColourGradient (tabColour.brighter (0.2f), outer.toFloat(),
                                                 tabColour.darker (0.1f), inner.toFloat(), false));
    }

    g.fillRect (activeArea);

    g.setColour (button.findColour (juce::TabbedButtonBar::tabOutlineColourId));
    auto edges = activeArea;

    // A 1 px outline on every side except the one facing the page; the editor's tabs set this
    // outline colour to transparent.
    if (orientation != juce::TabbedButtonBar::TabsAtBottom) g.fillRect (edges.removeFromTop (1));
    if (orientation != juce::TabbedButtonBar::TabsAtTop)    g.fillRect (edges.removeFromBottom (1));
    if (orientation != juce::TabbedButtonBar::TabsAtRight)  g.fillRect (edges.removeFromLeft (1));
    if (orientation != juce::TabbedButtonBar::TabsAtLeft)   g.fillRect (edges.removeFromRight (1));

    const auto textColourId = button.isFrontTab() ? juce::TabbedButtonBar::frontTextColourId
                                                  : juce::TabbedButtonBar::tabTextColourId;
    auto& bar = button.getTabbedButtonBar();
    auto colour = tabColour.contrasting();

    // The text colour comes from the bar's own colour if set, then this look-and-feel's, otherwise
    // a colour that contrasts with the tab.
    if (bar.isColourSpecified (textColourId))
        colour = bar.findColour (textColourId);
    else if (isColourSpecified (textColourId))
        colour = findColour (textColourId);

    // Full opacity under the mouse or while pressed, 0.8 otherwise, and 0.3 when disabled.
    const float alpha = button.isEnabled() ? ((isMouseOver || isMouseDown) ? 1.0f : 0.8f) : 0.3f;

    const auto textArea = button.getTextArea().toFloat();
    float length = textArea.getWidth();
    float depth = textArea.getHeight();

    // On a vertical bar the text runs along the tab, so its length is the area's height.
    if (bar.isVertical())
        std::swap (length, depth);

    juce::AttributedString text;
    text.setJustification (juce::Justification::centred);
    text.append (button.getButtonText().trim(), getTabButtonFont (button, depth), colour.withMultipliedAlpha (alpha));

    juce::TextLayout layout;
    layout.createLayout (text, length);

    // Moves the laid-out text into place, rotated a quarter turn on side bars. Text on a left bar
    // reads upward from the area's bottom-left corner, and text on a right bar reads downward from
    // its top-right.
    juce::AffineTransform transform;

    switch (orientation)
    {
        case juce::TabbedButtonBar::TabsAtLeft:
            transform = transform.rotated (-juce::MathConstants<float>::halfPi).translated (textArea.getX(), textArea.getBottom());
            break;
        case juce::TabbedButtonBar::TabsAtRight:
            transform = transform.rotated (juce::MathConstants<float>::halfPi).translated (textArea.getRight(), textArea.getY());
            break;
        case juce::TabbedButtonBar::TabsAtTop:
        case juce::TabbedButtonBar::TabsAtBottom:
        default:
            transform = transform.translated (textArea.getX(), textArea.getY());
            break;
    }

    g.addTransform (transform);
    layout.draw (g, juce::Rectangle<float> (length, depth));
}

juce::Font VornLookAndFeel::getTabButtonFont (juce::TabBarButton&, float height)
{
    // A text area 25 px deep gives 15 px text.
    return getCustomFont().withHeight (0.6f * height);
}

//==============================================================================
void VornLookAndFeel::drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>& textArea,
                                    juce::TextLayout& textLayout)
{
    if (dynamic_cast<AboutAlertWindow*> (&alert) == nullptr)
    {
        LookAndFeel_V4::drawAlertBox (g, alert, textArea, textLayout);
        return;
    }

    // The framework draws the frame, the background and any icon (and leaves the painting
    // clipped to the inner bounds); an empty layout keeps it from drawing the title.
    juce::TextLayout noText;
    LookAndFeel_V4::drawAlertBox (g, alert, textArea, noText);

    // The title is shifted right by 80 px when the alert shows an icon, and by nothing otherwise.
    const int iconSpace = alert.getAlertType() != juce::MessageBoxIconType::NoIcon ? 80 : 0;
    drawAboutTitle (g, alert, alert.getLocalBounds().reduced (1), iconSpace);
}

void VornLookAndFeel::drawAboutTitle (juce::Graphics& g, juce::AlertWindow&, juce::Rectangle<int> bounds,
                                      int iconSpace)
{
    static const juce::String productWord { "Tarsine" };
    static const juce::String modelWord { "R9s " };
    static const juce::String makerWords { " by Vorn Audio" };

    const auto titleFont = getAlertWindowTitleFont();
    g.setFont (titleFont);

    // The three parts are measured in the 18 px title font and centred as one line. In a 400 px
    // wide area, parts totalling 250 px start at x = 0 + 75 + 1 = 76.
    const int w1 = getTextWidthRoundedUp (titleFont, productWord);
    const int w2 = getTextWidthRoundedUp (titleFont, modelWord);
    const int w3 = getTextWidthRoundedUp (titleFont, makerWords);
    const int total = w1 + w2 + w3;

    const int x0 = iconSpace + (bounds.getWidth() - total) / 2 + 1;
    constexpr int top = 30;
    // The text block starts 30 px down, and its height leaves out the button row and 20 px more.
    const int height = bounds.getHeight() - getAlertWindowButtonHeight() - 20;

    // Each part's width is limited to what the total leaves, so the three never run past it.
    const int width1 = juce::jmin (total, w1);
    const int width2 = juce::jmin (total - width1, w2);
    const int width3 = juce::jmin (total - width1 - width2, w3);

    auto drawPart = [&] (const juce::String& text, juce::Colour colour, int x, int width)
    {
        g.setColour (colour);
        g.drawFittedText (text, x, top, width, height, juce::Justification::centredTop, 1, 1.0f);
    };

    drawPart (productWord, juce::Colours::white, x0, width1);
    drawPart (modelWord, accentColour, x0 + width1, width2);
    // The last part is drawn in a 17 px font but was measured in the 18 px one, so it fits its
    // width with room to spare.
    g.setFont (getCustomFont().withHeight (17.0f));
    drawPart (makerWords, juce::Colours::white, x0 + width1 + width2, width3);
}

// Alert windows use 18 px titles, 16 px messages and 14 px for the general alert-window font.
juce::Font VornLookAndFeel::getAlertWindowTitleFont()
{
    return getCustomFont().withHeight (18.0f);
}

juce::Font VornLookAndFeel::getAlertWindowMessageFont()
{
    return getCustomFont().withHeight (16.0f);
}

juce::Font VornLookAndFeel::getAlertWindowFont()
{
    return getCustomFont().withHeight (14.0f);
}
