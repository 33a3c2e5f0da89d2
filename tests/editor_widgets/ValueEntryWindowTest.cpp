/*
 * Puts a VornRotarySlider in a real window and drives its double-click value entry. The tests
 * cover the text shown when the entry opens, the value applied when it closes by Return or by
 * dismissing menus, the limits applied to bad text, when listeners are told, and destroying the
 * knob while the entry is open. The ValueEntry fixture puts the window on the desktop and waits
 * until it shows and posted messages have run. openEntry has to run before the value editor is
 * typed into, and the table-driven tests wait for entryClosed after each case. TearDown destroys
 * the knob first and then waits for no modal component to remain.
 */
#include "WidgetTestSupport.h"
#include "editor/controls/VornRotarySlider.h"

#include <cmath>

namespace
{
class ValueEntry : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Where no display is available the test is skipped, not failed; GTEST_SKIP in SetUp also
        // keeps the test body from running.
        SKIP_WITHOUT_DISPLAY();
        window.setSize (400, 300);
        window.addAndMakeVisible (*knob);
        knob->setBounds (100, 80, 131, 106);
        // A component only counts as showing once its top-level window has a peer on the desktop.
        window.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        window.setVisible (true);
        ASSERT_TRUE (widget_test::pumpUntil ([this] { return window.isShowing(); }));
        ASSERT_TRUE (widget_test::pumpUntilPostedMessagesRan());
    }

    void TearDown() override
    {
        // The knob goes first, so the wait below checks that destroying it leaves no modal
        // component behind.
        knob.reset();
        EXPECT_TRUE (widget_test::pumpUntil (noModalComponents));
        window.removeFromDesktop();
    }

    static bool noModalComponents() { return juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0; }

    void openEntry()
    {
        // (60, 50) lies near the middle of the 131 x 106 knob. The handler is called directly, so
        // no real pointer is involved.
        knob->mouseDoubleClick (widget_test::mouseEventAt (*knob, { 60.0f, 50.0f }));
        // Opening can finish on a later message, so the test waits for both the open flag and a
        // showing editor.
        ASSERT_TRUE (widget_test::pumpUntil ([this] { return knob->isValueEntryOpen() && knob->getValueEditor().isShowing(); }));
        ASSERT_TRUE (widget_test::pumpUntilPostedMessagesRan());
    }

    void pressReturn()
    {
        knob->getValueEditor().keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    }

    bool entryClosed()
    {
        return widget_test::pumpUntil ([this] { return ! knob->isValueEntryOpen(); });
    }

    juce::Component window;
    std::unique_ptr<VornRotarySlider> knob = std::make_unique<VornRotarySlider>();
};
} // namespace

TEST_F (ValueEntry, OpensShowingTheValueAllSelected)
{
    // -16 shows without a decimal point and -16.5 with one, so the text is not padded to match the
    // 0.1 interval.
    const struct { double value; const char* text; } cases[] = { { -16.0, "-16" }, { -16.5, "-16.5" } };

    for (const auto& c : cases)
    {
        knob->setRange (-25.0, -10.0, 0.1);
        knob->setValue (c.value);
        openEntry();

        auto& editor = knob->getValueEditor();
        EXPECT_TRUE (knob->isValueEntryOpen());
        EXPECT_TRUE (editor.isShowing());
        EXPECT_EQ (editor.getText(), juce::String (c.text));
        // The whole text is selected, so typing replaces it.
        EXPECT_EQ (editor.getHighlightedRegion(), juce::Range<int> (0, editor.getText().length()));

        // Dismissing all menus closes the entry. The untouched value must survive, and the editor
        // must stop wanting keyboard focus.
        juce::PopupMenu::dismissAllActiveMenus();
        ASSERT_TRUE (entryClosed());
        EXPECT_FALSE (editor.getWantsKeyboardFocus());
        EXPECT_DOUBLE_EQ (knob->getValue(), c.value);
    }
}

