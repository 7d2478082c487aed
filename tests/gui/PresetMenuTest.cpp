/*
 * Tests the main panel's preset box and the actions its menu offers, against a processor whose
 * factory and user folders each test fills with preset files. The fixture builds a fresh processor
 * and panel in open(), gathers the failures the panel reports, and reads the box's menu back as a
 * one-line string so whole menus can be compared at once. Most tests pick an entry with choose(),
 * which the panel handles inside the call. The race tests instead open the real list with
 * openList(), let a host thread switch programs, then pick with keys in chooseInList(). Files the
 * panel writes are read back as JSON or listed by relative path to check what reached disk.
 */
#include "gui/panels/AdvPanel1.h"
#include "gui/panels/ControlPanel.h"
#include "gui/panels/TextEditPanel.h"
#include "plugin/PluginProcessor.h"
#include "tests/support/PresetFolders.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ProcessorHarness.h"
#include "tests/support/Watchdog.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <atomic>
#include <functional>
#include <thread>
#include <vector>

namespace
{
    /** The menu as one line: "text#id", "text{...}" for a sub-menu, "+" after a ticked entry, "---" separators. */
    juce::String describe (const juce::PopupMenu& menu)
    {
        // The iterator walks only the top level, so sub-menus are described by recursing and their
        // nesting shows as braces; for example, a folder Bass holding Fat with id 100009 reads
        // "Bass{Fat#100009}".
        juce::StringArray parts;
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            const auto& item = it.getItem();
            if (item.isSeparator)
                parts.add ("---");
            else if (item.subMenu != nullptr)
                parts.add (item.text + (item.isTicked ? "+" : "") + "{" + describe (*item.subMenu) + "}");
            else
                parts.add (item.text + "#" + juce::String (item.itemID));
        }
        return parts.joinIntoString (", ");
    }

    /** A written preset file's state, read back as JSON. */
    juce::var readPreset (const juce::File& file)
    {
        // A parse failure is recorded against the test but is not fatal: the empty var is still
        // returned, and the caller then reads its fields from that.
        juce::var state;
        EXPECT_TRUE (juce::JSON::parse (file.loadFileAsString(), state).wasOk()) << file.getFullPathName();
        return state;
    }

    /** The user folder's preset files, relative to it and sorted, as one line. */
    juce::String presetFilesIn (const juce::File& folder)
    {
        juce::StringArray names;
        // The search is recursive, so presets in group folders appear as paths such as "Live/New
        // One.json". sort(false) is case-sensitive, which keeps the order fixed for the string
        // comparisons.
        for (const auto& file : folder.findChildFiles (juce::File::findFiles, true, "*"))
            names.add (file.getRelativePathFrom (folder));
        names.sort (false);
        return names.joinIntoString (", ");
    }
}

class PresetMenu : public testing::Test
{
protected:
    // Declared first, so it is destroyed last, after the panel and processor that use its folders.
    PresetFolders folders;
    std::unique_ptr<SorrelinAudioProcessor> processor;
    // Declared after the processor, so it is destroyed before it; the panel is built from the
    // processor.
    std::unique_ptr<ControlPanel> panel;

    juce::File user (const juce::String& relative) const { return folders.localUserFolder().getChildFile (relative); }

    // Each name becomes a file under the user folder, and its slashes make sub-folders. All files
    // get the same out gain of -2 and the same author, so a test that needs different contents
    // rewrites a file afterwards.
    void writeUser (std::initializer_list<const char*> names)
    {
        for (auto* n : names)
            PresetFolders::write (user (juce::String (n) + ".json"), PresetFolders::presetText (-2.0f, "Ann"));
    }

    // Filled by the failure hook that open() installs; tests read and empty it through
    // takeFailures().
    juce::StringArray failures;

    // Replaces any earlier processor and panel. Tests that recreate them in a loop reset the panel
    // before the processor, and write their preset files before calling this.
    void open()
    {
        processor = std::make_unique<SorrelinAudioProcessor>();
        panel = std::make_unique<ControlPanel> (*processor);
        panel->reportFailure = [this] (const juce::String& message) { failures.add (message); };
    }

    // Returns a copy and empties the list, so each check counts only the failures since the
    // previous take.
    juce::StringArray takeFailures() { auto f = failures; failures.clear(); return f; }

    // sendNotificationSync makes the panel handle the choice inside this call, so the result can
    // be checked without running the message loop. Choosing the id that is already selected sends
    // nothing.
    void choose (int id) { panel->presetsCombo->setSelectedId (id, juce::sendNotificationSync); }

    // loadUserPreset returns a negative value on failure, and a failed ASSERT here only leaves
    // this helper. The flag is set directly and the menu is rebuilt, so the box shows the " *"
    // mark and the actions that go with the flag.
    void makeCurrent (const juce::String& name, bool modified)
    {
        ASSERT_GE (processor->loadUserPreset (name, 0), 0) << name;
        processor->presetModified = modified ? 1 : 0;
        panel->updateUserPresets();
    }

    juce::String menu() const { return describe (*panel->presetsCombo->getRootMenu()); }

    // The open list: the menu it was made from, and the item it opened on.
    juce::PopupMenu listShown;
    // Stays 0 when nothing was selected; chooseInList then starts stepping from before the first
    // entry.
    int listOpenedOn = 0;

    /** Opens the preset list as a click on the box does (the box posts this very call). */
    void openList()
    {
        // Copied before showing, because the panel may rebuild the box's menu while the list is
        // open, and chooseInList must step through the entries the list was actually made from.
        listShown = *panel->presetsCombo->getRootMenu();
        listOpenedOn = panel->presetsCombo->getSelectedId();
        // The list opens with the box's selected entry highlighted, which is why that id is
        // recorded first.
        panel->presetsCombo->showPopup();
        // The open list is the modal component; without one, there would be nothing to press keys
        // on later.
        ASSERT_NE (juce::Component::getCurrentlyModalComponent(), nullptr) << "no list opened";
    }

