// Files in the preset folder that are not presets: special files, huge files, cut documents,
// names that are not UTF-8 and documents nested deep enough to exhaust a thread's stack.
#include "PresetTestSupport.h"
#include "presets/PresetStaticData.h"
#include "processor/StateProperties.h"
#include "tests/processor/SmallStackThread.h"

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
juce::String userPreset (const juce::String& name, float drive)
{
    return presetDocument ("version=\"1.0.21\" currentPreset=\"" + name + "\" currentPresetDirectory=\"\" isDefaultPreset=\"0\"",
                           "  <PARAM id=\"Drive\" value=\"" + juce::String (drive, 1) + "\"/>\r\n"
                           "  <PARAM id=\"Density\" value=\"75.0\"/>\r\n");
}

// A load that does not come back (a FIFO that waits for a writer, a device that never ends) would
// hang the whole run, so a watchdog ends the binary with a message after a generous wait.
class Watchdog
{
public:
    explicit Watchdog (std::string what) : description (std::move (what))
    {
        watcher = std::thread ([this]
        {
            std::unique_lock<std::mutex> lock (mutex);

            if (! finished.wait_for (lock, std::chrono::seconds (30), [this] { return done; }))
            {
                std::fprintf (stderr, "%s did not return within 30 s\n", description.c_str());
                std::_Exit (1);
            }
        });
    }

    ~Watchdog()
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            done = true;
        }
        finished.notify_one();
        watcher.join();
    }

private:
    std::string description;
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    std::thread watcher;
};

struct BadFileCase
{
    const char* label;
    // Makes the bad entry in the given folder and returns the file that names it.
    std::function<juce::File (const juce::File& folder)> make;
    // A small regular file may stay in the list; loading it must still fail, and stepping must pass it.
    bool mayBeListed = false;
};

juce::File inFolder (const juce::File& folder, const char* name) { return folder.getChildFile (juce::String (name) + ".tprst"); }

// A saved preset cut after the first occurrence of a marker (or inside it, at an offset).
BadFileCase cutCase (const char* label, const char* marker, int offset)
{
    return { label,
             [label, marker, offset] (const juce::File& folder)
             {
                 const auto text = userPreset ("Cut", 40.0f);
                 const auto at = text.indexOf (marker);
                 EXPECT_GE (at, 0) << marker;
                 return PresetTest::writeFile (inFolder (folder, label), text.substring (0, at + offset));
             },
             true };
}

