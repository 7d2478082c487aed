// Photographs the editor for the manual: the main panel as a user sees it while audio plays, and the panel with
// the save dialog open. Run under a display (scripts/build-manual.sh uses Xvfb).
//
//   sorrelin_snapshot <main.png> <save-dialog.png>
//   sorrelin_snapshot --sizes <folder>     every window size a user can pick, with each panel open

#include "gui/panels/AdvPanel1.h"
#include "gui/panels/ControlPanel.h"
#include "gui/panels/TextEditPanel.h"
#include "gui/panels/WeightPanel.h"
#include "plugin/PluginEditor.h"
#include "plugin/PluginProcessor.h"

#include <iostream>

namespace
{
    // Deletes the file first because a JUCE FileOutputStream appends to an existing file; the
    // result is false if the stream did not open or the PNG encoding failed.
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

        // The meter fields are written directly rather than by running audio through the
        // processor. update_UI and timerCallback are then called by hand, so the panel takes these
        // values now rather than on a later timer tick.
        processor.mBlockCounter += 1;
        processor.mInputLevelDb = -7.2f;
        processor.mOutputLevelDb = -4.1f;
        processor.mPeakHoldDb = -1.37f;
        processor.mLimiterActivity = 1;
        panel.update_UI();
        panel.timerCallback();
    }

    /** The editor at each window size, as it opens and with the advanced, weights and save panels open:
        <folder>/<w>x<h>-<panel>.png. An 8-channel input, so that the weights panel offers its format list. */
    int photographSizes (const juce::File& folder)
    {
        SorrelinAudioProcessor processor;
        // The layout is set before createEditor, so the editor is built for eight channels. The
        // second input bus is listed but disabled.
        juce::AudioProcessor::BusesLayout eight;
        eight.inputBuses.add (juce::AudioChannelSet::discreteChannels (8));
        eight.inputBuses.add (juce::AudioChannelSet::disabled());
        eight.outputBuses.add (juce::AudioChannelSet::discreteChannels (8));
        processor.setBusesLayout (eight);

        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
        // A reference dynamic_cast throws std::bad_cast if createEditor returns some other editor
        // type, rather than yielding null.
        auto& panel = *dynamic_cast<SorrelinAudioProcessorEditor&> (*editor).getControlPanel();
        playSomething (processor, panel);
        folder.createDirectory();

        // Sizes below, at and above 800x600 are mixed, with 799x599 one pixel short of it. Each
        // size gives four files, for example 799x599-weights.png, so 24 in all.
        const juce::Point<int> sizes[] = { { 800, 600 }, { 960, 600 }, { 640, 480 }, { 400, 300 }, { 799, 599 },
                                           { 1600, 1200 } };
        int failures = 0;
        for (auto size : sizes)
        {
            editor->setSize (size.x, size.y);
            const auto stem = juce::String (size.x) + "x" + juce::String (size.y);
            // The null entry is the plain main shot. Each panel is shown only for its own snapshot
            // and hidden again, so no shot carries another panel's overlay.
            juce::Component* panels[] = { nullptr, panel.advancedPanel.get(), panel.weightPanel.get(),
                                          panel.savePresetPanel.get() };
            const char* names[] = { "main", "advanced", "weights", "save" };
            for (int i = 0; i < 4; ++i)
            {
                if (panels[i] != nullptr)
                    panels[i]->setVisible (true);
                // Lets queued messages from the resize and visibility change run for about 20 ms
                // before the snapshot is taken.
                juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
                const auto shot = editor->createComponentSnapshot (editor->getLocalBounds());
                // Every file that fails to write adds one, and main turns any count above zero
                // into exit status 1.
                failures += writePng (shot, folder.getChildFile (stem + "-" + names[i] + ".png")) ? 0 : 1;
                if (panels[i] != nullptr)
                    panels[i]->setVisible (false);
            }
        }
        return failures;
    }
}

int main (int argc, char** argv)
{
    // The --sizes form is checked before the general argument count, since it also takes exactly
    // two arguments.
    if (argc == 3 && juce::String (argv[1]) == "--sizes")
    {
        juce::ScopedJuceInitialiser_GUI gui;
        const int failures = photographSizes (juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]));
        // The processor and editor are already destroyed here. The short dispatch loop lets their
        // pending messages run before the initialiser shuts JUCE down.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
        return failures == 0 ? 0 : 1;
    }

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

        // The fields are filled before the combo selection so that the dialog shows sample text.
        panel.savePresetPanel->madeByEditor->setText ("Your name");
        panel.savePresetPanel->commentEditor->setText ("Warm drums, stage 1 pushed");
        // With sendNotificationSync, the combo's change handling runs before this call returns, so
        // the next snapshot already reflects it.
        panel.presetsCombo->setSelectedId (1, juce::sendNotificationSync);
        const auto dialog = editor->createComponentSnapshot (editor->getLocalBounds());
        failures += writePng (dialog, juce::File::getCurrentWorkingDirectory().getChildFile (argv[2])) ? 0 : 1;
    }

    // The same pause follows the closing of the block that destroyed this editor and processor.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    return failures == 0 ? 0 : 1;
}