    /** Chooses item `id` of the open list with the arrow keys and Return (a click ends in the same call), then
        runs the message loop until the panel has acted on it. Nothing may run the message loop while the list is
        open: in a process without a focused window the list closes itself at its first mouse check. */
    void chooseInList (int id, std::function<void()> beforeThePanelActs = {})
    {
        // The keys step through the entries a user can choose, from the one the list opened on.
        std::vector<int> choosable;
        // Only the top level counts. A sub-menu entry has id 0 but is kept, because the keys stop
        // on it too. Separators, section headers, disabled entries and other id-0 items are
        // skipped.
        for (juce::PopupMenu::MenuItemIterator it (listShown); it.next();)
        {
            const auto& item = it.getItem();
            if (item.isEnabled && ! item.isSeparator && ! item.isSectionHeader && (item.itemID != 0 || item.subMenu != nullptr))
                choosable.push_back (item.itemID);
        }

        // Gives an id's place among the choosable entries, or -1 when the id is absent.
        const auto position = [&] (int itemId)
        {
            const auto found = std::find (choosable.begin(), choosable.end(), itemId);
            return found == choosable.end() ? -1 : (int) std::distance (choosable.begin(), found);
        };
        // Worked example: with entries 1, 2, 3, 4, 5, 9 and 10 and the list opened on 9, from is
        // 5. Choosing 5 gives target 4, so one Up press; choosing 2 gives target 1, so four Up
        // presses. With nothing selected, from is -1 and one Down press reaches index 0.
        const int target = position (id), from = listOpenedOn == 0 ? -1 : position (listOpenedOn);
        ASSERT_GE (target, 0) << "item " << id << " is not in the list: " << describe (listShown);

        // Keys are sent to the list directly, so they do not depend on keyboard focus, which a
        // process without a focused window lacks.
        auto* list = juce::Component::getCurrentlyModalComponent();
        ASSERT_NE (list, nullptr) << "the list closed before the click";
        // One press for each position between from and target: Down when the target lies later, Up
        // when it lies earlier, and none when the two are equal.
        for (int step = from; step != target; step += target > from ? 1 : -1)
            list->keyPressed (juce::KeyPress (target > from ? juce::KeyPress::downKey : juce::KeyPress::upKey));

        // Posted as the list closes, ahead of the box's own message to its listeners.
        if (beforeThePanelActs != nullptr)
            juce::ModalComponentManager::getInstance()->attachCallback (list, juce::ModalCallbackFunction::create (
                [beforeThePanelActs] (int) { juce::MessageManager::callAsync (beforeThePanelActs); }));

        // changes lives on this stack frame, so the handler that counts into it is removed again
        // before the helper returns.
        int changes = 0;
        panel->presetsCombo->onChange = [&] { ++changes; };
        // Return picks the highlighted entry and closes the list; the panel acts on it through the
        // message loop, hence the pumping.
        list->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        EXPECT_TRUE (pumpMessagesUntil ([&] { return changes > 0; })) << "the panel did not act on the choice";
        panel->presetsCombo->onChange = nullptr;
        EXPECT_FALSE (panel->presetsCombo->isPopupActive());
    }

    /** A host switches to the preset `presetId` on a thread of its own; meanwhile the message thread refreshes
        the editor, or waits. */
    void hostSwitchesTo (const juce::String& presetId, bool refreshing)
    {
        // Looked up in the processor's program list, the list a host sees, so a user preset is
        // found by its name and a factory preset by its full path.
        const int program = processor->getProgramList()->indexOf (presetId);
        ASSERT_GE (program, 0) << presetId;

        // Atomic because the host thread writes it while the message thread polls it.
        std::atomic<bool> switched { false };
        std::thread host ([&] { processor->setCurrentProgram (program); switched = true; });
        // When refreshing, the editor is updated over and over while the switch runs, so updates
        // land before, during and after it. Otherwise the message thread simply waits in join().
        while (refreshing && ! switched)
            panel->update_UI();
        host.join();
        // One last refresh after the switch has finished, so the editor shows its result.
        if (refreshing)
            panel->update_UI();

        // Callers check HasFatalFailure afterwards, because this assertion only ends the helper.
        ASSERT_EQ (processor->currentPresetName(), presetId);
    }
};

