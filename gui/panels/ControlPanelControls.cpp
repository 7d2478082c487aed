/*
 * Connects the panel's sliders, toggles and combo boxes to processor parameters in both
 * directions: user edits are written to the processor, and a refresh writes every parameter value
 * back into its control. Two binding tables pair each slider and toggle with a parameter index.
 * The change, drag and click handlers scan those tables to find their target, so a control missing
 * from a table neither sends nor receives a value. update_UI sets every control without
 * notifications, so a refresh does not echo values back to the processor. It then refreshes
 * whichever secondary panel is showing, the preset menu and the band-filter widgets. Buttons that
 * are not bound switch between the advanced and weights panels, which are never both shown, or
 * open help or the website, reset the clip hold, or step through user presets.
 */
#include "gui/panels/ControlPanel.h"
#include "gui/panels/AdvPanel1.h"
#include "gui/panels/WeightPanel.h"
#include "platform/BundleResources.h"
#include "plugin/PluginProcessor.h"

// The controls bound to parameters, the buttons, and the refresh that pulls every value back.

std::array<ControlPanel::SliderBinding, 10> ControlPanel::sliderBindings() const
{
    // Handlers match a slider by pointer against each entry, and a slider missing here gets no
    // parameter writes, no drag gestures and no value on refresh.
    return { { { tubesLowPassSlider.get(), ParamIndex::tubesLowPass },
               { biasSlider.get(), ParamIndex::biasClassA },
               { drive1Slider.get(), ParamIndex::stage1Drive },
               { drive2Slider.get(), ParamIndex::stage2Drive },
               { drive3Slider.get(), ParamIndex::stage3Drive },
               { inGainSlider.get(), ParamIndex::inGain },
               { outGainSlider.get(), ParamIndex::outGain },
               { mixSlider.get(), ParamIndex::mix },
               { bandFreqSlider.get(), ParamIndex::bpFilterFreq },
               { interModSlider.get(), ParamIndex::interMod } } };
}

std::array<ControlPanel::ToggleBinding, 10> ControlPanel::toggleBindings() const
{
    // The third field says whether a click also calls update_dependant_UI; for example, clicking
    // bandToggle enables or disables the band frequency slider, the listen toggle and its label.
    return { { { fullGrid1Toggle.get(), ParamIndex::fullGridStage1, false },
               { parallelToggle.get(), ParamIndex::parallel23, true },
               { fullGrid3Toggle.get(), ParamIndex::fullGridStage3, true },
               { constLevToggle.get(), ParamIndex::constLevOut, true },
               { bandToggle.get(), ParamIndex::bpFilterOn, true },
               { listenToggle.get(), ParamIndex::bpFilterListenOn, false },
               { brickLimitToggle.get(), ParamIndex::limiterOn, false },
               { phaseToggle.get(), ParamIndex::phase, false },
               { blockDcToggle.get(), ParamIndex::dcBlocker, false },
               { autoGainToggle.get(), ParamIndex::autoGainOn, false } } };
}

// Any combo that is not a tube selector gives -1, which comboBoxChanged treats as "no parameter".
int ControlPanel::tubeParameterOf (const juce::ComboBox* combo) const noexcept
{
    if (combo == tube1Combo.get())
        return ParamIndex::stage1Tube;
    if (combo == tube2Combo.get())
        return ParamIndex::stage2Tube;
    if (combo == tube3Combo.get())
        return ParamIndex::stage3Tube;
    return -1;
}

namespace
{
    // The mix knob's double-click jumps to the far end of its range from either end.
    void flipMixReturnValue (juce::Slider& mix, float value)
    {
        // The comparisons are exact, so only a mix of exactly 0 or 100 changes the double-click
        // target, and values in between keep the previous one.
        if (value == 0.0f)
            mix.setDoubleClickReturnValue (true, 100.0, juce::ModifierKeys::altModifier);
        else if (value == 100.0f)
            mix.setDoubleClickReturnValue (true, 0.0, juce::ModifierKeys::altModifier);
    }
}

