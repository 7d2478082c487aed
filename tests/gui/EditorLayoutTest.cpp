/*
 * Checks with GoogleTest that the editor's panels put each child in its design box and rescale
 * fonts and margins as the main ControlPanel is resized. Each test builds a SorrelinAudioProcessor
 * and a ControlPanel, or a lone TextEditPanel. It resizes it and compares child bounds, font
 * heights or label borders with tables of expected values. Each table row pairs a name with a
 * child pointer and its expected values, and SCOPED_TRACE carries the name so a failure says which
 * child it was. Several cases shrink the panel and then return to the design size, so a layout
 * that only works one way fails.
 */
#include "gui/look/Tiny_VU.h"
#include "gui/panels/AdvPanel1.h"
#include "gui/panels/ControlPanel.h"
#include "gui/panels/TextEditPanel.h"
#include "gui/panels/WeightPanel.h"
#include "plugin/PluginEditor.h"
#include "plugin/PluginProcessor.h"

#include <gtest/gtest.h>

namespace
{
    /** The panel sizes that the editor's window sizes give, from the design size to the largest. */
    const juce::Point<int> panelSizes[] = { { 800, 600 }, { 960, 600 }, { 640, 480 }, { 400, 300 }, { 799, 599 },
                                            { 1600, 1200 } };

    // Returns the first direct child of the slider that is a juce::Label, which for a JUCE slider
    // with a text box is its value box, or nullptr when no child is a Label; callers assert
    // against nullptr before reading the font.
    juce::Label* valueBoxOf (juce::Slider& slider)
    {
        // Only direct children are searched, in the slider's child order, so any later Label child
        // would be ignored.
        for (auto* child : slider.getChildren())
            if (auto* box = dynamic_cast<juce::Label*> (child))
                return box;
        return nullptr;
    }
}

