#include "gui/panels/ControlPanel.h"
#include "gui/panels/TextEditPanel.h"
#include "plugin/PluginProcessor.h"

// The preset menu, its actions, the step buttons and the save dialog's answer.

namespace
{
    enum PresetMenuId
    {
        addPresetId = 1,
        savePresetId = 2,
        saveAsDefaultId = 3,
        resetToDefaultId = 4,
        removePresetId = 5,
        presetIdOffset = 9 // a preset's item id is its preset index plus this
    };

    /** The first item with this id, in any sub-menu. */
    juce::PopupMenu::Item* findItem (juce::PopupMenu& menu, int id)
    {
        for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
            if (it.getItem().itemID == id)
                return &it.getItem();
        return nullptr;
    }

    /** The first entry named `text` that opens a sub-menu, searched depth first. */
    juce::PopupMenu::Item* findGroup (juce::PopupMenu& menu, const juce::String& text)
    {
        for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
            if (it.getItem().subMenu != nullptr && it.getItem().text == text)
                return &it.getItem();
        return nullptr;
    }

    /** Why the save dialog cannot take this name, in words a user can act on (the rules are
        PresetHandler::isValidUserPresetName's). */
    juce::String refusalReason (const juce::String& typed)
    {
        const auto name = PresetHandler::trimUserPresetName (typed);
        if (name.isEmpty())
            return TRANS ("Please type a name for the preset.");

        juce::StringArray parts;
        parts.addTokens (name, "/", {});
        if (parts[parts.size() - 1] == juce::File (PresetHandler::defaultPresetFileName).getFileNameWithoutExtension())
            return TRANS ("That name belongs to the default preset.");

        for (const auto& part : parts)
            if (PresetHandler::isTrashFolderName (part))
                return part == ".Trash" ? TRANS ("A folder may not be named \".Trash\".")
                                        : TRANS ("A folder name may not start with \".Trash-\".");

        return TRANS ("A name may not start with \"/\", have empty or dot-led parts, or hold control characters.");
    }

    juce::String lastNameComponent (juce::String name)
    {
        if (name.containsChar (':'))
            name = name.fromLastOccurrenceOf (":", false, false);
        if (name.containsChar ('/'))
            name = name.fromLastOccurrenceOf ("/", false, false);
        return name;
    }

    /** "Factory/" and the path below the factory folder ("Factory/" alone when the path is elsewhere). */
    juce::String factoryMenuPath (const juce::String& fullPath)
    {
        const auto folder = PresetHandler::get_factory_fldr().getFullPathName() + "/";
        return "Factory/" + fullPath.fromFirstOccurrenceOf (folder, false, true);
    }
}

void ControlPanel::updateUserPresets()
{
    const auto preset = processor.getCurrentPreset();
    const int idx = preset.index;
    const int modified = processor.presetModified.load();
    const juce::String current = idx >= 0 ? preset.name : juce::String();
    const auto userNames = processor.getUserPresetNames (0);

    presetsCombo->clear (juce::dontSendNotification);

    // A factory preset's name is a path outside the user folder, which no save takes: "Add preset" copies it.
    const bool userPresetIsCurrent = idx >= 0 && idx < (int) userNames.size();

    presetsCombo->addItem (TRANS ("Add preset"), addPresetId);
    if (modified != 0 && userPresetIsCurrent)
        presetsCombo->addItem (TRANS ("Save preset"), savePresetId);
    presetsCombo->addItem (TRANS ("Save as Default"), saveAsDefaultId);
    presetsCombo->addItem (TRANS ("Reset to Default"), resetToDefaultId);
    if (userPresetIsCurrent)
        presetsCombo->addItem (TRANS ("Remove preset"), removePresetId);
    presetsCombo->addSeparator();
    menuUserPreset = userPresetIsCurrent ? current : juce::String();

    auto* root = presetsCombo->getRootMenu();
    const juce::String currentInMenu = idx >= PresetHandler::factoryBase ? factoryMenuPath (current) : current;

    int j = 0;
    for (const auto& path : processor.factoryPresets)
    {
        if (path.containsChar ('/'))
        {
            root->setLookAndFeel (&blueLookAndFeel);
            add_groups_2_menu (PresetHandler::factoryBase + j, factoryMenuPath (path), root, currentInMenu, "/");
        }
        else if (path.isNotEmpty())
        {
            presetsCombo->addItem (path, PresetHandler::factoryBase + presetIdOffset + j);
        }
        ++j;
    }

    presetsCombo->addSeparator();

    int i = 0;
    for (const auto& name : userNames)
    {
        if (name.containsChar (':') || name.containsChar ('/'))
        {
            root->setLookAndFeel (&blueLookAndFeel);
            add_groups_2_menu (i, name, root, currentInMenu, name.containsChar (':') ? ":" : "/");
        }
        else if (name.isNotEmpty())
        {
            presetsCombo->addItem (name, i + presetIdOffset);
        }
        ++i;
    }

    if (idx >= 0)
    {
        if (modified != 0)
            if (auto* item = findItem (*root, idx + presetIdOffset))
                item->text = lastNameComponent (processor.getUserPresetName (idx, false, false)) + " *";

        presetsCombo->setSelectedId (idx + presetIdOffset, juce::dontSendNotification);
    }

    madeByLabel->setText (preset.author.isNotEmpty() ? "made by: " + preset.author : juce::String(),
                          juce::dontSendNotification);
}

