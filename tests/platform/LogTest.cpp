#include "platform/Log.h"
#include "tests/support/CapturedStream.h"
#include "tests/support/MessagePump.h"

#include <gtest/gtest.h>
#include <atomic>
#include <cstdio>
#include <thread>

TEST (Log, LinesGoToStandardErrorNeverToStandardOutput)
{
    // A host may carry data on its standard output (a plug-in scanner's answer, an audio pipe).
    CapturedStream out (STDOUT_FILENO, stdout), err (STDERR_FILENO, stderr);

    sorrelin::log::out ("line through out");
    sorrelin::log::notice ("line through notice");
    sorrelin::log::system (sorrelin::log::Priority::notice, "line through system only");
    sorrelin::log::fromAudioThread (sorrelin::log::Priority::notice, true, "line from the audio thread %d", 7);
    sorrelin::log::drain();

    EXPECT_EQ (out.text(), "");

    const auto errors = err.text();
    for (const char* line : { "line through out", "line through notice", "line from the audio thread 7" })
        EXPECT_NE (errors.find (line), std::string::npos) << line;

    EXPECT_EQ (errors.find ("line through system only"), std::string::npos);
}

TEST (Log, TheDrainBacksOffWhileIdleAndPicksUpALineFromAnotherThreadWithinASecond)
{
    std::atomic<bool> seen { false };
    sorrelin::log::setObserverForTests ([&] (sorrelin::log::Priority, const juce::String& line)
    {
        if (line.contains ("line after a quiet while"))
            seen = true;
    });

    {
        const sorrelin::log::DrainHolder holder;
        sorrelin::log::drain();
        pumpMessagesFor (2000); // 100, 200, 400, 800 ms and then a second between looks
        EXPECT_EQ (sorrelin::log::drainIntervalForTests(), 1000);

        std::thread audio ([] { sorrelin::log::fromAudioThread (sorrelin::log::Priority::notice, false,
                                                                "line after a quiet while"); });
        audio.join();

        // The drain looks once a second now, so its next look takes the line; the bound only guards a hang.
        EXPECT_TRUE (pumpMessagesUntil ([&] { return seen.load(); }));
        pumpMessagesFor (10);
        EXPECT_EQ (sorrelin::log::drainIntervalForTests(), 100) << "lines came: look again soon";
    }

    sorrelin::log::setObserverForTests (nullptr);
}