// Per the expected strings, the actions take ids 1 to 5, user presets are numbered from 9 and
// factory ones from 100009 in sorted order, the user's "Bass/..." presets appear in Factory's Bass
// folder beside Fat, and a colon splits off a top-level group such as "Live".
TEST_F (PresetMenu, ListsActionsThenFactoryAndUserPresetsInFolderGroups)
{
    writeUser ({ "Warm", "Bass/Deep/One", "Bass/Two", "Live:Drums/Kick" });
    for (const char* f : { "Clean.json", "Bass/Fat.json" })
        PresetFolders::write (folders.factory.getChildFile (f), PresetFolders::presetText (0.0f, "Factory"));
    open();

    EXPECT_EQ (menu(), "Add preset#1, Save as Default#3, Reset to Default#4, ---, "
                       "Factory{Bass{Fat#100009, Deep{One#9}, Two#10}, Clean#100010}, ---, "
                       "Live{Drums/Kick#11}, Warm#12");
    // With no preset current, nothing is selected, the box shows its placeholder text and the
    // author line is blank.
    EXPECT_EQ (panel->presetsCombo->getSelectedId(), 0);
    EXPECT_EQ (panel->presetsCombo->getTextWhenNothingSelected(), "Presets");
    EXPECT_EQ (panel->madeByLabel->getText(), "");

    // Save preset (2) and Remove preset (5) appear only once a user preset is current, and the "
    // *" mark goes on its item and on the box's text.
    makeCurrent ("Warm", true);
    EXPECT_EQ (menu(), "Add preset#1, Save preset#2, Save as Default#3, Reset to Default#4, Remove preset#5, ---, "
                       "Factory{Bass{Fat#100009, Deep{One#9}, Two#10}, Clean#100010}, ---, "
                       "Live{Drums/Kick#11}, Warm *#12");
    EXPECT_EQ (panel->presetsCombo->getText(), "Warm *");
    EXPECT_EQ (panel->madeByLabel->getText(), "made by: Ann");

    // For a preset inside a group, the current item's text shortens to its last part with the mark
    // ("Kick *"), and the group entry is ticked ("Live+").
    makeCurrent ("Live:Drums/Kick", true);
    EXPECT_EQ (menu(), "Add preset#1, Save preset#2, Save as Default#3, Reset to Default#4, Remove preset#5, ---, "
                       "Factory{Bass{Fat#100009, Deep{One#9}, Two#10}, Clean#100010}, ---, "
                       "Live+{Kick *#11}, Warm#12");

    // A factory preset is not saved over: "Add preset" makes a user copy of it.
    makeCurrent (folders.factory.getChildFile ("Bass/Fat").getFullPathName(), true);
    // Every sub-menu on the way to the current factory preset is ticked, and Save and Remove are
    // absent.
    EXPECT_EQ (menu(), "Add preset#1, Save as Default#3, Reset to Default#4, ---, "
                       "Factory+{Bass+{Fat *#100009, Deep{One#9}, Two#10}, Clean#100010}, ---, "
                       "Live{Drums/Kick#11}, Warm#12");

    // Clearing the flag and rebuilding drops the mark, and the box shows only the last part of the
    // path.
    processor->presetModified = 0;
    panel->updateUserPresets();
    EXPECT_EQ (panel->presetsCombo->getText(), "Fat");
}

TEST_F (PresetMenu, ChoosingAPresetLoadsItAndAStaleItemOnlyRebuilds)
{
    writeUser ({ "A", "B" });
    // Rewritten after writeUser so that loading B has a visible effect: an out gain of -7 instead
    // of the shared -2.
    PresetFolders::write (user ("B.json"), PresetFolders::presetText (-7.0f, "Bea"));
    open();

    choose (10);
    EXPECT_EQ (processor->currentPresetName(), "B");
    EXPECT_FLOAT_EQ (processor->floatParameter (ParamIndex::outGain)->get(), -7.0f);

    // The list changed behind the menu's back: the item's id no longer names a preset.
    processor->changeCurrentPreset ([] (auto& current) { current.index = -1; });
    // Clearing the current preset first makes the rebuilt box select 0, so choosing 10 again below
    // is a change and does notify the panel.
    panel->updateUserPresets();
    // Removed from the processor's list only; the menu still holds B#10.
    processor->userPresets.erase ("B");
    choose (10);
    // The stale id loads nothing and leaves no preset current, and the panel rebuilds the menu
    // from the shorter list.
    EXPECT_EQ (processor->currentPresetIndex(), -1);
    EXPECT_EQ (menu(), "Add preset#1, Save as Default#3, Reset to Default#4, ---, A#9");
}

TEST_F (PresetMenu, StepButtonsWalkTheListWithoutWrapping)
{
    writeUser ({ "A", "B", "C" });
    open();
    makeCurrent ("B", false);

    // triggerClick is handled through the message loop, hence the pumping. The wait is bounded by
    // 1000, and the next check catches a miss.
    panel->nextPresetButton->triggerClick();
    pumpMessagesUntil ([&] { return processor->currentPresetName() == "C"; }, 1000);
    EXPECT_EQ (panel->presetsCombo->getText(), "C");
    panel->nextPresetButton->triggerClick();
    // When a click should change nothing there is nothing to wait for, so the loop runs for a
    // fixed while before checking that C is still current.
    pumpMessagesFor (30);
    EXPECT_EQ (processor->currentPresetName(), "C");
    panel->prevPresetButton->triggerClick();
    pumpMessagesUntil ([&] { return processor->currentPresetName() == "B"; }, 1000);
    EXPECT_EQ (panel->presetsCombo->getText(), "B");
}

