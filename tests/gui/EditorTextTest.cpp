/*
 * Checks that no label text overflows its box at each window size the editor allows, in the main,
 * advanced, weights and save panels. collectLabels walks the visible components recursively and
 * turns each non-empty Label into a TextBox, using the font and border its look-and-feel would
 * use. overflowOf measures each line against the box width. overflowsIn joins the faults, so a
 * failing EXPECT_EQ against "" prints every overflow. Sliders are driven to both ends of their
 * range, and combo boxes to each text they can show. Both are then restored without notifying
 * listeners.
 */
#include "gui/panels/AdvPanel1.h"
#include "gui/panels/ControlPanel.h"
#include "gui/panels/TextEditPanel.h"
#include "gui/panels/WeightPanel.h"
#include "plugin/PluginEditor.h"
#include "plugin/PluginProcessor.h"

#include <gtest/gtest.h>

namespace
{
    std::unique_ptr<SorrelinAudioProcessorEditor> openEditor (SorrelinAudioProcessor& p)
    {
        return std::unique_ptr<SorrelinAudioProcessorEditor> (
            dynamic_cast<SorrelinAudioProcessorEditor*> (p.createEditor()));
    }

    /** The window sizes a user can give the editor that the tests walk through, with the panel each gives. */
    struct EditorSize { const char* name; int w, h; };
    // Requested window sizes; each name gives the panel the aspect rules make of it, e.g. 1000x600
    // yields a 960x600 panel and 400x600 a 400x300 one.
    const EditorSize editorSizes[] = {
        { "design 800x600", 800, 600 },   { "widest 960x600", 1000, 600 }, { "4:3 640x480", 640, 480 },
        { "half 400x300", 400, 600 },     { "799x599", 799, 600 },         { "largest 1600x1200", 1600, 1200 },
    };

    /** Where a label's text goes and in which font, as the look-and-feel draws it. */
    struct TextBox
    {
        juce::String what, text;
        juce::Font font;
        juce::Rectangle<int> area;
        // The fraction of its natural width a single line may be squeezed to before it counts as
        // overflowing.
        float minimumHorizontalScale;
    };

    TextBox boxOf (juce::Label& label, const juce::String& what)
    {
        auto& lnf = label.getLookAndFeel();
        // A label whose own scale is 0 or less falls back to the font's default minimum scale.
        const float squeeze = label.getMinimumHorizontalScale() > 0.0f ? label.getMinimumHorizontalScale()
                                                                       : juce::Font::getDefaultMinimumHorizontalScaleFactor();
        return { what, label.getText(), lnf.getLabelFont (label),
                 lnf.getLabelBorderSize (label).subtractedFrom (label.getLocalBounds()), squeeze };
    }

    /** Why the text would not show whole, or nothing. A single line may be squeezed to the label's minimum
        horizontal scale before the framework elides it; text with line breaks is never squeezed, and a line
        wider than the box wraps. */
    juce::String overflowOf (const TextBox& box)
    {
        juce::StringArray lines;
        lines.addLines (box.text);
        // Any CR or LF makes the text multi-line; such text is measured at full width.
        const bool singleLine = ! box.text.containsAnyOf ("\r\n");
        const float room = (float) box.area.getWidth();
        for (const auto& line : lines)
        {
            const float width = box.font.getStringWidthFloat (line.trim());
            // A single line fits only if its squeezed width is strictly under the room. For
            // example, a 100 px line at scale 0.7 fits in 72 px (70 < 72) but not in 70 px. A line
            // of multi-line text may equal the room exactly.
            const bool fits = singleLine ? width * box.minimumHorizontalScale < room : width <= room;
            if (! fits)
                return box.what + " \"" + line.trim() + "\": " + juce::String (width, 1) + " px of text at "
                       + juce::String (box.font.getHeight(), 2) + " in " + juce::String (box.area.getWidth())
                       + " px";
        }
        return {};
    }