void ControlPanel::add_groups_2_menu (int id, juce::String path, juce::PopupMenu* menu, juce::String current,
                                      juce::String separator)
{
    const auto group = path.upToFirstOccurrenceOf (separator, false, false);
    const auto rest = path.fromFirstOccurrenceOf (separator, false, false);
    const auto currentGroup = current.upToFirstOccurrenceOf (separator, false, false);
    auto currentRest = current.fromFirstOccurrenceOf (separator, false, false);

    const bool currentIsHere = currentGroup == group && currentRest.isNotEmpty();
    if (! currentIsHere)
        currentRest = {};

    const auto fill = [&] (juce::PopupMenu& groupMenu)
    {
        if (rest.containsChar (separator[0]))
            add_groups_2_menu (id, rest, &groupMenu, currentRest, separator);
        else
            groupMenu.addItem (id + presetIdOffset, rest, true, false);
    };

    if (auto* existing = findGroup (*menu, group))
    {
        fill (*existing->subMenu);
        return;
    }

    juce::PopupMenu groupMenu;
    groupMenu.setLookAndFeel (&blueLookAndFeel);
    fill (groupMenu);
    menu->addSubMenu (group, groupMenu, true, nullptr, currentIsHere);
}

juce::String ControlPanel::presetItemText (int id) const
{
    if (auto* item = findItem (*presetsCombo->getRootMenu(), id))
        return item->text;
    return {};
}

void ControlPanel::handlePresetMenu (const PresetMenuChoice& choice)
{
    switch (choice.id)
    {
        case addPresetId:      openSaveDialog(); return;
        case savePresetId:     saveShownPreset (choice.shownPreset); return;
        case saveAsDefaultId:  saveAsDefault(); return;
        case resetToDefaultId: resetToDefault(); return;
        case removePresetId:   removeShownPreset (choice.shownPreset); return;
        default:
            loadPresetItem (choice.id);
            return;
    }
}

void ControlPanel::saveShownPreset (const juce::String& shownPreset)
{
    if (shownPreset.isEmpty())
        return;

    // The values are the shown preset's only while it is current: after a program change they are another
    // preset's, and the shown preset's edits went with the change.
    const auto preset = processor.getCurrentPreset();
    if (preset.name == shownPreset && preset.index >= 0 && preset.index < (int) processor.getUserPresetNames (0).size()
        && ! processor.writeUserPreset (shownPreset, nullptr, nullptr))
        showFailure (TRANS ("The preset could not be saved."));

    updateUserPresets();
}