TEST_F (ValueEntry, TypedTextIsAppliedWhenTheEntryCloses)
{
    // Text without a finite number counts as 0, and every value is then limited to start..end. For
    // example, "abc" in -25..-10 becomes -10, "abc" in -60..10 stays 0, and "-99" in -25..-10
    // becomes -25.
    const struct
    {
        const char* text;
        double start, end, interval;
        double expected;
        bool closeWithReturn;
    } cases[] = {
        { "-14.2", -25.0, -10.0, 0.1, -14.2, true },
        { "-14.2", -25.0, -10.0, 0.1, -14.2, false },   // a click elsewhere applies it too
        { "abc", -25.0, -10.0, 0.1, -10.0, true },       // no number: 0, limited to the range
        { "abc", -60.0, 10.0, 0.0, 0.0, false },
        { "nan", -60.0, 10.0, 0.0, 0.0, true },          // not finite: like text without a number
        { "nan", -25.0, -10.0, 0.1, -10.0, true },
        { "inf", -60.0, 10.0, 0.0, 0.0, true },
        { "-99", -25.0, -10.0, 0.1, -25.0, true },
    };

    for (const auto& c : cases)
    {
        knob->setRange (c.start, c.end, c.interval);
        knob->setValue (-16.0);
        openEntry();
        ASSERT_TRUE (knob->isValueEntryOpen()) << c.text;

        knob->getValueEditor().setText (c.text, juce::sendNotification);
        if (c.closeWithReturn)
            pressReturn();
        else
            juce::PopupMenu::dismissAllActiveMenus();

        ASSERT_TRUE (entryClosed()) << c.text;
        ASSERT_TRUE (widget_test::pumpUntilPostedMessagesRan());
        // This is checked on its own so that a NaN value is reported as NaN, not only as a
        // distance failure.
        EXPECT_FALSE (std::isnan (knob->getValue())) << c.text;
        EXPECT_NEAR (knob->getValue(), c.expected, 1e-6) << c.text;
    }
}

TEST_F (ValueEntry, DoubleClickNeverResetsToTheDefault)
{
    knob->setRange (-25.0, -10.0, 0.1);
    knob->setDoubleClickReturnValue (true, -20.0);
    knob->setValue (-16.0);

    openEntry();
    EXPECT_DOUBLE_EQ (knob->getValue(), -16.0);

    juce::PopupMenu::dismissAllActiveMenus();
    ASSERT_TRUE (entryClosed());
    EXPECT_DOUBLE_EQ (knob->getValue(), -16.0);
}

TEST_F (ValueEntry, ListenersHearTheNewValueOnALaterMessage)
{
    struct Counter : juce::Slider::Listener
    {
        int changes = 0;
        void sliderValueChanged (juce::Slider*) override { ++changes; }
    } counter;

    knob->setRange (-25.0, -10.0, 0.1);
    // The value is set silently and flushed before the listener is added, so no earlier
    // notification can be counted.
    knob->setValue (-16.0, juce::dontSendNotification);
    ASSERT_TRUE (widget_test::pumpUntilPostedMessagesRan());
    knob->addListener (&counter);

    openEntry();
    knob->getValueEditor().setText ("-12", juce::sendNotification);
    juce::PopupMenu::dismissAllActiveMenus();
    // The count is still 0 right after closing. The change arrives on a later message, and only
    // once.
    EXPECT_EQ (counter.changes, 0);
    ASSERT_TRUE (widget_test::pumpUntil ([&] { return counter.changes > 0; }));
    EXPECT_EQ (counter.changes, 1);
    EXPECT_DOUBLE_EQ (knob->getValue(), -12.0);
    knob->removeListener (&counter);
}

TEST_F (ValueEntry, DestroyingTheKnobWithItsEntryOpenIsClean)
{
    knob->setRange (-25.0, -10.0, 0.1);
    openEntry();
    ASSERT_TRUE (knob->isValueEntryOpen());
    knob->getValueEditor().setText ("-11", juce::sendNotification);

    // The knob is destroyed while its entry is open and has typed text, and the wait must then
    // find no modal component.
    knob.reset();
    EXPECT_TRUE (widget_test::pumpUntil (noModalComponents));
    // A new knob opens its entry as usual afterwards.
    knob = std::make_unique<VornRotarySlider>();
    window.addAndMakeVisible (*knob);
    knob->setBounds (100, 80, 131, 106);
    openEntry();
    EXPECT_TRUE (knob->isValueEntryOpen());
    juce::PopupMenu::dismissAllActiveMenus();
    EXPECT_TRUE (entryClosed());
}
