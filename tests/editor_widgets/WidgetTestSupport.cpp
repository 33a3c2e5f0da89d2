/*
 * Implements the widget test helpers. They build a processor through the plugin's factory, run the
 * message loop until a condition holds or posted messages have run, and paint components into
 * images and PNG files. They also count and compare pixel colours, and make or deliver mouse
 * events. Snapshots for checks use scale 1 and screenshots default to scale 2. clickAt and
 * moveMouseTo need the component's window on the desktop; the other helpers need no window.
 */
#include "WidgetTestSupport.h"
#include "processor/TarsineR7AudioProcessor.h"
#include "tests/support/SandboxHome.h"
#if TARSINE_WIDGET_WINDOW_TEST
 #include "tests/support/WindowManagerAtoms.h"
#endif

namespace widget_test
{
std::unique_ptr<TarsineR7AudioProcessor> makeProcessor()
{
    // The result is null if the factory's object is not a TarsineR7AudioProcessor.
    return std::unique_ptr<TarsineR7AudioProcessor> (dynamic_cast<TarsineR7AudioProcessor*> (createPluginFilter()));
}

juce::File sandboxHome() { return juce::File (juce::String (sandboxHomePath())); }

void pumpMessages (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

bool pumpUntil (std::function<bool()> condition, int timeoutMs)
{
    return message_loop::pumpUntil (condition, timeoutMs);
}

bool pumpUntilPostedMessagesRan()
{
    return message_loop::pumpUntilPostedMessagesRan();
}

juce::Image snapshotOf (juce::Component& component)
{
    // Scale 1 keeps one image pixel per component unit, so tests can index pixels with component
    // coordinates.
    return component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
}

void saveScreenshot (juce::Component& component, const juce::String& name, int scale)
{
    juce::File folder (TARSINE_WIDGET_SCREENSHOT_DIR);
    folder.createDirectory();

    auto image = component.createComponentSnapshot (component.getLocalBounds(), true, (float) scale);
    auto file = folder.getChildFile (name + ".png");
    // JUCE's FileOutputStream appends to an existing file, so the old picture is deleted first.
    file.deleteFile();

    juce::FileOutputStream stream (file);
    // A file that cannot be opened is skipped without error; the tests' final existence checks are
    // what notice it.
    if (stream.openedOk())
        juce::PNGImageFormat().writeImageToStream (image, stream);
}

bool hasDisplay()
{
    // Without a DISPLAY variable there is no X display to open windows on.
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        return false;
   #if TARSINE_WIDGET_WINDOW_TEST
    // Without a window manager (Xvfb) the atoms that windows need must be made first.
    return createWindowManagerAtoms();
   #else
    return true;
   #endif
}

int countInColumn (const juce::Image& image, int x, int yStart, int yEnd, juce::Colour colour)
{
    int count = 0;
    // The range is half-open, [yStart, yEnd). Colours must match exactly, alpha included.
    for (int y = yStart; y < yEnd; ++y)
        if (image.getPixelAt (x, y) == colour)
            ++count;
    return count;
}

int countInRow (const juce::Image& image, int y, int xStart, int xEnd, juce::Colour colour)
{
    int count = 0;
    for (int x = xStart; x < xEnd; ++x)
        if (image.getPixelAt (x, y) == colour)
            ++count;
    return count;
}

juce::Colour over (juce::Colour background, juce::Colour foreground)
{
    // The colour is composited by painting both fills into a cleared 1 x 1 image and reading the
    // pixel back, so the renderer's own blending applies.
    juce::Image pixel (juce::Image::ARGB, 1, 1, true);
    juce::Graphics g (pixel);
    g.fillAll (background);
    g.setColour (foreground);
    g.fillRect (0, 0, 1, 1);
    return pixel.getPixelAt (0, 0);
}

bool near (juce::Colour a, juce::Colour b, int tolerance)
{
    // Every channel, alpha included, must be within tolerance: at the default of 2, (10, 20, 30,
    // 255) is near (12, 18, 30, 255).
    return std::abs ((int) a.getRed() - (int) b.getRed()) <= tolerance
        && std::abs ((int) a.getGreen() - (int) b.getGreen()) <= tolerance
        && std::abs ((int) a.getBlue() - (int) b.getBlue()) <= tolerance
        && std::abs ((int) a.getAlpha() - (int) b.getAlpha()) <= tolerance;
}

juce::MouseEvent mouseEventAt (juce::Component& component, juce::Point<float> position)
{
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    // The position is also the mouse-down position, with a click count of 1 and no long press. The
    // component is both the event component and the originator.
    return juce::MouseEvent (source, position, {}, juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                             &component, &component, juce::Time::getCurrentTime(), position,
                             juce::Time::getCurrentTime(), 1, false);
}

namespace
{
void sendToPeer (juce::Component& component, juce::Point<int> position, juce::ModifierKeys modifiers)
{
    auto* peer = component.getPeer();
    // A component that is not on the desktop has no peer, and the event is then dropped without
    // notice.
    if (peer == nullptr)
        return;

    // Peer events are in the top-level component's coordinates, so the point is converted from the
    // component's own.
    auto inPeer = peer->getComponent().getLocalPoint (&component, position).toFloat();
    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, inPeer, modifiers,
                            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                            juce::Time::currentTimeMillis());
}
} // namespace

// The events are delivered back to back, without running the message loop in between, so that
// no real pointer event of the display (another test's window appearing over this one) can come
// between them.
void moveMouseTo (juce::Component& component, juce::Point<int> position)
{
    sendToPeer (component, position, {});
}

void clickAt (juce::Component& component, juce::Point<int> position)
{
    // A move, then a left-button press, then a release at the same point; the release is the same
    // event with no buttons held.
    sendToPeer (component, position, {});
    sendToPeer (component, position, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier));
    sendToPeer (component, position, {});
    // Runs whatever the click posted, so the caller sees its effects.
    pumpUntilPostedMessagesRan();
}
} // namespace widget_test