// Checks at the design size that every main panel child with a row sits at its exact 800 x 600
// rectangle and has the panel itself as parent.
TEST (EditorLayout, EveryMainPanelChildSitsInItsDesignBox)
{
    // The processor is declared before the panel so that it is destroyed after the panel built
    // from it.
    SorrelinAudioProcessor processor;
    ControlPanel panel (processor);
    // A freshly built panel is already 800 x 600, so the rows are compared without calling
    // setSize; the ASSERT stops the test if that precondition fails, since every box below assumes
    // it.
    ASSERT_EQ (panel.getBounds(), juce::Rectangle<int> (0, 0, 800, 600));

    // Each row holds a readable name for the failure trace, the child pointer and the child's
    // expected bounds at 800 x 600.
    struct Row { const char* name; juce::Component* child; juce::Rectangle<int> at800x600; };
    // Rows are not in screen order; each is checked on its own, but a child added to the panel
    // without a row breaks the child count check that follows.
    const Row rows[] = {
        { "logoButton", panel.logoButton.get(), { 18, 6, 260, 54 } },
        { "tubesLowPassSlider", panel.tubesLowPassSlider.get(), { 680, 99, 54, 67 } },
        { "interModLabel", panel.interModLabel.get(), { 624, 170, 50, 14 } },
        { "tubesLowPassLabel", panel.tubesLowPassLabel.get(), { 679, 170, 59, 14 } },
        { "biasLabel", panel.biasLabel.get(), { 740, 170, 54, 14 } },
        { "biasSlider", panel.biasSlider.get(), { 740, 99, 54, 67 } },
        { "drive1Label", panel.drive1Label.get(), { 192, 98, 89, 23 } },
        { "drive1Slider", panel.drive1Slider.get(), { 184, 298, 103, 113 } },
        { "drive2Slider", panel.drive2Slider.get(), { 344, 298, 103, 113 } },
        { "fullGrid1Toggle", panel.fullGrid1Toggle.get(), { 139, 332, 40, 41 } },
        { "drive3Slider", panel.drive3Slider.get(), { 506, 298, 103, 113 } },
        { "inLed13", panel.inLed13.get(), { 383, 440, 17, 18 } },
        { "inLed14", panel.inLed14.get(), { 403, 440, 17, 18 } },
        { "inLed15", panel.inLed15.get(), { 423, 440, 17, 18 } },
        { "inLed16", panel.inLed16.get(), { 444, 440, 17, 18 } },
        { "inLed17", panel.inLed17.get(), { 463, 440, 17, 18 } },
        { "inLed18", panel.inLed18.get(), { 483, 440, 17, 18 } },
        { "inLed12", panel.inLed12.get(), { 362, 440, 17, 18 } },
        { "inLed19", panel.inLed19.get(), { 504, 440, 17, 18 } },
        { "inLed11", panel.inLed11.get(), { 343, 440, 17, 18 } },
        { "inLed10", panel.inLed10.get(), { 323, 440, 17, 18 } },
        { "drive2Label", panel.drive2Label.get(), { 352, 98, 86, 23 } },
        { "drive3Label", panel.drive3Label.get(), { 511, 98, 86, 23 } },
        { "inLed9", panel.inLed9.get(), { 303, 440, 17, 18 } },
        { "inLed8", panel.inLed8.get(), { 284, 440, 17, 18 } },
        { "inLed7", panel.inLed7.get(), { 264, 440, 17, 18 } },
        { "inLed6", panel.inLed6.get(), { 243, 440, 17, 18 } },
        { "inLed5", panel.inLed5.get(), { 223, 440, 17, 18 } },
        { "inGainSlider", panel.inGainSlider.get(), { 27, 298, 103, 113 } },
        { "outGainSlider", panel.outGainSlider.get(), { 680, 298, 103, 113 } },
        { "inGainLabel", panel.inGainLabel.get(), { 35, 270, 86, 23 } },
        { "outGainLabel", panel.outGainLabel.get(), { 695, 271, 75, 23 } },
        { "parallelToggle", panel.parallelToggle.get(), { 456, 361, 40, 41 } },
        { "inLed4", panel.inLed4.get(), { 203, 440, 17, 18 } },
        { "inLed3", panel.inLed3.get(), { 184, 440, 17, 18 } },
        { "inLed2", panel.inLed2.get(), { 165, 440, 17, 18 } },
        { "inLed1", panel.inLed1.get(), { 144, 440, 17, 18 } },
        { "inLed0", panel.inLed0.get(), { 124, 440, 17, 18 } },
        { "outScale12Label", panel.outScale12Label.get(), { 261, 563, 31, 16 } },
        { "outScale60Label", panel.outScale60Label.get(), { 122, 563, 31, 16 } },
        { "outScale6Label", panel.outScale6Label.get(), { 379, 563, 31, 16 } },
        { "outScale30Label", panel.outScale30Label.get(), { 180, 563, 31, 16 } },
        { "fullGrid3Toggle", panel.fullGrid3Toggle.get(), { 457, 298, 40, 41 } },
        { "inMeterLabel", panel.inMeterLabel.get(), { 66, 438, 36, 21 } },
        { "mixSlider", panel.mixSlider.get(), { 680, 471, 103, 113 } },
        { "mixLabel", panel.mixLabel.get(), { 708, 435, 47, 23 } },
        { "constLevToggle", panel.constLevToggle.get(), { 711, 200, 40, 41 } },
        { "advancedButton", panel.advancedButton.get(), { 653, 21, 120, 41 } },
        { "bandFreqSlider", panel.bandFreqSlider.get(), { 23, 95, 86, 91 } },
        { "bandToggle", panel.bandToggle.get(), { 110, 84, 37, 41 } },
        { "listenToggle", panel.listenToggle.get(), { 108, 138, 37, 41 } },
        { "bandLabel", panel.bandLabel.get(), { 103, 123, 50, 16 } },
        { "listenLabel", panel.listenLabel.get(), { 103, 178, 50, 16 } },
        { "fullGrid3Label", panel.fullGrid3Label.get(), { 446, 339, 62, 16 } },
        { "parallelLabel", panel.parallelLabel.get(), { 448, 400, 59, 16 } },
        { "fullGrid1Label", panel.fullGrid1Label.get(), { 130, 369, 53, 16 } },
        { "constLevLabel", panel.constLevLabel.get(), { 702, 239, 57, 16 } },
        { "helpButton", panel.helpButton.get(), { 600, 21, 37, 41 } },
        { "weightsButton", panel.weightsButton.get(), { 536, 21, 37, 41 } },
        { "presetsCombo", panel.presetsCombo.get(), { 348, 21, 174, 41 } },
        { "brickLimitToggle", panel.brickLimitToggle.get(), { 583, 454, 40, 41 } },
        { "brickLimitLabel", panel.brickLimitLabel.get(), { 575, 494, 59, 16 } },
        { "limiterLed", panel.limiterLed.get(), { 620, 450, 13, 18 } },
        { "clipLed", panel.clipLed.get(), { 620, 531, 13, 18 } },
        { "peakLabel", panel.peakLabel.get(), { 577, 555, 57, 23 } },
        { "clipLabel", panel.clipLabel.get(), { 577, 528, 41, 23 } },
        { "clipResetButton", panel.clipResetButton.get(), { 558, 519, 98, 72 } },
        { "tube1Combo", panel.tube1Combo.get(), { 190, 135, 92, 23 } },
        { "tube2Combo", panel.tube2Combo.get(), { 348, 135, 92, 23 } },
        { "tube3Combo", panel.tube3Combo.get(), { 508, 135, 92, 23 } },
        { "phaseToggle", panel.phaseToggle.get(), { 627, 298, 40, 41 } },
        { "phaseLabel", panel.phaseLabel.get(), { 626, 339, 43, 16 } },
        { "outLed13", panel.outLed13.get(), { 383, 541, 17, 18 } },
        { "outLed14", panel.outLed14.get(), { 403, 541, 17, 18 } },
        { "outLed15", panel.outLed15.get(), { 423, 541, 17, 18 } },
        { "outLed16", panel.outLed16.get(), { 444, 541, 17, 18 } },
        { "outLed17", panel.outLed17.get(), { 463, 541, 17, 18 } },
        { "outLed18", panel.outLed18.get(), { 483, 541, 17, 18 } },
        { "outLed12", panel.outLed12.get(), { 362, 541, 17, 18 } },
        { "outLed19", panel.outLed19.get(), { 504, 541, 17, 18 } },
        { "outLed11", panel.outLed11.get(), { 343, 541, 17, 18 } },
        { "outLed10", panel.outLed10.get(), { 323, 541, 17, 18 } },
        { "outLed9", panel.outLed9.get(), { 303, 541, 17, 18 } },
        { "outLed8", panel.outLed8.get(), { 284, 541, 17, 18 } },
        { "outLed7", panel.outLed7.get(), { 264, 541, 17, 18 } },
        { "outLed6", panel.outLed6.get(), { 243, 541, 17, 18 } },
        { "outLed5", panel.outLed5.get(), { 223, 541, 17, 18 } },
        { "outLed4", panel.outLed4.get(), { 203, 541, 17, 18 } },
        { "outLed3", panel.outLed3.get(), { 184, 541, 17, 18 } },
        { "outLed2", panel.outLed2.get(), { 165, 541, 17, 18 } },
        { "outLed1", panel.outLed1.get(), { 144, 541, 17, 18 } },
        { "outLed0", panel.outLed0.get(), { 124, 541, 17, 18 } },
        { "outMeterLabel", panel.outMeterLabel.get(), { 66, 539, 36, 23 } },
        { "outScale3Label", panel.outScale3Label.get(), { 441, 563, 31, 16 } },
        { "outScale9Label", panel.outScale9Label.get(), { 323, 563, 31, 16 } },
        { "outScale0Label", panel.outScale0Label.get(), { 504, 563, 31, 16 } },
        { "harmonicLeds[0]", panel.harmonicLeds[0].get(), { 118, 488, 30, 21 } },
        { "harmonicLeds[1]", panel.harmonicLeds[1].get(), { 181, 488, 30, 21 } },
        { "harmonicLeds[2]", panel.harmonicLeds[2].get(), { 243, 488, 30, 21 } },
        { "harmonicLeds[3]", panel.harmonicLeds[3].get(), { 305, 488, 30, 21 } },
        { "harmonicLeds[4]", panel.harmonicLeds[4].get(), { 368, 488, 30, 21 } },
        { "harmonicLeds[5]", panel.harmonicLeds[5].get(), { 432, 488, 30, 21 } },
        { "harmonicLeds[6]", panel.harmonicLeds[6].get(), { 495, 488, 30, 21 } },
        { "harmonicLabels[0]", panel.harmonicLabels[0].get(), { 115, 511, 32, 18 } },
        { "harmonicLabels[1]", panel.harmonicLabels[1].get(), { 179, 511, 32, 18 } },
        { "harmonicLabels[2]", panel.harmonicLabels[2].get(), { 241, 511, 32, 18 } },
        { "harmonicLabels[3]", panel.harmonicLabels[3].get(), { 303, 511, 32, 18 } },
        { "harmonicLabels[4]", panel.harmonicLabels[4].get(), { 367, 511, 32, 18 } },
        { "harmonicLabels[5]", panel.harmonicLabels[5].get(), { 431, 511, 32, 18 } },
        { "harmonicLabels[6]", panel.harmonicLabels[6].get(), { 492, 511, 32, 18 } },
        { "blockDcToggle", panel.blockDcToggle.get(), { 626, 361, 40, 41 } },
        { "blockDcLabel", panel.blockDcLabel.get(), { 626, 400, 43, 14 } },
        { "prevPresetButton", panel.prevPresetButton.get(), { 296, 6, 45, 33 } },
        { "nextPresetButton", panel.nextPresetButton.get(), { 296, 43, 45, 33 } },
        { "madeByLabel", panel.madeByLabel.get(), { 350, 62, 171, 16 } },
        { "autoGainToggle", panel.autoGainToggle.get(), { 60, 200, 40, 41 } },
        { "autoGainLabel", panel.autoGainLabel.get(), { 54, 239, 54, 16 } },
        { "tubeLights[0]", panel.tubeLights[0].get(), { 202, 176, 73, 115 } },
        { "tubeLights[1]", panel.tubeLights[1].get(), { 358, 176, 73, 115 } },
        { "tubeLights[2]", panel.tubeLights[2].get(), { 521, 176, 73, 115 } },
        { "harmonicsLabel", panel.harmonicsLabel.get(), { 21, 490, 82, 21 } },
        { "inScale12Label", panel.inScale12Label.get(), { 261, 460, 31, 16 } },
        { "inScale60Label", panel.inScale60Label.get(), { 122, 462, 31, 16 } },
        { "inScale6Label", panel.inScale6Label.get(), { 379, 460, 31, 16 } },
        { "inScale30Label", panel.inScale30Label.get(), { 180, 460, 31, 16 } },
        { "inScale3Label", panel.inScale3Label.get(), { 441, 460, 31, 16 } },
        { "inScale9Label", panel.inScale9Label.get(), { 323, 460, 31, 16 } },
        { "inScale0Label", panel.inScale0Label.get(), { 506, 460, 31, 16 } },
        { "savePresetPanel", panel.savePresetPanel.get(), { 210, 84, 405, 290 } },
        { "interModSlider", panel.interModSlider.get(), { 622, 99, 54, 67 } },
    };

    // The two secondary panels placed on their own are the only children without a row.
    EXPECT_EQ ((size_t) panel.getNumChildComponents(), std::size (rows) + 2);
    // Each row is checked for a non-null pointer, the right parent and exact bounds, in that
    // order.
    for (const auto& row : rows)
    {
        // Adds the row's name to any failure message from the checks in this iteration.
        SCOPED_TRACE (row.name);
        // Stops the test at the first null child, before it is dereferenced by the next two
        // checks.
        ASSERT_NE (row.child, nullptr);
        EXPECT_EQ (row.child->getParentComponent(), &panel);
        // Bounds are in the parent's coordinates, so a child placed in a different parent could
        // still match on numbers alone; the parent check above rules that out.
        EXPECT_EQ (row.child->getBounds(), row.at800x600);
    }
}

