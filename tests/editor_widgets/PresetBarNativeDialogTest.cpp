// The preset bar with the system's file dialog on Linux. The framework runs the dialog as a
// program found on the PATH; a stand-in of that name takes its place here, notes the arguments
// it was given and answers with a prepared path, as a person would by typing it.
#include "PresetBarOnScreen.h"

#include <cstdlib>

namespace
{
juce::File standInFolder() { return widget_test::sandboxHome().getChildFile ("stand-in-dialogs"); }
juce::File argumentsFile() { return standInFolder().getChildFile ("arguments.txt"); }

class PresetBarNativeDialog : public PresetBarOnScreen
{
protected:
    static void SetUpTestSuite()
    {
        // Before the framework first looks for a dialog program: it remembers what it found.
        const auto program = standInFolder().getChildFile ("zenity");
        standInFolder().createDirectory();
        program.replaceWithText ("#!/bin/sh\n"
                                 "printf '%s\\n' \"$@\" > \"$STAND_IN_ARGUMENTS\"\n"
                                 "printf '%s\\n' \"$STAND_IN_ANSWER\"\n",
                                 false, false, "\n");
        program.setExecutePermission (true);

        const auto path = standInFolder().getFullPathName() + ":" + juce::SystemStats::getEnvironmentVariable ("PATH", {});
        ::setenv ("PATH", path.toRawUTF8(), 1);
        ::setenv ("STAND_IN_ARGUMENTS", argumentsFile().getFullPathName().toRawUTF8(), 1);
        ::unsetenv ("KDE_FULL_SESSION");
    }

    void SetUp() override
    {
        PresetBarOnScreen::SetUp();
        if (! IsSkipped())
        {
            ASSERT_TRUE (juce::FileChooser::isPlatformDialogAvailable());
        }
    }

    // Runs a dialog of the bar that the stand-in answers with the given path; returns the
    // arguments that the dialog program was started with.
    juce::StringArray runDialog (void (PresetManagerComponent::*show)(), const juce::File& answer)
    {
        argumentsFile().deleteFile();
        ::setenv ("STAND_IN_ANSWER", answer.getFullPathName().toRawUTF8(), 1);

        (bar.get()->*show)();

        // The dialog has finished once the bar has let go of its result.
        EXPECT_TRUE (widget_test::pumpUntil ([] { return argumentsFile().existsAsFile(); }));
        EXPECT_TRUE (widget_test::pumpUntil ([this]
        {
            const auto* chooser = bar->getFileChooser();
            return chooser != nullptr && chooser->getURLResults().size() == 1;
        }));
        EXPECT_TRUE (widget_test::pumpUntilPostedMessagesRan());

        juce::StringArray arguments;
        arguments.addLines (argumentsFile().loadFileAsString());
        arguments.removeEmptyStrings();
        return arguments;
    }
};
} // namespace

TEST_F (PresetBarNativeDialog, ASaveThatWouldReplaceAPresetIsAskedAboutOnce)
{
    auto& manager = *processor->presetManager;
    auto* drive = processor->parameters.getParameter ("Drive");
    const auto existing = presetsDirectory.getChildFile ("Morning.tprst");

    // Returned with the extension, the file is one the dialog itself asked about (it was told
    // to); returned as typed without it, or with it in another case, the bar asks.
    const struct
    {
        const char* answer;
        bool barAsks;
    } cases[] = {
        { "Morning.tprst", false },
        { "Morning", true },
        { "Morning.TPRST", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.answer);
        drive->setValueNotifyingHost (drive->convertTo0to1 (10.0f));
        manager.savePreset ("Morning", existing);
        const auto kept = existing.loadFileAsString();
        drive->setValueNotifyingHost (drive->convertTo0to1 (30.0f));

        const auto* earlierMessage = bar->getMessageWindow();
        const auto arguments = runDialog (&PresetManagerComponent::showSavePresetDialog, presetsDirectory.getChildFile (c.answer));

        EXPECT_TRUE (arguments.contains ("--save")) << arguments.joinIntoString (" ");
        EXPECT_TRUE (arguments.contains ("--confirm-overwrite")) << arguments.joinIntoString (" ");

        if (c.barAsks)
        {
            auto* question = bar->getMessageWindow();
            ASSERT_TRUE (question != nullptr && question != earlierMessage) << "the save went ahead without asking";
            ASSERT_TRUE (widget_test::pumpUntil ([&] { return question->isShowing(); }));
            EXPECT_TRUE (question->getDescription().contains ("Morning.tprst")) << question->getDescription();
            EXPECT_EQ (existing.loadFileAsString(), kept);
            EXPECT_FALSE (presetsDirectory.getChildFile (c.answer).exists()) << "nothing written under the name as returned";
        }
        else
        {
            EXPECT_EQ (bar->getMessageWindow(), nullptr) << "asked a second time";
            EXPECT_NE (existing.loadFileAsString(), kept);
            EXPECT_EQ (manager.getCurrentPreset(), "Morning");
        }
    }
}

TEST_F (PresetBarNativeDialog, AChosenFileThatDoesNotLoadIsShown)
{
    const auto broken = presetsDirectory.getChildFile ("Broken.tprst");
    ASSERT_TRUE (broken.replaceWithText (""));
    const auto before = processor->presetManager->getCurrentPreset();

    const auto arguments = runDialog (&PresetManagerComponent::showLoadPresetDialog, broken);

    EXPECT_FALSE (arguments.contains ("--save")) << arguments.joinIntoString (" ");
    auto* message = bar->getMessageWindow();
    ASSERT_NE (message, nullptr);
    ASSERT_TRUE (widget_test::pumpUntil ([&] { return message->isShowing(); }));
    EXPECT_TRUE (message->getDescription().contains ("\"Broken.tprst\" could not be loaded: the file is empty"))
        << message->getDescription();
    EXPECT_EQ (processor->presetManager->getCurrentPreset(), before);
}