TEST_F (PresetMenu, TheSaveDialogOpensInFrontAndRefusesNamesItCannotSave)
{
    writeUser ({ "Warm" });
    open();
    makeCurrent ("Warm", true);
    auto& dialog = *panel->savePresetPanel;

    // Made visible so the dialog's stacking order can be compared with it.
    panel->advancedPanel->setVisible (true);
    choose (1);
    EXPECT_TRUE (dialog.isVisible());
    EXPECT_EQ (dialog.nameEditor->getText(), "Warm *+");
    EXPECT_EQ (dialog.iCloudLabel->getText(), "iCloud disabled");
    // A higher child index is painted in front.
    EXPECT_GT (panel->getIndexOfChildComponent (&dialog), panel->getIndexOfChildComponent (panel->advancedPanel.get()))
        << "the dialog must not open under the advanced panel";

    // Writing a file inside "Blocked.json" turns that path into a folder, so saving under the name
    // Blocked passes the name checks and then fails at the file step.
    PresetFolders::write (user ("Blocked.json/inside"), "x"); // a folder where the file would go
    struct Refused { const char* name; const char* messageStart; };
    // Each refused name must produce its own message: blank, dots only, absolute, ".." in the
    // path, a control character, the default file's name (even inside a group and with a trailing
    // blank), and trash folder names.
    const Refused refused[] = { { "", "Please type" }, { ".", "A name may not" }, { "..", "A name may not" },
                                { "/abs", "A name may not" }, { "Live/../x", "A name may not" },
                                { "a\x01b", "A name may not" }, { "SorrelinDefault", "That name belongs" },
                                { "Live/SorrelinDefault ", "That name belongs" }, { ".Trash/x", "A folder may not" },
                                { "Live/.Trash/x", "A folder may not be named \".Trash\"." },
                                { ".Trash-1000/x", "A folder name may not start with \".Trash-\"." },
                                { "Live/.Trash-/x", "A folder name may not start" }, { "Blocked", "The preset could not" } };
    for (const auto& r : refused)
    {
        SCOPED_TRACE (juce::String (r.name).quoted());
        dialog.nameEditor->setText (r.name);
        // The message is cleared in each round so the check reads the message from this attempt,
        // not one left over.
        dialog.showMessage ({});
        // The OK click is delivered through the message loop, hence the short pump.
        dialog.okButton->triggerClick();
        pumpMessagesFor (20);
        EXPECT_TRUE (dialog.isVisible());
        EXPECT_TRUE (dialog.messageLabel->getText().startsWith (r.messageStart)) << dialog.messageLabel->getText();
        EXPECT_EQ (processor->currentPresetName(), "Warm");
    }

    // A slash in the typed name saves the preset into a group folder, and the box then shows only
    // the last part.
    dialog.nameEditor->setText ("Live/New One");
    dialog.madeByEditor->setText ("Bo");
    dialog.commentEditor->setText ("bright");
    dialog.okButton->triggerClick();
    pumpMessagesFor (20);
    EXPECT_FALSE (dialog.isVisible());
    EXPECT_TRUE (user ("Live/New One.json").existsAsFile());
    EXPECT_EQ (processor->currentPresetName(), "Live/New One");
    EXPECT_EQ (panel->presetsCombo->getText(), "New One");
    EXPECT_EQ (panel->madeByLabel->getText(), "made by: Bo");

    choose (1);
    dialog.cancelButton->triggerClick();
    pumpMessagesFor (20);
    EXPECT_FALSE (dialog.isVisible());
    EXPECT_EQ (dialog.madeByEditor->getText(), "Bo") << "typed texts stay for the next time";
}

TEST_F (PresetMenu, RemoveAndSaveAsDefaultChangeTheListOnlyWhenTheFileOperationWorked)
{
    writeUser ({ "Keep", "Warm" });
    open();

    // Failures first: a folder stands where each file must be deleted or written.
    makeCurrent ("Warm", false);
    // The file is replaced by a folder of the same name, so deleting it as a file fails.
    user ("Warm.json").deleteFile();
    PresetFolders::write (user ("Warm.json/inside"), "x");
    choose (5);
    // The panel reports exactly one failure and changes nothing: Warm stays current, in the lists
    // and in the box.
    EXPECT_EQ (takeFailures().size(), 1);
    EXPECT_EQ (processor->currentPresetName(), "Warm");
    EXPECT_EQ (processor->userPresets.count ("Warm"), 1u);
    EXPECT_EQ (panel->presetsCombo->getText(), "Warm");

    // The same trick is used for the default file, so Save as Default fails.
    PresetFolders::write (user ("SorrelinDefault.json/inside"), "x");
    choose (3);
    EXPECT_EQ (takeFailures().size(), 1);
    EXPECT_EQ (processor->currentPresetName(), "Warm");
    // Keep sorts before Warm, so Warm's index is still 1.
    EXPECT_EQ (processor->currentPresetIndex(), 1);

    user ("Warm.json").deleteRecursively();
    user ("SorrelinDefault.json").deleteRecursively();
    // Restored as a plain file, written with only the gain given.
    PresetFolders::write (user ("Warm.json"), PresetFolders::presetText (-2.0f));

    // Removal now works: the file goes, nothing is current, and the menu loses Warm along with
    // Save and Remove.
    choose (5);
    EXPECT_TRUE (takeFailures().isEmpty());
    EXPECT_FALSE (user ("Warm.json").exists());
    EXPECT_EQ (processor->currentPresetIndex(), -1);
    EXPECT_EQ (processor->currentPresetName(), "");
    EXPECT_EQ (menu(), "Add preset#1, Save as Default#3, Reset to Default#4, ---, Keep#9");

    makeCurrent ("Keep", true);
    // Save as Default succeeds, and afterwards no preset is current and the box selects nothing.
    choose (3);
    EXPECT_TRUE (takeFailures().isEmpty());
    EXPECT_TRUE (user ("SorrelinDefault.json").existsAsFile());
    EXPECT_FALSE (user ("SorrelinDefault.json").loadFileAsString().contains ("\"Keep\"")) << "names no current preset";
    EXPECT_EQ (processor->currentPresetIndex(), -1);
    EXPECT_EQ (panel->presetsCombo->getSelectedId(), 0);
}