std::vector<BadFileCase> badFileCases()
{
    return {
        { "Fifo",
          [] (const juce::File& folder)
          {
              const auto file = inFolder (folder, "Fifo");
              EXPECT_EQ (::mkfifo (file.getFullPathName().toRawUTF8(), 0600), 0);
              return file;
          } },
        { "Device",
          [] (const juce::File& folder)
          {
              const auto file = inFolder (folder, "Device");
              EXPECT_TRUE (juce::File ("/dev/zero").createSymbolicLink (file, true));
              return file;
          } },
        { "Loop",
          [] (const juce::File& folder)
          {
              const auto file = inFolder (folder, "Loop");
              const auto other = inFolder (folder, "Loop2");
              EXPECT_TRUE (other.createSymbolicLink (file, true));
              EXPECT_TRUE (file.createSymbolicLink (other, true));
              return file;
          } },
        { "Folder",
          [] (const juce::File& folder)
          {
              const auto file = inFolder (folder, "Folder");
              EXPECT_TRUE (file.createDirectory());
              PresetTest::writeFile (file.getChildFile ("inner.tprst"), userPreset ("inner", 40.0f));
              return file;
          } },
        { "Huge",
          [] (const juce::File& folder)
          {
              // A complete preset followed by 100 MB (a hole, so it costs no disk).
              const auto file = PresetTest::writeFile (inFolder (folder, "Huge"), userPreset ("Huge", 40.0f));
              EXPECT_EQ (::truncate (file.getFullPathName().toRawUTF8(), 100 * 1024 * 1024), 0);
              return file;
          } },
        { "Name",
          [] (const juce::File& folder)
          {
              // "Name" followed by two bytes that are not UTF-8, as another program could write it.
              const auto path = folder.getFullPathName() + "/";
              const std::string raw = std::string (path.toRawUTF8()) + "Name\xff\xfe.tprst";
              const auto text = userPreset ("Name", 40.0f);
              const int fd = ::open (raw.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
              EXPECT_GE (fd, 0);
              EXPECT_EQ (::write (fd, text.toRawUTF8(), text.getNumBytesAsUTF8()), (ssize_t) text.getNumBytesAsUTF8());
              ::close (fd);

              // The file as the framework's folder search names it.
              for (const auto& found : folder.findChildFiles (juce::File::findFiles, false, "Name*"))
                  return found;

              ADD_FAILURE() << "the folder search did not find the file";
              return juce::File();
          } },
        cutCase ("Cut in declaration", "encoding", 3),
        cutCase ("Cut between root attributes", " isDefaultPreset", 0),
        cutCase ("Cut in attribute value", "currentPreset=", 16),
        cutCase ("Cut in parameter", "<PARAM id=\"Density\"", 10),
        cutCase ("Cut before closing tag", "</TARSINER9s_PRESET>", 0),
        cutCase ("Cut in closing tag", "</TARSINER9s_PRESET>", 6),
    };
}

// Two good presets around the bad entry (names sort "Alpha" < every bad label < "Zulu"), with
// "Alpha" loaded.
class BadPresetFile : public PresetTest, public ::testing::WithParamInterface<BadFileCase>
{
public:
    void SetUp() override
    {
        PresetTest::SetUp();
        writeFile (presetFile ("Alpha"), userPreset ("Alpha", 20.0f));
        writeFile (presetFile ("Zulu"), userPreset ("Zulu", 30.0f));
        ASSERT_TRUE (presetFile ("Alpha").loadFileAsData (alphaBytes));
        ASSERT_TRUE (presetFile ("Zulu").loadFileAsData (zuluBytes));

        manager().loadUserPreset ("Alpha");
        ASSERT_EQ (manager().getCurrentPreset(), "Alpha");
        ASSERT_EQ (parameterValue ("Drive"), 20.0f);
    }

    juce::String stateText() { return apvts().copyState().toXmlString(); }

    juce::MemoryBlock alphaBytes, zuluBytes;
};
// Writes the bytes as a preset file, loads it with the given call and expects no listener call
// and an unchanged state.
void expectFileRefused (PresetTest& test, const std::string& bytes, const std::function<void (const juce::File&)>& load)
{
    const auto file = test.presetFile ("Refused");
    ASSERT_TRUE (file.replaceWithData (bytes.data(), bytes.size()));
    test.setParameter ("Drive", 12.0f);
    const auto before = test.apvts().copyState().toXmlString();
    test.recorder.events.clear();

    load (file);

    EXPECT_TRUE (test.recorder.events.empty());
    EXPECT_EQ (test.apvts().copyState().toXmlString(), before);
}
} // namespace

TEST_P (BadPresetFile, IsRefusedAtOnceNotListedOrSteppedPastAndLeavesThePresetsAlone)
{
    const auto& badCase = GetParam();
    const auto bad = badCase.make (presetsDirectory);
    ASSERT_NE (bad.getFullPathName(), "");

    const auto before = stateText();
    recorder.events.clear();

    {
        const Watchdog watchdog (std::string ("loading ") + badCase.label);
        manager().loadPresetFile (bad);
    }

    EXPECT_TRUE (recorder.events.empty()) << recorder.events.front();
    EXPECT_EQ (stateText(), before);
    EXPECT_EQ (manager().getCurrentPreset(), "Alpha");

    const auto names = PresetManager::getUserPresetNames();
    EXPECT_TRUE (names.contains ("Alpha") && names.contains ("Zulu")) << names.joinIntoString ("|");

    if (! badCase.mayBeListed)
    {
        EXPECT_EQ (names.size(), 2) << names.joinIntoString ("|");
    }

    // Next and previous from "Alpha" both reach "Zulu", and from there come back.
    {
        const Watchdog watchdog (std::string ("stepping past ") + badCase.label);
        manager().loadNextPreset();
        EXPECT_EQ (manager().getCurrentPreset(), "Zulu");
        EXPECT_EQ (parameterValue ("Drive"), 30.0f);
        manager().loadNextPreset();
        EXPECT_EQ (manager().getCurrentPreset(), "Alpha");
        manager().loadPreviousPreset();
        EXPECT_EQ (manager().getCurrentPreset(), "Zulu");
        manager().loadPreviousPreset();
        EXPECT_EQ (manager().getCurrentPreset(), "Alpha");
    }

    juce::MemoryBlock alphaAfter, zuluAfter;
    ASSERT_TRUE (presetFile ("Alpha").loadFileAsData (alphaAfter));
    ASSERT_TRUE (presetFile ("Zulu").loadFileAsData (zuluAfter));
    EXPECT_TRUE (alphaAfter == alphaBytes);
    EXPECT_TRUE (zuluAfter == zuluBytes);
}

