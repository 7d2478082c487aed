/*
 * Starts a private jackd server on its dummy driver in a child process, opens a second JACK client
 * as an observer, and then builds the Standalone holder onto that server so its ports and
 * connections can be checked from outside. SetUp names the server after this process and points
 * JACK_DEFAULT_SERVER at that name, so the holder and the observer both reach this server and
 * never a desktop one. The observer's connection is also the sign that the server is ready. The
 * one test runs twice, from a saved JACK setup and by switching from ALSA. Each time it expects
 * the outputs wired to system playback, the inputs left open until the observer connects one, and
 * the input mute off.
 */
#include "tests/support/ChildProcess.h"
#include "tests/support/MessagePump.h"
#include "tests/support/WaitUntil.h"

#include <juce_audio_utils/juce_audio_utils.h>
#include <gtest/gtest.h>
#include <jack/jack.h>

#include <cstdlib>
#include <string>
#include <vector>

// The Standalone's holder as the Standalone builds it (the build passes the header's path).
#include SORRELIN_STANDALONE_WINDOW_HEADER

// The Standalone on a JACK server of its own (jackd's dummy driver, whose `system` client has two capture and two
// playback ports), looked at from a second client as `jack_lsp -c` would.
namespace
{
    // The child that becomes the server: the time limit that the child mode set (alarm) outlives the exec.
    int runJackd (const std::vector<std::string>& args)
    {
        // Builds the null-terminated argv that execvp needs, with "jackd" as argv[0]; the pointers
        // point into words, so words must stay alive until the exec.
        std::vector<std::string> words { "jackd" };
        words.insert (words.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& w : words)
            argv.push_back (w.data());
        argv.push_back (nullptr);
        execvp ("jackd", argv.data());
        // execvp returns only when it fails, so 127 becomes the child's outcome.
        return 127;
    }

    // SetUp launches this child mode by passing its name "jackd" to testchild::Process.
    const testchild::Mode jackdMode ("jackd", &runJackd);

    // Looks for an executable file named tool in each directory of PATH; an unset PATH counts as
    // empty and gives false.
    bool isOnPath (const std::string& tool)
    {
        const char* path = std::getenv ("PATH");
        for (const auto& dir : juce::StringArray::fromTokens (path != nullptr ? path : "", ":", ""))
            if (access ((dir + "/" + tool).toRawUTF8(), X_OK) == 0)
                return true;
        return false;
    }

    // For failure messages only: {"a", "b"} becomes "a, b".
    std::string joined (const std::vector<std::string>& names)
    {
        std::string s;
        for (const auto& n : names)
            s += (s.empty() ? "" : ", ") + n;
        return s;
    }
}

class StandaloneOnJack : public testing::Test
{
protected:
    void SetUp() override
    {
        if (! isOnPath ("jackd"))
            GTEST_SKIP() << "jackd is not installed (Debian: jackd2)";

        // The process id in the name keeps two test processes that run at once on separate
        // servers.
        const auto name = "sorrelin-test-" + std::to_string (getpid());
        setenv ("JACK_DEFAULT_SERVER", name.c_str(), 1);
        server = std::make_unique<testchild::Process> ("jackd",
            std::vector<std::string> { "-n", name, "-d", "dummy", "-r", "48000", "-p", "256", "-C", "2", "-P", "2" },
            std::chrono::seconds (90));
        ASSERT_TRUE (server->started());

        // JackNoStartServer stops each attempt from starting a server itself. The loop also ends
        // when jackd has exited, so a failed start reports jackd's outcome instead of waiting out
        // the whole limit.
        ASSERT_TRUE (waitUntil ([&]
        {
            observer = jack_client_open ("observer", JackNoStartServer, nullptr);
            return observer != nullptr || ! server->isRunning();
        }, 20000)) << "no JACK server came up";
        ASSERT_NE (observer, nullptr) << "jackd: " << server->outcome();
    }

    void TearDown() override
    {
        // The holder's JACK client goes first, then the observer, and the server is stopped only
        // after both have left.
        holder.reset();
        if (observer != nullptr)
            jack_client_close (observer);
        if (server != nullptr)
            server->terminate (std::chrono::seconds (5));
        unsetenv ("JACK_DEFAULT_SERVER");
    }