TEST_F (PresetMenu, RemovingThePresetKeepsTheProgramAHostSwitchedToMeanwhile)
{
    writeUser ({ "Other" });
    open();
    const Watchdog watchdog ("removing a preset while a host switches programs", std::chrono::seconds (60));

    // The host's switch and the removal wait for one held state lock and then go in either order: whichever
    // goes first, the host picked "Other" after "Doomed" was chosen for removal, so "Other" stays current.
    // (A load of the host's that goes first leaves the removal's check the only thing between it and a loss.)
    for (int round = 0; round < 20; ++round)
    {
        // Each round starts with Doomed written and, as the next assertion shows, Other at program
        // 1 behind it.
        ASSERT_TRUE (processor->writeUserPreset ("Doomed", nullptr, nullptr));
        panel->updateUserPresets();
        ASSERT_EQ (processor->getProgramName (1), "Other");

        // Set by the holder once it has the lock, so the host starts only after the lock is taken.
        std::atomic<bool> held { false };
        std::thread holder ([&]
        {
            // Held until the lambda returns.
            const auto lock = processor->lockState();
            held = true;

            // Until the removal has deleted the file: it then waits for this lock too.
            while (user ("Doomed.json").exists())
                std::this_thread::yield();
        });

        while (! held)
            std::this_thread::yield();

        // The host has taken "Other" from the lists as they stand, and waits to load it.
        const LogCapture log;
        std::thread host ([&] { processor->setCurrentProgram (1); });
        while (log.count ("setCurrentProgram 1") == 0)
            std::this_thread::yield();

        // The removal is chosen while the lock is held. It deletes the file, which releases the
        // holder, and then competes with the host for the lock.
        choose (5);
        host.join();
        holder.join();

        EXPECT_TRUE (takeFailures().isEmpty());
        EXPECT_FALSE (user ("Doomed.json").exists());
        // An ASSERT stops the loop at the first round that loses Other, and the message names that
        // round.
        ASSERT_EQ (processor->currentPresetName(), "Other") << "round " << round;
        // With Doomed gone, Other is the only user preset, so its index is 0.
        EXPECT_EQ (processor->currentPresetIndex(), 0);
    }
}

TEST_F (PresetMenu, RemovePresetRemovesOnlyThePresetTheOpenListShowed)
{
    // The list opens with "A" current and modified. Before "Remove preset" is clicked, a host may switch programs
    // on a thread of its own, the editor's refresh rebuild the menu under the open list or after the click, and
    // the lists change. "A" alone may go; a preset made current meanwhile stays current, its file untouched.
    const auto factoryPreset = folders.factory.getChildFile ("F").getFullPathName();
    struct Case
    {
        const char* name;
        juce::String switchTo;                      // the program a host switches to while the list is open
        bool refreshWhileSwitching, refreshAfterTheClick;
        std::function<void()> meanwhile;            // on the message thread before the switch, the list open
        juce::String filesAfter, currentAfter, textAfter;
    };

    // Adds a preset that sorts before A, rescans and refreshes. In sorted order, A and B move one
    // place later while the open list still shows their old places.
    const auto addFirst = [this]
    {
        PresetFolders::write (user ("0 First.json"), PresetFolders::presetText (-3.0f));
        processor->getUserPresetNames (1);
        panel->update_UI();
    };
    // Deletes A's file but leaves the processor's lists as they were.
    const auto deleteA = [this] { EXPECT_TRUE (user ("A.json").deleteFile()); };
    const auto deleteAndRescan = [this]
    {
        EXPECT_TRUE (user ("A.json").deleteFile());
        processor->getUserPresetNames (1);
    };

    // filesAfter lists what remains in the user folder; an empty current name and text mean no
    // preset is current.
    const Case cases[] = {
        { "nothing meanwhile", {}, false, false, {}, "B.json", "", "" },
        { "a host switches", "B", false, false, {}, "B.json", "B", "B" },
        { "a host switches while the editor refreshes", "B", true, false, {}, "B.json", "B", "B" },
        { "a host switches, the editor refreshes after the click", "B", false, true, {}, "B.json", "B", "B" },
        { "a host switches to a factory preset, which has no Remove preset", factoryPreset, true, false, {}, "B.json",
          factoryPreset, "F" },
        { "a preset that comes first is added, a host switches", "B", true, false, addFirst, "0 First.json, B.json", "B", "B" },
        { "A's file is deleted and the lists still hold it, a host switches", "B", true, false, deleteA, "B.json", "B", "B" },
        { "A's file is deleted and a rescan drops it, a host switches", "B", true, false, deleteAndRescan, "B.json", "B", "B" },
    };

    // The factory preset that one case switches to. It survives the per-case cleanup, which
    // empties only the user folder.
    PresetFolders::write (folders.factory.getChildFile ("F.json"), PresetFolders::presetText (0.0f, "Factory"));
    const Watchdog watchdog ("removing a preset while a host switches programs", std::chrono::seconds (120));

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The panel is reset before the processor because it is built from it; the user folder is
        // then emptied so each case starts from A and B alone.
        panel.reset();
        processor.reset();
        folders.localUserFolder().deleteRecursively();
        writeUser ({ "A" });
        // B's file is kept so the case can show that nothing wrote to it.
        const auto b = PresetFolders::write (user ("B.json"), PresetFolders::presetText (-7.0f, "Bea"));
        open();
        // A is current and modified, so the list opens with Save and Remove and with A
        // highlighted.
        makeCurrent ("A", true);

        openList();
        if (c.meanwhile)
            c.meanwhile();
        if (c.switchTo.isNotEmpty())
            hostSwitchesTo (c.switchTo, c.refreshWhileSwitching);
        // A failed ASSERT inside a helper only leaves the helper; stopping here avoids choosing in
        // a list that may not be open.
        if (HasFatalFailure())
            return;

        // Remove preset is id 5 in the list captured when it opened; the optional refresh is
        // posted as the list closes.
        chooseInList (5, c.refreshAfterTheClick ? [this] { panel->update_UI(); } : std::function<void()>());

        EXPECT_TRUE (takeFailures().isEmpty());
        EXPECT_EQ (presetFilesIn (folders.localUserFolder()), c.filesAfter);
        EXPECT_EQ (b.loadFileAsString(), PresetFolders::presetText (-7.0f, "Bea")) << "B's file is untouched";
        EXPECT_EQ (processor->userPresets.count ("A"), 0u);
        EXPECT_EQ (processor->currentPresetName(), c.currentAfter);
        // The index is looked up afresh from the expected name, so the processor's current name
        // and index must agree.
        EXPECT_EQ (processor->currentPresetIndex(), processor->getUserPresetIndx (c.currentAfter, false));
        // Neither a removal nor a switch may leave the modified flag set.
        EXPECT_EQ (processor->presetModified.load(), 0);
        EXPECT_EQ (panel->presetsCombo->getText(), c.textAfter);
    }
}

