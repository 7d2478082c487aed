/*
 * Builds the save dialog's editors, buttons and captions, lays them out as fractions of its own
 * size, and reports OK or Cancel through resultCallback without closing itself. The constructor
 * configures each child and then records the captions' design font heights with LabelFonts.
 * resized places each child from its Box and rescales caption and field text by the same scale.
 * The owner must set resultCallback before a click does anything, and it may call showMessage to
 * explain a refusal while the dialog stays up.
 */
#include "gui/panels/TextEditPanel.h"
#include "gui/panels/LabelFonts.h"

namespace
{
    void configureEditor (juce::TextEditor& editor, bool multiLine)
    {
        // The second argument turns on word wrap, so only the comment field wraps its lines.
        editor.setMultiLine (multiLine, multiLine);
        // Return inserts a line break only in the multi-line comment field; in the single-line
        // fields it does not.
        editor.setReturnKeyStartsNewLine (multiLine);
        editor.setReadOnly (false);
        editor.setScrollbarsShown (true);
        editor.setCaretVisible (true);
        editor.setPopupMenuEnabled (true);
        editor.setText ({}, true);
    }

    void configureLabel (juce::Label& label)
    {
        label.setFont (juce::Font (14.0f, juce::Font::plain).withTypefaceStyle ("Regular"));
        label.setJustificationType (juce::Justification::centredLeft);
        label.setEditable (false, false, false);
        label.setColour (juce::TextEditor::textColourId, juce::Colours::black);
        label.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0x00000000));
    }

    void configureButton (juce::TextButton& button, juce::Button::Listener* listener)
    {
        button.addListener (listener);
        button.setColour (juce::TextButton::buttonColourId, juce::Colour (0x00ffffff));
    }

    // A child's rectangle in proportions rather than pixels, so the layout follows any dialog
    // size.
    struct Box { float x, y, w, h; };

    // Fractions of the dialog's width (x, w) and height (y, h), in the children's declaration order.
    constexpr Box nameBox { 0.0457f, 0.0267f, 0.8914f, 0.1133f };
    constexpr Box okBox { 0.7314f, 0.1867f, 0.2057f, 0.1067f };
    constexpr Box cancelBox { 0.48f, 0.1867f, 0.2057f, 0.1067f };
    constexpr Box iCloudBox { 0.0686f, 0.1867f, 0.3657f, 0.1067f };
    constexpr Box madeByEditorBox { 0.0457f, 0.4267f, 0.8914f, 0.12f };
    constexpr Box madeByLabelBox { 0.0686f, 0.3467f, 0.2514f, 0.08f };
    constexpr Box commentEditorBox { 0.0457f, 0.6667f, 0.8914f, 0.24f };
    constexpr Box commentLabelBox { 0.0686f, 0.5867f, 0.2743f, 0.08f };
    constexpr Box messageBox { 0.0457f, 0.9133f, 0.8914f, 0.08f };
}

TextEditPanel::TextEditPanel()
{
    nameEditor = std::make_unique<juce::TextEditor> ("text editor");
    addAndMakeVisible (*nameEditor);
    configureEditor (*nameEditor, false);

    okButton = std::make_unique<juce::TextButton> ("new button");
    addAndMakeVisible (*okButton);
    okButton->setButtonText (TRANS ("OK"));
    // The panel listens to both buttons; buttonClicked tells them apart by pointer, since both
    // carry the same component name.
    configureButton (*okButton, this);

    cancelButton = std::make_unique<juce::TextButton> ("new button");
    addAndMakeVisible (*cancelButton);
    cancelButton->setButtonText (TRANS ("Cancel"));
    configureButton (*cancelButton, this);

    iCloudLabel = std::make_unique<juce::Label> ("new label", TRANS ("iCloud enabled"));
    addAndMakeVisible (*iCloudLabel);
    configureLabel (*iCloudLabel);

    madeByEditor = std::make_unique<juce::TextEditor> ("text editor");
    addAndMakeVisible (*madeByEditor);
    configureEditor (*madeByEditor, false);

    madeByLabel = std::make_unique<juce::Label> ("new label", TRANS ("Made By :"));
    addAndMakeVisible (*madeByLabel);
    configureLabel (*madeByLabel);

    commentEditor = std::make_unique<juce::TextEditor> ("text editor");
    addAndMakeVisible (*commentEditor);
    configureEditor (*commentEditor, true);

    commentLabel = std::make_unique<juce::Label> ("new label", TRANS ("Comment :"));
    addAndMakeVisible (*commentLabel);
    configureLabel (*commentLabel);

    // Why a name was refused: the dialog stays open so the user can correct it.
    messageLabel = std::make_unique<juce::Label> ("message label", juce::String());
    addAndMakeVisible (*messageLabel);
    configureLabel (*messageLabel);
    // Only the message line gets its own text colour, so a refusal stands out from the captions.
    messageLabel->setColour (juce::Label::textColourId, juce::Colour (0xffff8a7a));

    // resized runs here with the height map still empty, so the captions keep their configured
    // fonts; registerHeights then records each at 14 px as its design height.
    setSize (designWidth, designHeight);
    // messageLabel is a direct child label too, so its text shrinks with the captions.
    LabelFonts::registerHeights (*this, labelFontHeights);
}