// Checks the advanced panel's children at two heights: at 385, where y and height come from the
// listed proportions, and after a resize to 700 x 380, where every box must match its listed
// rectangle exactly.
TEST (EditorLayout, EveryAdvancedPanelChildSitsInItsDesignBox)
{
    SorrelinAudioProcessor processor;
    ControlPanel panel (processor);
    // The advanced panel is reached through the main panel, which places it at its design
    // position.
    auto& adv = *panel.advancedPanel;

    // Fractions of the panel's width and height; only y and h are used below, because the width
    // stays 700 in both checks and the x and width of the 700 x 380 box already hold.
    struct Proportions { float x, y, w, h; };
    struct Row { const char* name; juce::Component* child; Proportions of; juce::Rectangle<int> at700x380; };
    // For oversamplingCombo at 380 high, 0.6105 × 380 = 231.99 rounds to y 232 and 0.0553 × 380 =
    // 21.01 rounds to h 21, as listed; at 385 the same fractions give 235.04 → 235 and 21.29 → 21.
    const Row rows[] = {
        { "oversamplingCombo", adv.oversamplingCombo.get(), { 0.5400f, 0.6105f, 0.1171f, 0.0553f }, { 378, 232, 82, 21 } },
        { "versionLabel", adv.versionLabel.get(), { 0.6971f, 0.9447f, 0.2743f, 0.0447f }, { 488, 359, 192, 17 } },
        { "lfoFreqSlider", adv.lfoFreqSlider.get(), { 0.2229f, 0.3000f, 0.1143f, 0.2342f }, { 156, 114, 80, 89 } },
        { "filterTypeCombo", adv.filterTypeCombo.get(), { 0.0200f, 0.7158f, 0.1829f, 0.0553f }, { 14, 272, 128, 21 } },
        { "filterLabel", adv.filterLabel.get(), { 0.0229f, 0.6105f, 0.0914f, 0.0658f }, { 16, 232, 64, 25 } },
        { "filterQSlider", adv.filterQSlider.get(), { 0.2286f, 0.6895f, 0.1143f, 0.2316f }, { 160, 262, 80, 88 } },
        { "filterQLabel", adv.filterQLabel.get(), { 0.2743f, 0.6211f, 0.0343f, 0.0447f }, { 192, 236, 24, 17 } },
        { "madeWithLabel", adv.madeWithLabel.get(), { 0.0114f, 0.9447f, 0.1143f, 0.0447f }, { 8, 359, 80, 17 } },
        { "midiProgChangeModeCombo", adv.midiProgChangeModeCombo.get(), { 0.7829f, 0.6737f, 0.1829f, 0.0553f }, { 548, 256, 128, 21 } },
        { "midiProgChangeModeLabel", adv.midiProgChangeModeLabel.get(), { 0.7714f, 0.6158f, 0.2057f, 0.0447f }, { 540, 234, 144, 17 } },
        { "midiChannelLabel", adv.midiChannelLabel.get(), { 0.7729f, 0.7474f, 0.1029f, 0.0447f }, { 541, 284, 72, 17 } },
        { "midiChannelCombo", adv.midiChannelCombo.get(), { 0.8857f, 0.7447f, 0.0800f, 0.0553f }, { 620, 283, 56, 21 } },
        { "limiterReleaseSlider", adv.limiterReleaseSlider.get(), { 0.6229f, 0.7895f, 0.0771f, 0.1605f }, { 436, 300, 54, 61 } },
        { "limiterReleaseLabel", adv.limiterReleaseLabel.get(), { 0.6000f, 0.7263f, 0.1229f, 0.0579f }, { 420, 276, 86, 22 } },
        { "midiFromDawToggle", adv.midiFromDawToggle.get(), { 0.9286f, 0.8421f, 0.0457f, 0.0658f }, { 650, 320, 32, 25 } },
        { "midiFromDawLabel", adv.midiFromDawLabel.get(), { 0.7743f, 0.8526f, 0.1457f, 0.0447f }, { 542, 324, 102, 17 } },
        { "lfoLabel", adv.lfoLabel.get(), { 0.0829f, 0.0316f, 0.0914f, 0.0658f }, { 58, 12, 64, 25 } },
        { "lfoDepthSlider", adv.lfoDepthSlider.get(), { 0.0514f, 0.3000f, 0.1143f, 0.2342f }, { 36, 114, 80, 89 } },
        { "lfoDestinationCombo", adv.lfoDestinationCombo.get(), { 0.0257f, 0.1632f, 0.1800f, 0.0553f }, { 18, 62, 126, 21 } },
        { "lfoDepthLabel", adv.lfoDepthLabel.get(), { 0.0543f, 0.2421f, 0.1086f, 0.0447f }, { 38, 92, 76, 17 } },
        { "lfoFreqLabel", adv.lfoFreqLabel.get(), { 0.2229f, 0.2421f, 0.1086f, 0.0447f }, { 156, 92, 76, 17 } },
        { "lfoDestinationLabel", adv.lfoDestinationLabel.get(), { 0.0457f, 0.1158f, 0.1400f, 0.0447f }, { 32, 44, 98, 17 } },
        { "lfoWaveformButton", adv.lfoWaveformButton.get(), { 0.2286f, 0.0211f, 0.0857f, 0.0947f }, { 160, 8, 60, 36 } },
        { "sideLabel", adv.sideLabel.get(), { 0.7771f, 0.0316f, 0.0914f, 0.0658f }, { 544, 12, 64, 25 } },
        { "sideDestinationLabel", adv.sideDestinationLabel.get(), { 0.6800f, 0.1158f, 0.1400f, 0.0342f }, { 476, 44, 98, 13 } },
        { "sideDestinationCombo", adv.sideDestinationCombo.get(), { 0.6657f, 0.1632f, 0.1686f, 0.0553f }, { 466, 62, 118, 21 } },
        { "sideModeLabel", adv.sideModeLabel.get(), { 0.8486f, 0.1158f, 0.1171f, 0.0342f }, { 594, 44, 82, 13 } },
        { "sideModeCombo", adv.sideModeCombo.get(), { 0.8371f, 0.1632f, 0.1543f, 0.0553f }, { 586, 62, 108, 21 } },
        { "sideReleaseSlider", adv.sideReleaseSlider.get(), { 0.8571f, 0.3000f, 0.1143f, 0.2342f }, { 600, 114, 80, 89 } },
        { "sideReleaseLabel", adv.sideReleaseLabel.get(), { 0.8543f, 0.2474f, 0.1171f, 0.0342f }, { 598, 94, 82, 13 } },
        { "sideDepthSlider", adv.sideDepthSlider.get(), { 0.6886f, 0.3000f, 0.1143f, 0.2342f }, { 482, 114, 80, 89 } },
        { "sideDepthLabel", adv.sideDepthLabel.get(), { 0.6886f, 0.2474f, 0.1171f, 0.0342f }, { 482, 94, 82, 13 } },
        { "autoGainTimeSlider", adv.autoGainTimeSlider.get(), { 0.3686f, 0.3000f, 0.1143f, 0.2342f }, { 258, 114, 80, 89 } },
        { "autoGainTimeLabel", adv.autoGainTimeLabel.get(), { 0.3657f, 0.2421f, 0.1186f, 0.0447f }, { 256, 92, 83, 17 } },
        { "autoGainLabel", adv.autoGainLabel.get(), { 0.4200f, 0.0316f, 0.1343f, 0.0658f }, { 294, 12, 94, 25 } },
        { "autoGainAmountSlider", adv.autoGainAmountSlider.get(), { 0.4986f, 0.3000f, 0.1143f, 0.2342f }, { 349, 114, 80, 89 } },
        { "autoGainAmountLabel", adv.autoGainAmountLabel.get(), { 0.4971f, 0.2395f, 0.1186f, 0.0447f }, { 348, 91, 83, 17 } },
        { "closeCaptionLabel", adv.closeCaptionLabel.get(), { 0.9714f, 0.0105f, 0.0229f, 0.0368f }, { 680, 4, 16, 14 } },
        { "closeButton", adv.closeButton.get(), { 0.9657f, 0.0105f, 0.0300f, 0.0526f }, { 676, 4, 21, 20 } },
        { "lfoSyncCombo", adv.lfoSyncCombo.get(), { 0.2171f, 0.1632f, 0.1229f, 0.0553f }, { 152, 62, 86, 21 } },
        { "unitMsLabel1", adv.unitMsLabel1.get(), { 0.9371f, 0.4947f, 0.0429f, 0.0474f }, { 656, 188, 30, 18 } },
        { "unitHzLabel", adv.unitHzLabel.get(), { 0.3057f, 0.4947f, 0.0371f, 0.0447f }, { 214, 188, 26, 17 } },
        { "unitMsLabel2", adv.unitMsLabel2.get(), { 0.4486f, 0.4947f, 0.0429f, 0.0447f }, { 314, 188, 30, 17 } },
        { "unitMsLabel3", adv.unitMsLabel3.get(), { 0.6800f, 0.9105f, 0.0429f, 0.0447f }, { 476, 346, 30, 17 } },
        { "oversamplingLabel", adv.oversamplingLabel.get(), { 0.3743f, 0.6158f, 0.1600f, 0.0447f }, { 262, 234, 112, 17 } },
        { "outOfBandGainSlider", adv.outOfBandGainSlider.get(), { 0.3971f, 0.7895f, 0.0771f, 0.1632f }, { 278, 300, 54, 62 } },
        { "outOfBandGainLabel", adv.outOfBandGainLabel.get(), { 0.3743f, 0.7263f, 0.1314f, 0.0579f }, { 262, 276, 92, 22 } },
        { "filterSlopeCombo", adv.filterSlopeCombo.get(), { 0.0200f, 0.8368f, 0.1000f, 0.0553f }, { 14, 318, 70, 21 } },
        { "filterSlopeLabel", adv.filterSlopeLabel.get(), { 0.1257f, 0.8421f, 0.0829f, 0.0447f }, { 88, 320, 58, 17 } },
        { "stereoSpreadSlider", adv.stereoSpreadSlider.get(), { 0.5100f, 0.7895f, 0.0771f, 0.1632f }, { 357, 300, 54, 62 } },
        { "stereoSpreadLabel", adv.stereoSpreadLabel.get(), { 0.5086f, 0.7105f, 0.0857f, 0.0579f }, { 356, 270, 60, 22 } },
    };

    // Every child of the advanced panel has a row here, so a control added without one fails this
    // count.
    EXPECT_EQ ((size_t) adv.getNumChildComponents(), std::size (rows));

    // Inside the main panel at its design size the panel is 700 x 385: the same columns, rows of 385.
    ASSERT_EQ (adv.getBounds(), juce::Rectangle<int> (45, 120, 700, 385));
    // At 385 high, the expected box for each row is built from its proportions rather than read
    // from the table.
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        ASSERT_NE (row.child, nullptr);
        EXPECT_EQ (row.child->getParentComponent(), &adv);
        // x and width are taken from the 700 x 380 column, while y and height are the proportion
        // times 385, rounded with juce::roundToInt.
        const juce::Rectangle<int> expected (row.at700x380.getX(), juce::roundToInt (row.of.y * 385.0f),
                                             row.at700x380.getWidth(), juce::roundToInt (row.of.h * 385.0f));
        EXPECT_EQ (row.child->getBounds(), expected);
    }

    // The advanced panel is resized directly, without the main panel, so its children must follow
    // its own size change.
    adv.setSize (700, 380);
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        // At 700 x 380 each child must land on its listed box, which also confirms that the
        // proportions round back to those integers.
        EXPECT_EQ (row.child->getBounds(), row.at700x380);
    }
}

