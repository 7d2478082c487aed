#pragma once

#include "gui/look/FerroLNF.h"

/** Opens pop-up menus inside the window of the component they belong to, so a plug-in's menus stay in its
    window rather than becoming desktop windows of their own. */
class ForcePopupsInParentWindow : public FerroLNF
{
public:
    ForcePopupsInParentWindow();
    ~ForcePopupsInParentWindow() override;

    juce::Component* getParentComponentForMenuOptions (const juce::PopupMenu::Options&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ForcePopupsInParentWindow)
};
