#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <functional>
#include <map>

/** The save-preset dialog: a name, an author and a comment, with OK and Cancel. It knows nothing of presets:
    it hands the texts and the button to its owner's callback, which decides whether it closes. */
class TextEditPanel : public juce::Component,
                      public juce::TextEditor::Listener,
                      public juce::Button::Listener
{
public:
    /** result 1 is OK, 0 Cancel; then the name, the author and the comment. */
    using ResultCallback = std::function<void (TextEditPanel*, int, juce::String, juce::String, juce::String)>;

    TextEditPanel();
    ~TextEditPanel() override;

    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void modifierKeysChanged (const juce::ModifierKeys&) override;
    void resized() override;
    void buttonClicked (juce::Button*) override;

    /** Tells the user why the dialog stays open; an empty text clears the line. */
    void showMessage (const juce::String& text);

    static constexpr int designWidth = 350;
    static constexpr int designHeight = 300;

    std::map<juce::Label*, float> labelFontHeights;
    ResultCallback resultCallback;
    juce::Colour backgroundColour { 0xff1c1c1c };

    std::unique_ptr<juce::TextEditor> nameEditor;
    std::unique_ptr<juce::TextButton> okButton;
    std::unique_ptr<juce::TextButton> cancelButton;
    std::unique_ptr<juce::Label> iCloudLabel;
    std::unique_ptr<juce::TextEditor> madeByEditor;
    std::unique_ptr<juce::Label> madeByLabel;
    std::unique_ptr<juce::TextEditor> commentEditor;
    std::unique_ptr<juce::Label> commentLabel;
    std::unique_ptr<juce::Label> messageLabel;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TextEditPanel)
};