// Checks the save dialog alone at its design size 350 x 300 and at 405 x 290, the box the main
// panel gives savePresetPanel at 800 x 600.
TEST (EditorLayout, EverySaveDialogChildSitsInItsDesignBox)
{
    // Built with no processor or parent, so only the setSize calls below decide its layout.
    TextEditPanel dialog;

    struct Row { const char* name; juce::Component* child; juce::Rectangle<int> at350x300, at405x290; };
    // Widths scale by 405 / 350 and heights by 290 / 300: nameEditor's width 312 × 405 / 350 =
    // 361.03 → 361 and height 34 × 290 / 300 = 32.87 → 33; okButton's x 256 × 405 / 350 = 296.2 →
    // 296.
    const Row rows[] = {
        { "nameEditor", dialog.nameEditor.get(), { 16, 8, 312, 34 }, { 19, 8, 361, 33 } },
        { "okButton", dialog.okButton.get(), { 256, 56, 72, 32 }, { 296, 54, 83, 31 } },
        { "cancelButton", dialog.cancelButton.get(), { 168, 56, 72, 32 }, { 194, 54, 83, 31 } },
        { "iCloudLabel", dialog.iCloudLabel.get(), { 24, 56, 128, 32 }, { 28, 54, 148, 31 } },
        { "madeByEditor", dialog.madeByEditor.get(), { 16, 128, 312, 36 }, { 19, 124, 361, 35 } },
        { "madeByLabel", dialog.madeByLabel.get(), { 24, 104, 88, 24 }, { 28, 101, 102, 23 } },
        { "commentEditor", dialog.commentEditor.get(), { 16, 200, 312, 72 }, { 19, 193, 361, 70 } },
        { "commentLabel", dialog.commentLabel.get(), { 24, 176, 96, 24 }, { 28, 170, 111, 23 } },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        // The size is switched for every row, so from the second row on the 350 x 300 layout is
        // also checked after returning from 405 x 290.
        dialog.setSize (350, 300);
        EXPECT_EQ (row.child->getBounds(), row.at350x300);
        dialog.setSize (405, 290);
        EXPECT_EQ (row.child->getBounds(), row.at405x290);
    }
}