TextEditPanel::~TextEditPanel()
{
    // Deletes the children in declaration order; left to the members' own destructors they would
    // go in reverse order.
    nameEditor = nullptr;
    okButton = nullptr;
    cancelButton = nullptr;
    iCloudLabel = nullptr;
    madeByEditor = nullptr;
    madeByLabel = nullptr;
    commentEditor = nullptr;
    commentLabel = nullptr;
    messageLabel = nullptr;
}

void TextEditPanel::paint (juce::Graphics& g)
{
    g.fillAll (backgroundColour);
    g.fillAll (backgroundColour.withAlpha ((juce::uint8) 0x99));

    // A faint rim keeps the dialog apart from the dark panel behind it.
    g.setColour (juce::Colours::white.withAlpha (0.25f));
    g.drawRect (getLocalBounds());
}

bool TextEditPanel::keyPressed (const juce::KeyPress&)
{
    // Returning false leaves every key unconsumed, so it travels on to the parent components.
    return false;
}

void TextEditPanel::modifierKeysChanged (const juce::ModifierKeys&) {}

void TextEditPanel::resized()
{
    // At the 350 x 300 design size, nameBox gives x = 0.0457 x 350 ≈ 16, y = 0.0267 x 300 ≈ 8, w ≈
    // 312 and h ≈ 34 px.
    const auto place = [this] (juce::Component* child, const Box& b)
    {
        child->setBounds (proportionOfWidth (b.x), proportionOfHeight (b.y),
                          proportionOfWidth (b.w), proportionOfHeight (b.h));
    };

    place (nameEditor.get(), nameBox);
    place (okButton.get(), okBox);
    place (cancelButton.get(), cancelBox);
    place (iCloudLabel.get(), iCloudBox);
    place (madeByEditor.get(), madeByEditorBox);
    place (madeByLabel.get(), madeByLabelBox);
    place (commentEditor.get(), commentEditorBox);
    place (commentLabel.get(), commentLabelBox);
    place (messageLabel.get(), messageBox);

    // The captions' scale, so field text and captions stay in proportion: a 175 x 150 dialog gives
    // 0.5.
    const float scale = LabelFonts::scaleFor (getWidth(), getHeight(), (float) designWidth, (float) designHeight);
    LabelFonts::apply (*this, labelFontHeights, scale);

    // The fields' text (the framework's 14 px) and its 4 px indents shrink with the captions, so a shrunken
    // field still holds a whole line.
    const float textHeight = scale < 1.0f ? 14.0f * scale + 0.5f : 14.0f;
    // At scale 0.5 this gives 7.5 px text and 2 px indents; at or above design size, 14 px and 4
    // px.
    const int indent = juce::roundToInt (4.0f * scale);
    for (auto* editor : { nameEditor.get(), madeByEditor.get(), commentEditor.get() })
    {
        editor->setIndents (indent, indent);
        editor->applyFontToAllText (juce::Font (textHeight));
    }
}

void TextEditPanel::buttonClicked (juce::Button* button)
{
    // Without a callback, clicks do nothing, and the dialog has no way to close itself.
    if (resultCallback == nullptr)
        return;

    if (button == okButton.get())
    {
        const auto name = nameEditor->getText();
        const auto author = madeByEditor->getText();
        const auto comment = commentEditor->getText();
        // The dialog stays open after this; the owner either closes it or calls showMessage, for
        // instance when it refuses the name.
        resultCallback (this, 1, name, author, comment);
    }
    else if (button == cancelButton.get())
    {
        const auto author = madeByEditor->getText();
        const auto comment = commentEditor->getText();
        // Cancel sends no name but still sends the author and the comment, so the owner can keep
        // them for the next save.
        resultCallback (this, 0, {}, author, comment);
    }
}

void TextEditPanel::showMessage (const juce::String& text)
{
    // dontSendNotification keeps any label listener from reacting to a status line.
    messageLabel->setText (text, juce::dontSendNotification);
}
