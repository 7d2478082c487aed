#pragma once

#include "gui/look/ForcePopupsInParentWindow.h"

/** The main panel's look-and-feel: FerroLNF's blue lamps, with pop-ups kept inside the plug-in window. */
class FerroLNF_Blue : public ForcePopupsInParentWindow
{
public:
    FerroLNF_Blue();
    ~FerroLNF_Blue() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FerroLNF_Blue)
};
