#include "tests/support/MessagePump.h"

#include <juce_audio_utils/juce_audio_utils.h>
#include <gtest/gtest.h>

// The Standalone's holder as the Standalone builds it (the build passes the header's path).
#include SORRELIN_STANDALONE_WINDOW_HEADER

// The input mute guards a sound card's built-in microphone; on JACK, where inputs are what the user connects,
// the input starts open; the user's choice is kept for each kind. The holder is the Standalone's own, with this
// machine's device types: JACK is chosen by name (with no server running its device does not open, but the
// chosen type is what counts).
class StandaloneInputMute : public testing::Test
{
protected:
    void SetUp() override
    {
        holder = std::make_unique<juce::StandalonePluginHolder> (&settings, false);
        soundCardType = holder->deviceManager.getCurrentAudioDeviceType();

        if (soundCardType == "JACK")
            GTEST_SKIP() << "a JACK server is running here: the holder starts on JACK";
        if (soundCardType.isEmpty())
            soundCardType = "ALSA";
    }

    void TearDown() override { holder.reset(); }

    bool muted() { return (bool) holder->getMuteInputValue().getValue(); }

    /** Chooses a device type as the settings dialog does, then lets the device manager's notice arrive. */
    void choose (const juce::String& type)
    {
        holder->deviceManager.setCurrentAudioDeviceType (type, true);
        pumpMessagesFor (50);
        ASSERT_EQ (holder->deviceManager.getCurrentAudioDeviceType(), type);
    }

    /** What the holder saves for the next start. */
    bool savedMute()
    {
        settings.removeValue ("shouldMuteInput");
        holder->saveAudioDeviceState();
        EXPECT_TRUE (settings.containsKey ("shouldMuteInput"));
        return settings.getBoolValue ("shouldMuteInput", false);
    }

    juce::PropertySet settings;
    std::unique_ptr<juce::StandalonePluginHolder> holder;
    juce::String soundCardType;
};

TEST_F (StandaloneInputMute, IsOnForASoundCardAndOffOnJackUntilTheUserChooses)
{
    EXPECT_TRUE (muted());

    choose ("JACK");
    EXPECT_FALSE (muted());
    EXPECT_TRUE (savedMute()) << "the sound-card choice is kept while JACK is in use";

    choose (soundCardType);
    EXPECT_TRUE (muted());
    EXPECT_TRUE (savedMute());
}

TEST_F (StandaloneInputMute, TheUsersChoiceForASoundCardSurvivesAVisitToJack)
{
    holder->getMuteInputValue().setValue (false); // "Mute audio input" switched off on the sound card
    EXPECT_FALSE (savedMute());

    choose ("JACK");
    EXPECT_FALSE (muted());
    holder->getMuteInputValue().setValue (true); // muted on JACK for a moment
    EXPECT_FALSE (savedMute());

    choose (soundCardType);
    EXPECT_FALSE (muted());

    choose ("JACK");
    EXPECT_TRUE (muted()) << "the choice made on JACK comes back with it";
}

TEST_F (StandaloneInputMute, TheUsersChoiceSurvivesARestartOnEitherKindOfDevice)
{
    // Each choice goes against its kind's default: a sound card unmuted, JACK muted.
    struct Case { bool onJack; bool chosenMute; };
    const Case cases[] = { { false, false }, { true, true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.onJack ? "JACK" : "sound card");
        holder.reset();
        settings.clear();
        holder = std::make_unique<juce::StandalonePluginHolder> (&settings, false);
        if (c.onJack)
            choose ("JACK");
        EXPECT_NE (muted(), c.chosenMute);
        holder->getMuteInputValue().setValue (c.chosenMute); // "Mute audio input" in the settings

        holder.reset(); // the Standalone quits and saves its settings
        holder = std::make_unique<juce::StandalonePluginHolder> (&settings, false);
        ASSERT_EQ (holder->deviceManager.getCurrentAudioDeviceType() == "JACK", c.onJack);
        EXPECT_EQ (muted(), c.chosenMute);
    }
}

TEST_F (StandaloneInputMute, StartsOnTheSavedDeviceTypeWithItsMute)
{
    struct Case { bool savedMute; bool savedOnJack; bool expectMuted; };
    const Case cases[] = {
        { true, false, true },
        { false, false, false },
        { true, true, false }, // the server need not run: JACK is the chosen type
        { false, true, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ("saved mute ") + (c.savedMute ? "on" : "off") + (c.savedOnJack ? ", JACK" : ""));
        holder.reset();
        settings.clear();
        settings.setValue ("shouldMuteInput", c.savedMute);
        if (c.savedOnJack)
        {
            juce::XmlElement setup ("DEVICESETUP");
            setup.setAttribute ("deviceType", "JACK");
            settings.setValue ("audioSetup", &setup);
        }

        holder = std::make_unique<juce::StandalonePluginHolder> (&settings, false);
        ASSERT_EQ (holder->deviceManager.getCurrentAudioDeviceType() == "JACK", c.savedOnJack);
        EXPECT_EQ (muted(), c.expectMuted);
        EXPECT_EQ (savedMute(), c.savedMute);

        choose (c.savedOnJack ? soundCardType : "JACK");
        EXPECT_EQ (muted(), c.savedOnJack && c.savedMute);
    }
}