    juce::String nameOf (const juce::Component& c)
    {
        auto* label = dynamic_cast<const juce::Label*> (&c);
        // Line breaks are shown as | so each path stays on one line in the failure message;
        // non-label components use their name.
        return label != nullptr ? "label \"" + label->getText().replace ("\n", "|") + "\"" : c.getName();
    }

    /** Every label that draws text inside `root`: captions, value boxes and the texts of combo boxes. */
    void collectLabels (juce::Component& root, const juce::String& path, std::vector<TextBox>& boxes)
    {
        for (auto* child : root.getChildren())
        {
            // Skipping here also skips the whole subtree, because the recursion below is only
            // reached for visible children.
            if (! child->isVisible())
                continue;
            const auto where = path + "/" + nameOf (*child);
            if (auto* label = dynamic_cast<juce::Label*> (child))
                if (label->getText().trim().isNotEmpty())
                    boxes.push_back (boxOf (*label, where));
            // The recursion also descends into labels and other controls, which reaches the text
            // label inside a combo box or a slider's value box.
            collectLabels (*child, where, boxes);
        }
    }

    juce::String overflowsIn (juce::Component& root)
    {
        std::vector<TextBox> boxes;
        collectLabels (root, {}, boxes);
        juce::StringArray faults;
        for (const auto& box : boxes)
            if (auto fault = overflowOf (box); fault.isNotEmpty())
                faults.add (fault);
        // Empty when nothing overflows, which is what the tests compare against.
        return faults.joinIntoString ("\n");
    }

    /** Shows each text a combo box can show in turn; returns the overflows. */
    juce::String comboOverflows (juce::ComboBox& combo, const juce::StringArray& texts)
    {
        juce::StringArray faults;
        const auto before = combo.getText();
        for (const auto& text : texts)
        {
            combo.setText (text, juce::dontSendNotification);
            // The combo box's shown text is a child label, so measuring the combo measures the
            // text just set.
            if (auto fault = overflowsIn (combo); fault.isNotEmpty())
                faults.add (combo.getName() + fault);
        }
        // Puts back the original text so later checks see the panel as it was.
        combo.setText (before, juce::dontSendNotification);
        return faults.joinIntoString ("\n");
    }

    juce::StringArray itemTexts (juce::ComboBox& combo)
    {
        juce::StringArray texts;
        for (int i = 0; i < combo.getNumItems(); ++i)
            texts.add (combo.getItemText (i));
        return texts;
    }

    /** Sets each slider to both ends of its range in turn; returns the value boxes that overflow. */
    juce::String valueBoxOverflows (juce::Component& panel)
    {
        juce::StringArray faults;
        for (auto* child : panel.getChildren())
        {
            // Only direct children are visited; sliders inside nested panels are missed, so the
            // advanced and weights panels are passed separately.
            auto* slider = dynamic_cast<juce::Slider*> (child);
            if (slider == nullptr || ! slider->isVisible())
                continue;
            const double value = slider->getValue();
            // Only the two ends are tried, not the values between them.
            for (double end : { slider->getMinimum(), slider->getMaximum() })
            {
                slider->setValue (end, juce::dontSendNotification);
                if (auto fault = overflowsIn (*slider); fault.isNotEmpty())
                    faults.add (slider->getName() + fault);
            }
            // Restores the value without notifying listeners, so the processor is left as it was.
            slider->setValue (value, juce::dontSendNotification);
        }
        return faults.joinIntoString ("\n");
    }
}

TEST (EditorText, NoCaptionValueOrNameOverflowsItsBoxAtAnySize)
{
    SorrelinAudioProcessor processor;
    auto editor = openEditor (processor);
    auto& panel = *editor->getControlPanel();

    juce::StringArray presetNames;
    for (const auto& path : processor.factoryPresets)
        presetNames.add (path.fromLastOccurrenceOf ("/", false, false));
    presetNames.add ("Analog Sheen *"); // a modified preset

    for (const auto& size : editorSizes)
    {
        SCOPED_TRACE (size.name);
        editor->setSize (size.w, size.h);
        // Shown so its labels are collected, and hidden again at the end of each size so every
        // size starts from the same state.
        panel.advancedPanel->setVisible (true);

        EXPECT_EQ (overflowsIn (panel), "") << "captions of the main and advanced panels";
        EXPECT_EQ (valueBoxOverflows (panel), "");
        EXPECT_EQ (valueBoxOverflows (*panel.advancedPanel), "");
        for (auto* tube : { panel.tube1Combo.get(), panel.tube2Combo.get(), panel.tube3Combo.get() })
            EXPECT_EQ (comboOverflows (*tube, itemTexts (*tube)), "");
        EXPECT_EQ (comboOverflows (*panel.presetsCombo, presetNames), "");

        panel.advancedPanel->setVisible (false);
    }
}

