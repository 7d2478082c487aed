#include "plugin/PluginEditor.h"
#include "gui/panels/AdvPanel1.h"
#include "gui/panels/EditorPreload.h"
#include "gui/panels/ControlPanel.h"
#include "plugin/PluginProcessor.h"

SorrelinAudioProcessorEditor::SorrelinAudioProcessorEditor (SorrelinAudioProcessor& p)
    : juce::AudioProcessorEditor (p), pluginProcessor (p), preload (std::make_unique<EditorPreload::Hold>())
{
    setResizable (true, true);

    controlPanel = std::make_unique<ControlPanel> (p);
    addAndMakeVisible (*controlPanel);

    naturalHeight = controlPanel->getHeight();
    naturalWidth = controlPanel->getWidth();

    const int savedW = pluginProcessor.mPluginResizedW;
    const int savedH = pluginProcessor.mPluginResizedH;

    // Only a size no larger than the design is restored; an enlarged window opens at the design size.
    if (savedW >= 41 && savedW <= naturalWidth && savedH >= 41 && savedH <= naturalHeight)
        setSize (savedW, savedH);
    else
        setSize (naturalWidth, naturalHeight);

    setResizeLimits (40, 40, 1600, 2 * naturalHeight);

    // The processor only raises a flag (the audio thread must not take the framework's editor lock); it is
    // picked up here on the message thread and coalesced by the asynchronous update.
    startTimerHz (30);
}

SorrelinAudioProcessorEditor::~SorrelinAudioProcessorEditor()
{
    // Nothing may reach this editor once its panel starts to go: no queued refresh, no poll, and the processor
    // forgets it now rather than in the framework's base destructor, after the panel is gone.
    cancelPendingUpdate();
    stopTimer();
    pluginProcessor.editorBeingDeleted (this);

    setLookAndFeel (nullptr);
    controlPanel = nullptr;
}

void SorrelinAudioProcessorEditor::paint (juce::Graphics& g)
{
    // The bars beside the panel; the shared default look-and-feel's window colour is left alone.
    g.fillAll (juce::Colours::black);
}

juce::Rectangle<int> SorrelinAudioProcessorEditor::panelBoundsFor (int width, int height) noexcept
{
    const float w = (float) width;
    const float h = (float) height;
    float ratio = h > 0.0f ? w / h : 1.6f;

    if (ratio < 1.3333334f)
        ratio = 1.3333334f;
    else if ((double) ratio > 1.6)
        ratio = 1.6f;

    const float panelW = juce::jmin (w, h * ratio);
    const float panelH = w < h * ratio ? w / ratio : h;
    const int x = w > panelW ? (int) ((w - panelW) * 0.5f) : 0;
    const int y = h > panelH ? (int) ((h - panelH) * 0.5f) : 0;

    return { x, y, (int) panelW, (int) panelH };
}

void SorrelinAudioProcessorEditor::resized()
{
    if (controlPanel == nullptr)
        return;

    const auto bounds = panelBoundsFor (getWidth(), getHeight());
    controlPanel->setBounds (bounds);
    pluginProcessor.mPluginResizedW = bounds.getWidth();
    pluginProcessor.mPluginResizedH = bounds.getHeight();
}

int SorrelinAudioProcessorEditor::getControlParameterIndex (juce::Component& component)
{
    if (controlPanel == nullptr)
        return -1;

    const auto& panel = *controlPanel;
    const std::pair<const juce::Component*, int> controls[] = {
        { panel.biasSlider.get(), ParamIndex::biasClassA },
        { panel.drive1Slider.get(), ParamIndex::stage1Drive },
        { panel.drive2Slider.get(), ParamIndex::stage2Drive },
        { panel.drive3Slider.get(), ParamIndex::stage3Drive },
        { panel.inGainSlider.get(), ParamIndex::inGain },
        { panel.outGainSlider.get(), ParamIndex::outGain },
        { panel.mixSlider.get(), ParamIndex::mix },
        { panel.bandFreqSlider.get(), ParamIndex::bpFilterFreq },
        { panel.tubesLowPassSlider.get(), ParamIndex::tubesLowPass },
        { panel.advancedPanel != nullptr ? panel.advancedPanel->filterQSlider.get() : nullptr, ParamIndex::bpFilterQ },
        { panel.advancedPanel != nullptr ? panel.advancedPanel->limiterReleaseSlider.get() : nullptr,
          ParamIndex::limiterRelease },
    };

    for (const auto& [control, index] : controls)
    {
        if (control != &component)
            continue;

        // The position in the host's list, which skips index 4 (it has no host parameter).
        auto* parameter = pluginProcessor.paramsById[(size_t) index];
        return parameter != nullptr ? parameter->getParameterIndex() : -1;
    }

    return -1;
}

void SorrelinAudioProcessorEditor::handleAsyncUpdate()
{
    if (controlPanel != nullptr)
        controlPanel->update_UI();
}

void SorrelinAudioProcessorEditor::timerCallback()
{
    if (pluginProcessor.takeEditorRefreshRequest())
        triggerAsyncUpdate();
}