TEST_F (PresetMenu, SavePresetSavesOnlyThePresetTheOpenListShowed)
{
    // "Save preset" for the modified "A" is clicked after a host has switched to "B" on its own thread: "A"'s
    // edits went with the switch, and "B"'s file is no place for the values now in force.
    struct Case { const char* name; bool hostSwitches, refreshWhileSwitching; };
    const Case cases[] = { { "nothing meanwhile", false, false },
                           { "a host switches", true, false },
                           { "a host switches while the editor refreshes", true, true } };
    const Watchdog watchdog ("saving a preset while a host switches programs", std::chrono::seconds (60));

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        panel.reset();
        processor.reset();
        folders.localUserFolder().deleteRecursively();
        // Both files are kept so their text can be compared after the choice.
        const auto a = PresetFolders::write (user ("A.json"), PresetFolders::presetText (-2.0f, "Ann"));
        const auto b = PresetFolders::write (user ("B.json"), PresetFolders::presetText (-7.0f, "Bea"));
        open();
        makeCurrent ("A", false);
        // A parameter change after loading A, followed by a rebuild, so the menu offers Save
        // preset for A.
        processor->setParameterValue (ParamIndex::outGain, -9.0f, 0);
        panel->updateUserPresets();

        openList();
        if (c.hostSwitches)
            hostSwitchesTo ("B", c.refreshWhileSwitching);
        if (HasFatalFailure())
            return;

        // Save preset is id 2 in the list as it opened, even when the switch has since rebuilt the
        // panel's menu.
        chooseInList (2);

        EXPECT_TRUE (takeFailures().isEmpty());
        EXPECT_EQ (b.loadFileAsString(), PresetFolders::presetText (-7.0f, "Bea")) << "B's file is untouched";
        // After a switch, A keeps its old text and B keeps its -7. Otherwise A holds the new -9
        // and is no longer modified.
        if (c.hostSwitches)
        {
            EXPECT_EQ (a.loadFileAsString(), PresetFolders::presetText (-2.0f, "Ann"));
            EXPECT_EQ (processor->currentPresetName(), "B");
        }
        else
        {
            EXPECT_FLOAT_EQ ((float) readPreset (a)["Out Gain"], -9.0f);
            EXPECT_EQ (processor->currentPresetName(), "A");
            EXPECT_EQ (processor->presetModified.load(), 0);
        }
    }
}

TEST_F (PresetMenu, ResetToDefaultRestoresTheTableDefaultsOrTheUsersDefaultFile)
{
    writeUser ({ "Warm" });
    open();
    makeCurrent ("Warm", true);
    // Moves a parameter away from its default so the reset has something to undo.
    processor->setParameterValue (ParamIndex::stage2Drive, 9.0f, 0);

    // Reset to Default with no user default file: every parameter must return to its table
    // default.
    choose (4);
    for (const auto& [index, def] : sParameterDefs)
    {
        // The filter type has no type 0: it is stored as 1.
        const float expected = index == ParamIndex::bpFilterType && def.defaultValue == 0.0f ? 1.0f : def.defaultValue;
        // Compared within 1e-3 rather than exactly.
        EXPECT_NEAR (processor->floatParameter (index)->get(), expected, 1e-3) << def.name;
    }
    EXPECT_EQ (processor->currentPresetIndex(), -1);
    EXPECT_EQ (panel->presetsCombo->getSelectedId(), 0);
    EXPECT_EQ (panel->madeByLabel->getText(), "");

    // A user default file now exists, so the next reset takes its out gain of -5. The box selected
    // 0 after the first reset, so choosing 4 again notifies the panel.
    PresetFolders::write (user ("SorrelinDefault.json"), PresetFolders::presetText (-5.0f, "Me"));
    choose (4);
    EXPECT_FLOAT_EQ (processor->floatParameter (ParamIndex::outGain)->get(), -5.0f);
}