TEST (EditorText, TheFilterTypeListShrinksLikeTheOtherLists)
{
    // It draws through a look-and-feel of its own (for its pop-up), which must follow the panel's text scale.
    SorrelinAudioProcessor processor;
    // Built without an editor, so its size is set on the panel directly.
    ControlPanel panel (processor);
    auto& adv = *panel.advancedPanel;

    auto textOf = [] (juce::ComboBox& combo) -> juce::Label&
    {
        for (auto* child : combo.getChildren())
            if (auto* label = dynamic_cast<juce::Label*> (child))
                return *label;
        // A combo box without a label child ends the test with an exception rather than returning
        // a dangling reference.
        throw std::runtime_error ("a combo box without its text");
    };

    for (auto size : { juce::Point<int> (400, 300), juce::Point<int> (640, 480), juce::Point<int> (800, 600) })
    {
        SCOPED_TRACE (size.toString());
        panel.setSize (size.x, size.y);
        auto& own = textOf (*adv.filterTypeCombo);
        auto& shared = textOf (*adv.filterSlopeCombo); // the same height, drawn by the panel's look
        EXPECT_FLOAT_EQ (own.getFont().getHeight(), shared.getFont().getHeight());
        // The space to the right of the text label, left for the arrow, must match in both combo
        // boxes.
        EXPECT_EQ (adv.filterTypeCombo->getWidth() - own.getRight(), adv.filterSlopeCombo->getWidth() - shared.getRight())
            << "the arrow's room";
        EXPECT_EQ (own.getBorderSize(), shared.getBorderSize());
    }
}

TEST (EditorText, NothingOverflowsInTheWeightsPanelOrTheSaveDialogAtAnySize)
{
    SorrelinAudioProcessor processor;
    // Eight discrete channels in and out, with a disabled second input; the assertion below
    // requires the format combo to be visible with this layout.
    juce::AudioProcessor::BusesLayout eight; // a bus that offers the format list
    eight.inputBuses.add (juce::AudioChannelSet::discreteChannels (8));
    eight.inputBuses.add (juce::AudioChannelSet::disabled());
    eight.outputBuses.add (juce::AudioChannelSet::discreteChannels (8));
    ASSERT_TRUE (processor.setBusesLayout (eight));
    auto editor = openEditor (processor);
    auto& panel = *editor->getControlPanel();
    ASSERT_TRUE (panel.weightPanel->formatCombo->isVisible());

    for (const auto& size : editorSizes)
    {
        SCOPED_TRACE (size.name);
        editor->setSize (size.w, size.h);

        auto& weights = *panel.weightPanel;
        weights.setVisible (true);
        EXPECT_EQ (overflowsIn (weights), "");
        EXPECT_EQ (valueBoxOverflows (weights), "");
        EXPECT_EQ (comboOverflows (*weights.formatCombo, itemTexts (*weights.formatCombo)), "");
        weights.setVisible (false);

        auto& dialog = *panel.savePresetPanel;
        dialog.setVisible (true);
        // Both states of the iCloud label are tried, since each sets a different text in the
        // dialog.
        for (const auto* text : { "iCloud enabled", "iCloud disabled" })
        {
            dialog.iCloudLabel->setText (text, juce::dontSendNotification);
            EXPECT_EQ (overflowsIn (dialog), "");
        }
        dialog.setVisible (false);
    }
}
