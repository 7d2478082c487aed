/*
 * Picks the component a pop-up menu opens inside: the parent named in its options, else its
 * target's top-level component, else none.
 */
#include "gui/look/ForcePopupsInParentWindow.h"

ForcePopupsInParentWindow::ForcePopupsInParentWindow() = default;
ForcePopupsInParentWindow::~ForcePopupsInParentWindow() = default;

juce::Component* ForcePopupsInParentWindow::getParentComponentForMenuOptions (const juce::PopupMenu::Options& options)
{
    if (auto* parent = options.getParentComponent())
        return parent;

    if (auto* target = options.getTargetComponent())
        return target->getTopLevelComponent();

    return nullptr;
}