void ControlPanel::sliderValueChanged (juce::Slider* slider)
{
    for (const auto& binding : sliderBindings())
    {
        if (binding.slider != slider)
            continue;

        const float value = (float) slider->getValue();
        if (slider == mixSlider.get())
            flipMixReturnValue (*mixSlider, value);

        processor.setParameterValue (binding.index, value, 1);
        // The loop stops at the first match, so a slider listed twice would only drive its first
        // parameter.
        return;
    }
}

void ControlPanel::sliderDragStarted (juce::Slider* slider)
{
    // If the parameter slot is null, no gesture starts, but sliderValueChanged still writes the
    // value.
    for (const auto& binding : sliderBindings())
        if (binding.slider == slider)
            if (auto* parameter = processor.paramsById[(size_t) binding.index])
                parameter->beginChangeGesture();
}

// This is the partner of sliderDragStarted and uses the same lookup, so begin and end reach the
// same parameter.
void ControlPanel::sliderDragEnded (juce::Slider* slider)
{
    for (const auto& binding : sliderBindings())
        if (binding.slider == slider)
            if (auto* parameter = processor.paramsById[(size_t) binding.index])
                parameter->endChangeGesture();
}

void ControlPanel::comboBoxChanged (juce::ComboBox* combo)
{
    // JUCE reports 0 when nothing is selected.
    const int id = combo->getSelectedId();

    if (combo == presetsCombo.get())
    {
        // An item selected other than through the list acts on the menu as it stands.
        const auto choice = listChoice.value_or (PresetMenuChoice { id, menuUserPreset });
        // Cleared before handling, so a later change that does not come from the list falls back
        // to the current menu.
        listChoice.reset();
        handlePresetMenu (choice);
        return;
    }

    const int index = tubeParameterOf (combo);
    // Combo ids are the tube value plus one: id 3 writes 2.0, and id 0 (no selection) writes
    // nothing.
    if (index >= 0 && id > 0)
        processor.setParameterValue (index, (float) (id - 1), 1);
}

void ControlPanel::buttonClicked (juce::Button* button)
{
    // Read once and used both for bound toggles and for the panel-switching buttons below.
    const bool on = button->getToggleState();

    for (const auto& binding : toggleBindings())
    {
        if (binding.toggle != button)
            continue;

        processor.setParameterValue (binding.index, on ? 1.0f : 0.0f, 1);
        // update_dependant_UI reads the processor directly, so it runs after the parameter write
        // above.
        if (binding.refreshesDependants)
            update_dependant_UI();
        return;
    }

    if (button == advancedButton.get())
    {
        advancedPanel->setVisible (on);
        if (on)
        {
            weightPanel->setVisible (false);
            // Sent without notification, so switching off the other button does not re-enter
            // buttonClicked.
            weightsButton->setToggleState (false, juce::dontSendNotification);
        }
        // update_UI refreshes the advanced panel only while it is showing, so it is called after
        // the panel becomes visible.
        update_UI();
    }
    else if (button == weightsButton.get())
    {
        weightPanel->setVisible (on);
        if (on)
        {
            advancedPanel->setVisible (false);
            advancedButton->setToggleState (false, juce::dontSendNotification);
            // A preset or state loaded while the panel was hidden did not reach it: a knob would edit a weight
            // other than the one shown.
            weightPanel->update_UI();
        }
    }
    else if (button == helpButton.get())
    {
        openHelp();
    }
    else if (button == logoButton.get())
    {
        const juce::URL page (JucePlugin_ManufacturerWebsite);
        // The openWebPage hook takes precedence when set; otherwise the system browser opens the
        // page.
        if (openWebPage != nullptr)
            openWebPage (page);
        else
            page.launchInDefaultBrowser();
    }
    else if (button == clipResetButton.get())
    {
        processor.resetClipHold();
    }
    else if (button == prevPresetButton.get())
    {
        processor.loadPrevUserPreset();
        // The step changes parameter values behind the controls, so the whole panel is refreshed.
        update_UI();
    }
    else if (button == nextPresetButton.get())
    {
        processor.loadNextUserPreset();
        update_UI();
    }
}

juce::File ControlPanel::defaultHelpDocument()
{
    return sorrelin::bundleResourcesFolder().getChildFile ("SorrelinHelp.pdf");
}

