// Photographs the editor for the manual: the main panel as a user sees it while audio plays, and the panel with
// the save dialog open. Run under a display (scripts/build-manual.sh uses Xvfb).
//
//   sorrelin_snapshot <main.png> <save-dialog.png>

#include "gui/panels/ControlPanel.h"
#include "gui/panels/TextEditPanel.h"
#include "plugin/PluginEditor.h"
#include "plugin/PluginProcessor.h"

#include <iostream>

namespace
{
    bool writePng (const juce::Image& image, const juce::File& file)
    {
        file.deleteFile();
        juce::FileOutputStream out (file);
        juce::PNGImageFormat png;
        return out.openedOk() && png.writeImageToStream (image, out);
    }

    /** The levels a moderately driven mix would show. */
    void playSomething (SorrelinAudioProcessor& processor, ControlPanel& panel)
    {
        processor.setParameterValue (ParamIndex::stage1Drive, 6.0f, 0);
        processor.setParameterValue (ParamIndex::stage2Drive, 3.5f, 0);
        processor.setParameterValue (ParamIndex::stage3Drive, 5.0f, 0);
        processor.setParameterValue (ParamIndex::bpFilterOn, 1.0f, 0);
        processor.setParameterValue (ParamIndex::limiterOn, 1.0f, 0);
        processor.setParameterValue (ParamIndex::autoGainOn, 1.0f, 0);
        processor.calc_harmonics();

        processor.mBlockCounter += 1;
        processor.mInputLevelDb = -7.2f;
        processor.mOutputLevelDb = -4.1f;
        processor.mPeakHoldDb = -1.37f;
        processor.mLimiterActivity = 1;
        panel.update_UI();
        panel.timerCallback();
    }
}

int main (int argc, char** argv)
{
    if (argc != 3)
    {
        std::cerr << "usage: sorrelin_snapshot <main.png> <save-dialog.png>\n";
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI gui;
    int failures = 0;

    {
        SorrelinAudioProcessor processor;
        juce::AudioProcessor::BusesLayout stereo; // what most users see: no channel-weights button
        stereo.inputBuses.add (juce::AudioChannelSet::stereo());
        stereo.inputBuses.add (juce::AudioChannelSet::disabled());
        stereo.outputBuses.add (juce::AudioChannelSet::stereo());
        processor.setBusesLayout (stereo);

        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
        auto& panel = *dynamic_cast<SorrelinAudioProcessorEditor&> (*editor).getControlPanel();
        playSomething (processor, panel);

        const auto main = editor->createComponentSnapshot (editor->getLocalBounds());
        failures += writePng (main, juce::File::getCurrentWorkingDirectory().getChildFile (argv[1])) ? 0 : 1;

        panel.savePresetPanel->madeByEditor->setText ("Your name");
        panel.savePresetPanel->commentEditor->setText ("Warm drums, stage 1 pushed");
        panel.presetsCombo->setSelectedId (1, juce::sendNotificationSync);
        const auto dialog = editor->createComponentSnapshot (editor->getLocalBounds());
        failures += writePng (dialog, juce::File::getCurrentWorkingDirectory().getChildFile (argv[2])) ? 0 : 1;
    }

    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    return failures == 0 ? 0 : 1;
}