    // The pattern is a regular expression on full port names. libjack returns a null-terminated
    // array, or null when nothing matches, and the array must be freed with jack_free.
    std::vector<std::string> ports (const char* pattern, unsigned long flags)
    {
        std::vector<std::string> names;
        if (const char** found = jack_get_ports (observer, pattern, JACK_DEFAULT_AUDIO_TYPE, flags))
        {
            for (auto** p = found; *p != nullptr; ++p)
                names.emplace_back (*p);
            jack_free (found);
        }
        return names;
    }

    // An unknown port name, or a port with no connections, gives an empty list.
    std::vector<std::string> connectionsOf (const std::string& port)
    {
        std::vector<std::string> names;
        if (auto* p = jack_port_by_name (observer, port.c_str()))
        {
            if (const char** found = jack_port_get_all_connections (observer, p))
            {
                for (auto** c = found; *c != nullptr; ++c)
                    names.emplace_back (*c);
                jack_free (found);
            }
        }
        return names;
    }

    // Writes the DEVICESETUP that the holder reads as its saved audio setup; for JACK it names the
    // `system` client for both directions.
    void startHolder (const juce::String& savedDeviceType)
    {
        juce::XmlElement setup ("DEVICESETUP");
        setup.setAttribute ("deviceType", savedDeviceType);
        if (savedDeviceType == "JACK")
        {
            setup.setAttribute ("audioOutputDeviceName", "system");
            setup.setAttribute ("audioInputDeviceName", "system");
        }
        settings.setValue ("audioSetup", &setup);
        holder = std::make_unique<juce::StandalonePluginHolder> (&settings, false);
    }

    juce::PropertySet settings;
    std::unique_ptr<testchild::Process> server;
    jack_client_t* observer = nullptr;
    std::unique_ptr<juce::StandalonePluginHolder> holder;
};

TEST_F (StandaloneOnJack, LeavesTheInputsForTheUserAndConnectsTheOutputs)
{
    struct Case { const char* how; bool savedOnJack; };
    const Case cases[] = { { "started on the saved JACK setup", true },
                           { "JACK chosen in the settings", false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.how);
        holder.reset();
        startHolder (c.savedOnJack ? "JACK" : "ALSA");
        // Switches the type after construction, as the settings dialog does.
        if (! c.savedOnJack)
            holder->deviceManager.setCurrentAudioDeviceType ("JACK", true);
        pumpMessagesFor (300); // the device's notices of its connections arrive on the message thread

        auto* device = holder->deviceManager.getCurrentAudioDevice();
        ASSERT_NE (device, nullptr);
        ASSERT_EQ (device->getTypeName(), "JACK");
        EXPECT_FALSE ((bool) holder->getMuteInputValue().getValue()) << "on JACK the input starts open";

        // "^Sorrelin:" matches only the holder's own client; the server's dummy driver gives it
        // two ports in each direction.
        const auto inputs = ports ("^Sorrelin:", JackPortIsInput);
        const auto outputs = ports ("^Sorrelin:", JackPortIsOutput);
        ASSERT_EQ (inputs.size(), 2u) << joined (inputs);
        ASSERT_EQ (outputs.size(), 2u) << joined (outputs);
        for (const auto& in : inputs)
            EXPECT_TRUE (connectionsOf (in).empty()) << in << " is connected to " << joined (connectionsOf (in));
        for (const auto& out : outputs)
        {
            const auto to = connectionsOf (out);
            ASSERT_EQ (to.size(), 1u) << out << ": " << joined (to);
            // rfind with position 0 returns 0 only when the name starts with "system:playback_".
            EXPECT_EQ (to[0].rfind ("system:playback_", 0), 0u) << out << ": " << to[0];
        }
        // With no input connected, no input channel is active.
        EXPECT_TRUE (device->getActiveInputChannels().isZero());

        // What the user connects reaches the plug-in.
        ASSERT_EQ (jack_connect (observer, "system:capture_1", inputs[0].c_str()), 0);
        // Connecting capture_1 to the first input should turn on input channel 0.
        EXPECT_TRUE (pumpMessagesUntil ([&] { return device->getActiveInputChannels()[0]; }, 5000));
        EXPECT_FALSE ((bool) holder->getMuteInputValue().getValue());
    }
}