INSTANTIATE_TEST_SUITE_P (Files, BadPresetFile, ::testing::ValuesIn (badFileCases()),
                          [] (const auto& testCase) { return juce::String (testCase.param.label).removeCharacters (" ").toStdString(); });

// The framework's parser recurses once per element level, and its decoder reads the overlong
// form C0 BC as "<"; hosts and editors may load presets on threads with small stacks.
TEST_F (PresetTest, ADeeplyNestedPresetFileIsRefusedOnASmallThreadStack)
{
    std::string overlongLevels = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<TARSINER9s_PRESET>";
    for (int i = 0; i < 100000; ++i)
        overlongLevels += "\xc0\xbc" "a>";
    overlongLevels += "</TARSINER9s_PRESET>\r\n";

    const std::pair<const char*, std::string> cases[] = {
        { "plain nesting", deeplyNestedDocument ("TARSINER9s_PRESET", 100000).toStdString() },
        { "overlong nesting", overlongLevels },
    };

    for (const auto& [name, text] : cases)
    {
        SCOPED_TRACE (name);
        expectFileRefused (*this, text, [this] (const juce::File& file)
                           { ASSERT_TRUE (runOnThreadWithStack (256 * 1024, [&] { manager().loadPresetFile (file); })); });
    }
}

// A preset becomes the state, so a preset file is refused wherever a state block would be: text
// that is not shortest-form UTF-8 (after the framework converts a UTF-16 file), repeated
// attributes, and more attributes or children on one element than the bounds allow.
TEST_F (PresetTest, PresetFilesWhoseTextAStateWouldRefuseAreRefused)
{
    const auto withName = [] (const std::string& name)
    {
        return presetDocument ("version=\"1.0.21\" currentPreset=\"" + juce::String::fromUTF8 (name.data(), (int) name.size())
                                   + "\" currentPresetDirectory=\"\" isDefaultPreset=\"0\"",
                               "  <PARAM id=\"Drive\" value=\"30.0\"/>\r\n")
            .toStdString();
    };
    const auto utf16WithLoneSurrogate = []
    {
        std::string bytes = "\xff\xfe";
        const auto text = juce::String ("<?xml version=\"1.0\"?><TARSINER9s_PRESET currentPreset=\"x\"><PARAM id=\"Drive\" value=\"30\"/></TARSINER9s_PRESET>");
        for (auto c : text)
        {
            bytes += (char) (c & 0xff);
            bytes += (char) (c >> 8);
            if (c == 'x')
                bytes += std::string ("\x00\xd8", 2); // a high surrogate with no low one after it
        }
        return bytes;
    };
    std::string attributeFlood;
    for (int i = 0; i < 85000; ++i)
        attributeFlood += " a" + std::to_string (i) + "=\"1\"";

    const std::pair<const char*, std::string> cases[] = {
        { "overlong bracket", withName ("\xc0\xbc" "a>") },
        { "surrogate", withName ("\xed\xa0\x80") },
        { "UTF-16 with a lone surrogate", utf16WithLoneSurrogate() },
        { "repeated attribute", presetDocument ("currentPreset=\"x\"", "  <PARAM id=\"Drive\" value=\"30\" value=\"-42\"/>\r\n").toStdString() },
        { "85,000 attributes", presetDocument ("currentPreset=\"x\"" + juce::String (attributeFlood), "  <PARAM id=\"Drive\" value=\"30\"/>\r\n").toStdString() },
        { "300 children", presetDocument ("currentPreset=\"x\"", juce::String::repeatedString ("<PARAM id=\"Drive\" value=\"30\"/>", 300)).toStdString() },
    };

    for (const auto& [name, text] : cases)
    {
        SCOPED_TRACE (name);
        expectFileRefused (*this, text, [this] (const juce::File& file) { manager().loadPresetFile (file); });
    }
}