// Checks that slider value boxes, on the main panel and in the advanced panel inside it, get a
// font height scaled to the panel's size.
TEST (EditorLayout, ValueBoxesTakeTheRescaledFontWhenThePanelResizes)
{
    SorrelinAudioProcessor processor;
    ControlPanel panel (processor);

    struct Case { const char* name; int w, h; float height; };
    // Below the design size the expected height is 14 × scale + 0.5: half gives 14 × 0.5 + 0.5 =
    // 7.5, and 4:3 gives 14 × 0.8 + 0.5 = 11.7. At 800 x 600 it is exactly 14, and the last case
    // checks that it returns there after two shrinks.
    const Case cases[] = {
        { "half", 400, 300, 7.5f }, { "4:3", 640, 480, 14.0f * 0.8f + 0.5f }, { "back to design", 800, 600, 14.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        panel.setSize (c.w, c.h);
        // drive1Slider and biasSlider are main panel knobs of different sizes; lfoFreqSlider sits
        // in the advanced panel, so the rescale must reach that nested panel too.
        for (auto* slider : { panel.drive1Slider.get(), panel.biasSlider.get(), panel.advancedPanel->lfoFreqSlider.get() })
        {
            auto* box = valueBoxOf (*slider);
            ASSERT_NE (box, nullptr);
            // The slider's name is streamed into the failure message because the trace only
            // carries the case name.
            EXPECT_NEAR (box->getFont().getHeight(), c.height, 1e-4) << slider->getName();
        }
    }
}

// Checks the weights panel's children and caption fonts at full and half size, then that at every
// size in panelSizes the panel lies inside the main panel and its children lie inside it.
TEST (EditorLayout, TheWeightsPanelScalesWithTheMainPanelAndStaysWithinIt)
{
    SorrelinAudioProcessor processor;
    ControlPanel panel (processor);
    // The weights panel is reached through the main panel, so each setSize below resizes it
    // through the main panel's layout.
    auto& weights = *panel.weightPanel;

    struct Row { const char* name; juce::Component* child; juce::Rectangle<int> at720x400, at360x202; };
    // Each half-size box is the full one halved: the first knob 14, 74, 72, 84 becomes 7, 37, 36,
    // 42, and ALL ON's x 96 becomes 48.
    const Row rows[] = {
        { "first knob", weights.weightSliders[0].get(), { 14, 74, 72, 84 }, { 7, 37, 36, 42 } },
        { "last knob", weights.weightSliders[15].get(), { 616, 226, 72, 84 }, { 308, 113, 36, 42 } },
        { "title", weights.titleLabel.get(), { 280, 16, 152, 24 }, { 140, 8, 76, 12 } },
        { "caption 14", weights.channelLabels[13].get(), { 462, 320, 32, 16 }, { 231, 160, 16, 8 } },
        { "format list", weights.formatCombo.get(), { 580, 364, 96, 24 }, { 290, 182, 48, 12 } },
        { "ALL OFF", weights.allOffButton.get(), { 24, 364, 56, 22 }, { 12, 182, 28, 11 } },
        { "ALL ON", weights.allOnButton.get(), { 96, 364, 56, 22 }, { 48, 182, 28, 11 } },
        { "meter 8", weights.channelMeters[7].get(), { 628, 50, 56, 16 }, { 314, 25, 28, 8 } },
        { "format caption", weights.formatLabel.get(), { 514, 368, 66, 16 }, { 257, 184, 33, 8 } },
    };

    struct Case { const char* name; int w, h; bool half; float captionHeight; };
    // Caption heights follow the value box pattern: 16 at design, and 16 × 0.5 + 0.5 = 8.5 at
    // half; the last case checks that bounds and font both return after shrinking.
    const Case cases[] = {
        { "design", 800, 600, false, 16.0f }, { "half", 400, 300, true, 8.5f }, { "back to design", 800, 600, false, 16.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        panel.setSize (c.w, c.h);
        for (const auto& row : rows)
            EXPECT_EQ (row.child->getBounds(), c.half ? row.at360x202 : row.at720x400) << row.name;
        // The title and the first channel caption expect the same height, although their boxes are
        // 24 and 16 high, so both captions follow one font scale.
        EXPECT_NEAR (weights.titleLabel->getFont().getHeight(), c.captionHeight, 1e-4);
        EXPECT_NEAR (weights.channelLabels[0]->getFont().getHeight(), c.captionHeight, 1e-4);
    }

    // At every size every control of the panel can be reached: all of it lies inside the main panel.
    for (const auto& size : panelSizes)
    {
        // panelSizes includes sizes off the 4:3 ratio, 960 x 600 and 799 x 599, and sizes below
        // and above the design size.
        SCOPED_TRACE (size.toString());
        panel.setSize (size.x, size.y);
        // Holds only if the weights panel's whole rectangle, in the main panel's coordinates, lies
        // within the main panel's local bounds.
        EXPECT_TRUE (panel.getLocalBounds().contains (weights.getBounds())) << weights.getBounds().toString();
        // Children are positioned in their parent's coordinates, so each is compared with the
        // weights panel's local bounds rather than with its bounds in the main panel.
        for (auto* child : weights.getChildren())
            EXPECT_TRUE (weights.getLocalBounds().contains (child->getBounds()))
                << child->getName() << " at " << child->getBounds().toString() << " in " << weights.getBounds().toString();
    }
}

// Checks that the save dialog's three text fields, as placed inside the main panel, take a font
// scaled to the dialog's height and still fit one line.
TEST (EditorLayout, TheSaveDialogsFieldsHoldALineOfTextAtEverySize)
{
    SorrelinAudioProcessor processor;
    ControlPanel panel (processor);
    auto& dialog = *panel.savePresetPanel;

    struct Case { const char* name; int w, h; float textHeight; };
    // At 4:3 the dialog is 290 × 0.8 = 232 high and at half it is 145, giving 14 × 232 / 300 + 0.5
    // ≈ 11.33 and 14 × 145 / 300 + 0.5 ≈ 7.27. At 1600 x 1200 the height stays 14 instead of
    // growing.
    const Case cases[] = {
        { "design", 800, 600, 14.0f * 290.0f / 300.0f + 0.5f }, // the dialog gets 405 x 290, below its 300
        { "4:3", 640, 480, 14.0f * 232.0f / 300.0f + 0.5f },
        { "half", 400, 300, 14.0f * 145.0f / 300.0f + 0.5f },
        { "largest", 1600, 1200, 14.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        panel.setSize (c.w, c.h);
        // All three fields must give the same font height, so a single-line and a multi-line field
        // scale alike.
        for (auto* field : { dialog.nameEditor.get(), dialog.madeByEditor.get(), dialog.commentEditor.get() })
        {
            EXPECT_NEAR (field->getFont().getHeight(), c.textHeight, 1e-3);
            // The field's top indent plus one line of text must end at least one pixel above its
            // bottom edge, so a shrunken field still shows a full line inside its border.
            EXPECT_LE ((float) field->getTopIndent() + field->getFont().getHeight(), (float) field->getHeight() - 1.0f)
                << "a line fits inside the field's border, at " << field->getBounds().toString();
        }
    }
}

// Checks that the left and right margins of captions scale down with the panel, reach zero at a
// tiny size, do not grow above the design size, and come back whole at 800 x 600.
TEST (EditorLayout, CaptionMarginsShrinkWithTheTextAndComeBackWhole)
{
    SorrelinAudioProcessor processor;
    ControlPanel panel (processor);

    struct Case { const char* name; int w, h; int margin; };
    // At 4:3 the margin is 5 × 0.8 = 4, at half 5 × 0.5 = 2.5 is expected as 2, and at 40 x 30 it
    // is 0. The next case expects 5 after 0, which a margin scaled from its current value could
    // not reach. The 1600 x 1200 case expects 5, not 10.
    const Case cases[] = {
        { "design", 800, 600, 5 }, { "4:3", 640, 480, 4 }, { "half", 400, 300, 2 }, { "tiny", 40, 30, 0 },
        { "back to design", 800, 600, 5 }, { "largest", 1600, 1200, 5 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        panel.setSize (c.w, c.h);
        // The three captions are one main panel label, one meter label and one advanced panel
        // label; top and bottom borders are expected to stay 1 at every size.
        for (auto* caption : { panel.autoGainLabel.get(), panel.outMeterLabel.get(), panel.advancedPanel->filterLabel.get() })
            EXPECT_EQ (caption->getBorderSize(), juce::BorderSize<int> (1, c.margin, 1, c.margin)) << caption->getText();
        // blockDcLabel must keep zero left and right margins at every size, so a caption built
        // without margins gains none as the panel scales.
        EXPECT_EQ (panel.blockDcLabel->getBorderSize(), juce::BorderSize<int> (1, 0, 1, 0)) << "built without margins";
    }
}