TEST_F (PresetMenu, ResetToDefaultWhilePlayingMovesSmoothlyToTheDefaults)
{
    // A -18 dBFS sine runs while the user chooses Reset to Default with every stage away from its default:
    // no sample step may be larger than the steady sounds' own, before and after.
    using namespace harness;
    // 0.125893 is the -18 dBFS amplitude, 10 to the power -18/20; the sine runs for two seconds at
    // 48 kHz.
    constexpr double rate = 48000.0;
    constexpr int block = 512, second = 48000;
    const auto x = sine (1000.0, rate, 2 * second, 0.125893f);
    const std::pair<int, float> away[] = {
        { ParamIndex::outGain, -9.0f }, { ParamIndex::mix, 40.0f }, { ParamIndex::inGain, 4.0f },
        { ParamIndex::stage1Drive, 9.0f }, { ParamIndex::stage2Drive, 6.0f }, { ParamIndex::stage3Drive, 6.0f },
        { ParamIndex::stage1Tube, 6.0f }, { ParamIndex::stage3Tube, 7.0f }, { ParamIndex::biasClassA, 70.0f },
        { ParamIndex::tubesLowPass, 9000.0f }, { ParamIndex::overSampleFactor, 4.0f }, { ParamIndex::interMod, 25.0f }
    };

    // Gives the largest sample-to-sample difference over [from, to). from must be at least 1,
    // because each step looks one sample back.
    auto largestStep = [] (const std::vector<float>& y, size_t from, size_t to)
    {
        float step = 0.0f;
        for (size_t i = from; i < to; ++i)
            step = std::max (step, std::abs (y[i] - y[i - 1]));
        return step;
    };
    // A fresh processor held at one setting throughout, either away from the defaults or at them.
    // Only the second second is measured, after start-up has settled.
    auto steadyStep = [&] (bool moved)
    {
        SorrelinAudioProcessor p;
        prepare (p, rate, block);
        for (const auto& [index, value] : away)
            if (moved)
                set (p, index, value);
        const auto y = run (p, x, block);
        return largestStep (y, (size_t) second, y.size());
    };
    // The larger of the two steady steps becomes the bound, so the signal's own motion at either
    // setting is allowed.
    const float ownStep = std::max (steadyStep (true), steadyStep (false));

    open();
    prepare (*processor, rate, block);
    for (const auto& [index, value] : away)
        set (*processor, index, value);
    // The first second plays with every stage moved away, the reset is chosen between blocks, and
    // then the second second plays.
    const std::vector<float> first (x.begin(), x.begin() + second), rest (x.begin() + second, x.end());
    auto y = run (*processor, first, block);
    choose (4);
    // The parameter must take its default at once; any smoothing shows only in the audio.
    ASSERT_FLOAT_EQ (processor->floatParameter (ParamIndex::stage1Drive)->get(),
                     sParameterDefs.at (ParamIndex::stage1Drive).defaultValue);
    const auto after = run (*processor, rest, block);
    y.insert (y.end(), after.begin(), after.end());

    // The window starts one sample before the join, so it includes the step across it, and spans
    // 12000 samples, a quarter of a second. A 10% margin is allowed.
    EXPECT_LE (largestStep (y, (size_t) second - 1, (size_t) second + (size_t) second / 4), ownStep * 1.1f);
}

TEST_F (PresetMenu, SavePresetOverwritesTheCurrentUserPresetAndRebuildsTheMenu)
{
    writeUser ({ "Keep", "Warm" });
    open();
    makeCurrent ("Warm", false);
    // A parameter change after loading makes Warm modified, as the menu check below shows.
    processor->setParameterValue (ParamIndex::outGain, -9.0f, 0);
    panel->updateUserPresets();
    ASSERT_EQ (menu(), "Add preset#1, Save preset#2, Save as Default#3, Reset to Default#4, Remove preset#5, ---, "
                       "Keep#9, Warm *#10");

    // Saves over Warm.json. The file keeps its author, and the flag and the mark are cleared.
    choose (2);
    EXPECT_TRUE (takeFailures().isEmpty());
    EXPECT_FLOAT_EQ ((float) readPreset (user ("Warm.json"))["Out Gain"], -9.0f);
    EXPECT_EQ (readPreset (user ("Warm.json"))["PresetMadeBy"].toString(), "Ann") << "the author stays";
    EXPECT_EQ (processor->presetModified.load(), 0);
    EXPECT_EQ (menu(), "Add preset#1, Save as Default#3, Reset to Default#4, Remove preset#5, ---, Keep#9, Warm#10");
    EXPECT_EQ (panel->presetsCombo->getText(), "Warm");
}

TEST_F (PresetMenu, AModifiedFactoryPresetIsCopiedWithAddPresetAndNeverSavedOver)
{
    const auto fat = PresetFolders::write (folders.factory.getChildFile ("Bass/Fat.json"),
                                           PresetFolders::presetText (0.0f, "Factory"));
    open();
    // A factory preset is named by its full path without the 5-character ".json".
    makeCurrent (fat.getFullPathName().dropLastCharacters (5), true);
    EXPECT_FALSE (menu().contains ("Save preset")) << menu();

    choose (1);
    auto& dialog = *panel->savePresetPanel;
    EXPECT_EQ (dialog.nameEditor->getText(), "Fat *+");
    dialog.nameEditor->setText ("My Fat");
    dialog.okButton->triggerClick();
    pumpMessagesFor (20);
    EXPECT_FALSE (dialog.isVisible());
    EXPECT_TRUE (takeFailures().isEmpty());
    EXPECT_TRUE (user ("My Fat.json").existsAsFile());
    EXPECT_EQ (fat.loadFileAsString(), PresetFolders::presetText (0.0f, "Factory")) << "the factory file is untouched";
    EXPECT_EQ (processor->currentPresetName(), "My Fat");
}