void ControlPanel::openSaveDialog()
{
    const int idx = processor.currentPresetIndex();
    if (idx >= 0)
        savePresetPanel->nameEditor->setText (presetItemText (idx + presetIdOffset) + "+", true);

    savePresetPanel->iCloudLabel->setText (processor.mIs_iCloudEnabled != 0 ? "iCloud enabled" : "iCloud disabled",
                                           juce::dontSendNotification);
    savePresetPanel->showMessage ({});
    savePresetPanel->setVisible (true);
    // The secondary panels lie above the dialog in the stacking order; it must not open under them.
    savePresetPanel->toFront (false);
}

void ControlPanel::saveAsDefault()
{
    // The default file names no current preset; the preset comes back if the file cannot be written and nothing
    // has replaced it meanwhile. The file is written outside the state lock.
    PresetHandler::CurrentPreset previous, cleared;
    {
        const auto lock = processor.lockState();
        previous = cleared = processor.getCurrentPreset();
        cleared.index = -1;
        cleared.name = {};
        processor.setCurrentPreset (cleared);
    }

    if (! processor.writeDefaultPreset())
    {
        processor.changeCurrentPreset ([&] (PresetHandler::CurrentPreset& current)
        {
            if (current == cleared)
                current = previous;
        });
        showFailure (TRANS ("The default preset could not be saved in") + "\n"
                     + processor.getPresetDir (0).getFullPathName());
    }

    updateUserPresets();
}

void ControlPanel::resetToDefault()
{
    // One load either way, faded as a preset is, that leaves no preset current and no preset texts: the
    // user's default file sets every parameter it lacks to the table's default.
    if (! processor.loadDefault())
        processor.resetParametersToDefaults();

    processor.calc_harmonics();
    updateUserPresets();
}

void ControlPanel::removeShownPreset (const juce::String& shownPreset)
{
    if (shownPreset.isEmpty())
        return;

    // A preset the lists no longer hold (a synced folder's change, a rescan) is gone already: nothing to remove.
    if (processor.getUserPresetNames (0).count (shownPreset) == 0)
    {
        updateUserPresets();
        return;
    }

    if (processor.removeUserPreset (shownPreset))
    {
        // Another preset made current meanwhile (a program change from the host or from MIDI) stays current.
        bool cleared = false;
        processor.changeCurrentPreset ([&] (PresetHandler::CurrentPreset& current)
        {
            if (current.name != shownPreset)
                return;

            current.index = -1;
            current.name = {};
            cleared = true;
        });

        if (cleared)
            processor.presetModified = 0;
    }
    else
    {
        showFailure (TRANS ("The preset could not be removed:") + " " + shownPreset);
    }

    updateUserPresets();
}

void ControlPanel::loadPresetItem (int id)
{
    // The menu may be older than the lists (a folder change in between): an id without a preset only rebuilds.
    const auto name = id >= presetIdOffset ? processor.getUserPresetName (id - presetIdOffset, false, false)
                                           : juce::String();
    if (name.isEmpty() || processor.loadUserPreset (name, 0) != 0)
        updateUserPresets();
}

void ControlPanel::savePresetResult (TextEditPanel* dialog, int result, const juce::String& name,
                                     juce::String author, juce::String comment)
{
    if (result == 1)
    {
        // A name of blanks is refused here too, whatever the preset layer makes of it: it names no preset.
        if (name.trim().isEmpty() || ! PresetHandler::isValidUserPresetName (name))
        {
            dialog->showMessage (refusalReason (name));
            return;
        }

        if (! processor.writeUserPreset (name, &author, &comment))
        {
            dialog->showMessage (TRANS ("The preset could not be saved in") + " "
                                 + processor.getPresetDir (0).getFullPathName());
            updateUserPresets();
            return;
        }
    }

    updateUserPresets();
    dialog->showMessage ({});
    dialog->setVisible (false);
}

void ControlPanel::showFailure (const juce::String& message)
{
    if (reportFailure != nullptr)
    {
        reportFailure (message);
        return;
    }

    juce::AlertWindow::showAsync (juce::MessageBoxOptions()
                                      .withIconType (juce::MessageBoxIconType::WarningIcon)
                                      .withTitle ("Sorrelin")
                                      .withMessage (message)
                                      .withButton (TRANS ("OK"))
                                      .withAssociatedComponent (this),
                                  nullptr);
}