void ControlPanel::openHelp()
{
    // A missing help file makes the button do nothing, without a message.
    if (! helpDocument.existsAsFile())
        return;

    if (openDocument != nullptr)
        openDocument (helpDocument);
    else
        juce::Process::openDocument (helpDocument.getFullPathName(), {});
}

//==============================================================================
void ControlPanel::update_UI()
{
    ++updateCount;

    const auto valueOf = [this] (int index)
    {
        auto* parameter = processor.floatParameter (index);
        // A missing parameter reads as 0, so its control shows the bottom of its range or off.
        return parameter != nullptr ? parameter->get() : 0.0f;
    };

    for (auto* slider : { drive1Slider.get(), drive2Slider.get(), drive3Slider.get(), inGainSlider.get(),
                          outGainSlider.get(), mixSlider.get(), biasSlider.get(), bandFreqSlider.get(),
                          tubesLowPassSlider.get(), interModSlider.get() })
    {
        for (const auto& binding : sliderBindings())
            if (binding.slider == slider)
                slider->setValue (valueOf (binding.index), juce::dontSendNotification);

        // setValue without notification bypasses sliderValueChanged, so the mix double-click
        // target is reset here.
        if (slider == mixSlider.get())
            flipMixReturnValue (*mixSlider, valueOf (ParamIndex::mix));
    }

    for (auto* toggle : { fullGrid1Toggle.get(), phaseToggle.get(), parallelToggle.get(), fullGrid3Toggle.get(),
                          blockDcToggle.get(), constLevToggle.get(), bandToggle.get(), listenToggle.get(),
                          brickLimitToggle.get(), autoGainToggle.get() })
    {
        for (const auto& binding : toggleBindings())
        {
            if (binding.toggle != toggle)
                continue;

            const float value = valueOf (binding.index);
            // The limiter truncates while the others compare against 0.5: a value of 0.7 shows the
            // limiter off but any other toggle on.
            const bool on = binding.index == ParamIndex::limiterOn ? (int) value != 0 : value > 0.5f;
            toggle->setToggleState (on, juce::dontSendNotification);
        }
    }

    for (auto* combo : { tube1Combo.get(), tube2Combo.get(), tube3Combo.get() })
    {
        const int index = tubeParameterOf (combo);
        auto* parameter = processor.floatParameter (index);
        // A tube value of 2 selects id 3; a missing parameter selects id 1.
        const int id = parameter != nullptr ? (int) parameter->get() + 1 : 1;
        combo->setSelectedId (id, juce::dontSendNotification);
    }

    if (advancedPanel->isShowing())
        advancedPanel->update_UI();
    if (weightPanel->isShowing())
        weightPanel->update_UI();

    // The weights button shows only when the first input bus has more than two channels, so a
    // stereo input hides it.
    weightsButton->setVisible (processor.getBusCount (true) > 0 && processor.getChannelCountOfBus (true, 0) > 2);

    updateUserPresets();
    update_dependant_UI();
}

void ControlPanel::update_dependant_UI()
{
    auto* typeParameter = processor.floatParameter (ParamIndex::bpFilterType);
    auto* onParameter = processor.floatParameter (ParamIndex::bpFilterOn);
    // Rounded to the nearest type: 2.6 gives 3, which is "HIGH BAND", and a missing parameter
    // gives 0, which is "BAND".
    const int type = typeParameter != nullptr ? (int) (typeParameter->get() + 0.5f) : 0;
    const bool on = onParameter != nullptr && onParameter->get() > 0.5f;

    juce::String caption = "BAND";
    if (type == 2 || type == 5)
        caption = "LOW BAND";
    else if (type == 3 || type == 6)
        caption = "HIGH BAND";
    else if (type == 4)
        caption = "NOTCH";
    bandLabel->setText (TRANS (caption), juce::dontSendNotification);

    // The frequency, listen toggle and listen label are enabled only while the band filter is on.
    bandFreqSlider->setEnabled (on);
    listenToggle->setEnabled (on);
    listenLabel->setEnabled (on);

    if (advancedPanel->isShowing())
        advancedPanel->update_dependant_UI();
}