TEST_F (PresetMenu, TheSaveDialogStoresTheAuthorAndTheCommentAndSavesOverAnExistingPreset)
{
    writeUser ({ "Keep", "Warm" });
    open();
    makeCurrent ("Keep", false);
    // Set once: every save below writes -9, because saving leaves the parameters alone.
    processor->setParameterValue (ParamIndex::outGain, -9.0f, 0);
    auto& dialog = *panel->savePresetPanel;

    struct Case { const char* name; const char* author; const char* comment; };
    // The third case saves over the New file written by the first, now with no author and a
    // different comment.
    const Case cases[] = {
        { "New", "Bo", "bright\nand \"warm\"" },
        { "Warm", "Cy", "" }, // an existing preset: overwritten in place
        { "New", "", "again" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        choose (1);
        dialog.nameEditor->setText (c.name);
        dialog.madeByEditor->setText (c.author);
        dialog.commentEditor->setText (c.comment);
        dialog.okButton->triggerClick();
        pumpMessagesFor (20);

        EXPECT_FALSE (dialog.isVisible());
        // The file is read back by its typed name; the comment's newline and quotes must survive
        // the round trip through JSON.
        const auto state = readPreset (user (juce::String (c.name) + ".json"));
        EXPECT_EQ (state["PresetMadeBy"].toString(), c.author);
        EXPECT_EQ (state["PresetComment"].toString(), c.comment);
        EXPECT_FLOAT_EQ ((float) state["Out Gain"], -9.0f);
        // An empty author leaves the label blank rather than showing "made by: ".
        EXPECT_EQ (panel->madeByLabel->getText(), juce::String (c.author).isEmpty() ? "" : "made by: " + juce::String (c.author));
    }

    EXPECT_EQ (presetFilesIn (folders.localUserFolder()), "Keep.json, New.json, Warm.json");
    // After a save, the new preset is current and unmodified, so Remove preset shows and Save
    // preset does not.
    EXPECT_EQ (menu(), "Add preset#1, Save as Default#3, Reset to Default#4, Remove preset#5, ---, "
                       "Keep#9, New#10, Warm#11");
}

TEST_F (PresetMenu, CancelAndAnyOtherResultWriteNothingAndCloseTheDialog)
{
    writeUser ({ "Warm" });
    open();
    makeCurrent ("Warm", true);
    auto& dialog = *panel->savePresetPanel;

    choose (1);
    dialog.nameEditor->setText ("Fresh");
    dialog.madeByEditor->setText ("Bo");
    dialog.cancelButton->triggerClick();
    pumpMessagesFor (20);
    EXPECT_FALSE (dialog.isVisible());
    EXPECT_EQ (panel->presetsCombo->getText(), "Warm *") << "the menu is rebuilt";

    // The panel's result handler is called directly with 2 and -1. Like Cancel, each must hide the
    // dialog and write nothing.
    for (const int result : { 2, -1 })
    {
        SCOPED_TRACE (result);
        choose (1);
        panel->savePresetResult (&dialog, result, "Fresh", "Bo", "a comment");
        EXPECT_FALSE (dialog.isVisible());
        EXPECT_EQ (panel->presetsCombo->getText(), "Warm *");
    }

    EXPECT_EQ (presetFilesIn (folders.localUserFolder()), "Warm.json");
    EXPECT_EQ (processor->userPresets.size(), 1u);
    // None of the three touches the current preset's author or its modified flag.
    EXPECT_EQ (processor->presetMadeBy(), "Ann");
    EXPECT_EQ (processor->presetModified.load(), 1);
}

TEST_F (PresetMenu, TheSaveDialogRefusesABlankNameWithItsMessageAndForgetsTheMessageWhenReopened)
{
    writeUser ({ "Warm" });
    open();
    makeCurrent ("Warm", true);
    auto& dialog = *panel->savePresetPanel;

    // Names made only of spaces or a tab count as blank, just like the empty name.
    for (const char* blank : { "", " ", "   ", " \t " })
    {
        SCOPED_TRACE (juce::String (blank).quoted());
        choose (1);
        dialog.nameEditor->setText (blank);
        dialog.okButton->triggerClick();
        pumpMessagesFor (20);
        EXPECT_TRUE (dialog.isVisible());
        EXPECT_EQ (dialog.messageLabel->getText(), "Please type a name for the preset.");

        // A refresh rebuilds the menu under the open dialog, so "Add preset" can be chosen again.
        panel->update_UI();
        choose (1);
        EXPECT_EQ (dialog.messageLabel->getText(), "") << "chosen again while open";

        // A second refusal puts a message back, so the dialog has one to forget when it is
        // reopened below.
        dialog.nameEditor->setText ("/abs");
        dialog.okButton->triggerClick();
        pumpMessagesFor (20);
        EXPECT_TRUE (dialog.messageLabel->getText().isNotEmpty());
        dialog.cancelButton->triggerClick();
        pumpMessagesFor (20);
        EXPECT_FALSE (dialog.isVisible());
        // Cancel rebuilt the menu, so Add preset can be chosen again without a refresh.
        choose (1);
        EXPECT_EQ (dialog.messageLabel->getText(), "") << "reopened after Cancel";
        dialog.cancelButton->triggerClick();
        pumpMessagesFor (20);
    }

    EXPECT_EQ (presetFilesIn (folders.localUserFolder()), "Warm.json");
    // Nothing was saved: Warm.json is the only file and Warm is still modified.
    EXPECT_EQ (menu(), "Add preset#1, Save preset#2, Save as Default#3, Reset to Default#4, Remove preset#5, ---, "
                       "Warm *#9");
}

TEST_F (PresetMenu, TheSaveDialogSavesANameTypedWithOuterBlanksOverThePresetWithoutThem)
{
    writeUser ({ "Warm" });
    open();
    makeCurrent ("Warm", false);
    auto& dialog = *panel->savePresetPanel;

    // Raised by one in each round, so each save can be told apart by its gain: -9, then -8, then
    // -7.
    float gain = -9.0f;
    for (const char* typed : { "Warm ", " Warm", "  Warm  " })
    {
        SCOPED_TRACE (juce::String (typed).quoted());
        processor->setParameterValue (ParamIndex::outGain, gain, 0);
        choose (1);
        dialog.nameEditor->setText (typed);
        dialog.madeByEditor->setText ("Bo");
        dialog.okButton->triggerClick();
        pumpMessagesFor (20);

        EXPECT_FALSE (dialog.isVisible());
        EXPECT_EQ (dialog.messageLabel->getText(), "");
        // The typed name matches Warm once its outer blanks are removed, so the save overwrites
        // Warm.json instead of adding a file.
        EXPECT_EQ (presetFilesIn (folders.localUserFolder()), "Warm.json");
        EXPECT_FLOAT_EQ ((float) readPreset (user ("Warm.json"))["Out Gain"], gain);
        EXPECT_EQ (readPreset (user ("Warm.json"))["PresetMadeBy"].toString(), "Bo");
        // The saved preset is current and unmodified again, so Save preset is gone.
        EXPECT_EQ (menu(), "Add preset#1, Save as Default#3, Reset to Default#4, Remove preset#5, ---, Warm#9");
        gain += 1.0f;
    }
}
