/*
 * Checks MidiDeviceWatcher over a fake MIDI system. A poll returns true, and runs the callback
 * once, only when a source identifier appears that the previous poll did not see. Removals,
 * renames and sources without an identifier do not count. A started watcher polls from the message
 * thread until stop.
 */
#include "platform/MidiDeviceWatcher.h"
#include "tests/platform/FakeMidiBackend.h"
#include "tests/platform/MidiTestSupport.h"

#include <gtest/gtest.h>

using sorrelin::MidiDeviceWatcher;
using sorrelin::test::FakeMidiBackend;
using sorrelin::test::FakeMidiSystem;

TEST (MidiDeviceWatcher, OnlyANewIdentifierCounts)
{
    auto system = std::make_shared<FakeMidiSystem>();
    system->addSource ("Keyboard", "20-0");
    FakeMidiBackend backend (system);
    int added = 0;
    MidiDeviceWatcher watcher (backend, [&] { ++added; });
    // The baseline marks the Keyboard already present as seen, so the first poll reports nothing.
    watcher.setBaseline (backend.sources());

    struct Step
    {
        const char* name;
        std::function<void()> change;
        bool expectAdded;
    };

    // "same device back" counts again because the removal dropped 24-0 from the known set;
    // "renamed" keeps identifier 20-0, so it adds nothing new.
    const Step steps[] = {
        { "nothing changed", [] {}, false },
        { "device plugged in", [&] { system->addSource ("Pads", "24-0"); }, true },
        { "seen already", [] {}, false },
        { "device unplugged", [&] { system->removeSource ("24-0"); }, false },
        { "same device back", [&] { system->addSource ("Pads", "24-0"); }, true },
        { "renamed, same identifier", [&] { system->removeSource ("20-0"); system->addSource ("Keys", "20-0"); }, false },
        { "source without identifier", [&] { system->addSource ("Ghost", {}); }, false },
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.name);
        const int before = added;
        step.change();
        EXPECT_EQ (watcher.poll(), step.expectAdded);
        EXPECT_EQ (added - before, step.expectAdded ? 1 : 0);
    }
}

TEST (MidiDeviceWatcher, TimerPollsOnTheMessageThreadUntilStopped)
{
    auto system = std::make_shared<FakeMidiSystem>();
    FakeMidiBackend backend (system);
    bool onMessageThread = false;
    int added = 0;
    MidiDeviceWatcher watcher (backend, [&]
    {
        onMessageThread = juce::MessageManager::existsAndIsCurrentThread();
        ++added;
    });

    watcher.start (10);
    system->addSource ("Pads", "24-0");
    EXPECT_TRUE (sorrelin::test::pumpMessagesUntil ([&] { return added == 1; }));
    EXPECT_TRUE (onMessageThread);

    watcher.stop();
    system->addSource ("Drums", "32-0");
    // 50 ms is five poll intervals; none may report Drums once stopped.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (added, 1);
}
