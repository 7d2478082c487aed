#include "gui/look/ComboBox_IgnoreKeys.h"
#include "gui/look/FerroLNF_Blue.h"
#include "tests/support/MessagePump.h"

#include <gtest/gtest.h>

TEST (ForcePopupsInParentWindow, PlacesMenusInTheParentOrTheTargetsWindow)
{
    ForcePopupsInParentWindow lnf;
    juce::Component window, panel, target, loneTarget, parent;
    window.addChildComponent (panel);
    panel.addChildComponent (target);

    const juce::PopupMenu::Options none;
    EXPECT_EQ (lnf.getParentComponentForMenuOptions (none), nullptr);
    EXPECT_EQ (lnf.getParentComponentForMenuOptions (none.withTargetComponent (&target)), &window);
    EXPECT_EQ (lnf.getParentComponentForMenuOptions (none.withTargetComponent (&loneTarget)), &loneTarget);
    EXPECT_EQ (lnf.getParentComponentForMenuOptions (none.withTargetComponent (&target).withParentComponent (&parent)),
               &parent);

    auto doomed = std::make_unique<juce::Component>();
    const auto withDeletedParent = none.withParentComponent (doomed.get());
    doomed.reset();
    EXPECT_EQ (lnf.getParentComponentForMenuOptions (withDeletedParent), nullptr);

    // The main panel's variant keeps the behaviour.
    FerroLNF_Blue blue;
    EXPECT_EQ (blue.getParentComponentForMenuOptions (none.withTargetComponent (&target)), &window);
}

TEST (ComboBox_IgnoreKeys, LeavesKeysToItsParentsAndKeepsItsSelection)
{
    struct Listener : juce::ComboBox::Listener
    {
        int changes = 0;
        void comboBoxChanged (juce::ComboBox*) override { ++changes; }
    };

    auto fill = [] (juce::ComboBox& box)
    {
        box.addItemList ({ "one", "two", "three" }, 1);
        box.setSelectedId (2, juce::dontSendNotification);
        box.setSize (120, 24);
    };

    ComboBox_IgnoreKeys box ("presets_combo");
    EXPECT_EQ (box.getName(), "presets_combo");
    fill (box);
    Listener listener;
    box.addListener (&listener);

    for (const auto& key : { juce::KeyPress (juce::KeyPress::downKey), juce::KeyPress (juce::KeyPress::upKey),
                             juce::KeyPress (juce::KeyPress::rightKey), juce::KeyPress (juce::KeyPress::returnKey) })
    {
        EXPECT_FALSE (box.keyPressed (key));
        EXPECT_EQ (box.getSelectedId(), 2);
        EXPECT_FALSE (box.isPopupActive());
    }
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_EQ (listener.changes, 0);
    box.removeListener (&listener);

    // The framework's own combo box does take the key, so the keys above were real ones.
    juce::ComboBox plain;
    fill (plain);
    EXPECT_TRUE (plain.keyPressed (juce::KeyPress (juce::KeyPress::downKey)));
    EXPECT_EQ (plain.getSelectedId(), 3);
}

TEST (ForcePopupsInParentWindow, ComboBoxListOpensInsideTheOutermostComponent)
{
    FerroLNF_Blue lnf;
    juce::Component window, panel;
    window.setSize (400, 300);
    window.addAndMakeVisible (panel);
    panel.setBounds (20, 20, 300, 200);

    ComboBox_IgnoreKeys box ("presets_combo");
    box.addItemList ({ "one", "two", "three" }, 1);
    panel.addAndMakeVisible (box);
    box.setBounds (250, 150, 100, 24); // near the corner, so a list left to itself would spill out
    window.setLookAndFeel (&lnf);

    // The list is built and placed inside showPopup(), so it is looked at before the message loop runs: the
    // framework closes a menu at its first mouse check when no window of the process has the focus, as here.
    box.showPopup();

    juce::Component::SafePointer<juce::Component> list;
    for (auto* child : window.getChildren())
        if (child != &panel)
            list = child;

    ASSERT_NE (list, nullptr) << "the list did not open inside the window";
    EXPECT_TRUE (list->isVisible());
    EXPECT_FALSE (list->isOnDesktop());
    EXPECT_TRUE (window.getLocalBounds().contains (list->getBounds()));

    // Gone before the window and the look-and-feel it uses are.
    juce::PopupMenu::dismissAllActiveMenus();
    EXPECT_TRUE (pumpMessagesUntil ([&] { return list == nullptr && ! box.isPopupActive(); }));
    window.setLookAndFeel (nullptr);
}
