/*
 * Tests how SyncedFolder finds its root and its containers. SORRELIN_CLOUD_ROOT takes precedence
 * over the value stored under rootDefaultsKey; a relative value gives no root, and isSignedIn also
 * needs the root folder to exist. A container's folder name is the identifier with dots turned
 * into tildes, and lookupContainer answers on the message thread, which the tests drive by pumping
 * messages. TearDown clears both sources so that no test sees another's root.
 */
#include "platform/SyncedFolder.h"
#include "platform/UserDefaults.h"
#include "tests/support/MessagePump.h"

#include <gtest/gtest.h>

class SyncedFolderTest : public testing::Test
{
protected:
    // Only a path: tests create the folder when they need it.
    void SetUp() override { root = juce::File::createTempFile ("synced-root"); }

    void TearDown() override
    {
        unsetenv ("SORRELIN_CLOUD_ROOT");
        sorrelin::UserDefaults::setString (sorrelin::SyncedFolder::rootDefaultsKey, {});
        root.deleteRecursively();
    }

    juce::File root;
};

TEST_F (SyncedFolderTest, TheRootComesFromTheEnvironmentThenTheUserDefaults)
{
    // With neither source set there is no root and no documents folder.
    EXPECT_EQ (sorrelin::SyncedFolder::root(), juce::File());
    EXPECT_FALSE (sorrelin::SyncedFolder::isSignedIn());
    EXPECT_EQ (sorrelin::SyncedFolder::documentsFolder ("a.b"), juce::File());

    sorrelin::UserDefaults::setString (sorrelin::SyncedFolder::rootDefaultsKey, root.getFullPathName());
    EXPECT_EQ (sorrelin::SyncedFolder::root(), root);
    EXPECT_FALSE (sorrelin::SyncedFolder::isSignedIn()); // configured, but no folder there

    root.createDirectory();
    EXPECT_TRUE (sorrelin::SyncedFolder::isSignedIn());

    const auto other = root.getChildFile ("from-env");
    setenv ("SORRELIN_CLOUD_ROOT", other.getFullPathName().toRawUTF8(), 1);
    EXPECT_EQ (sorrelin::SyncedFolder::root(), other);
    // The value from the environment names a folder that does not exist, so the user is not signed
    // in.
    EXPECT_FALSE (sorrelin::SyncedFolder::isSignedIn());

    setenv ("SORRELIN_CLOUD_ROOT", "relative/path", 1);
    // A relative value gives no root at all, even though the defaults still hold one.
    EXPECT_EQ (sorrelin::SyncedFolder::root(), juce::File());
}

TEST_F (SyncedFolderTest, TheContainerIsNamedAfterTheIdentifierWithTildes)
{
    setenv ("SORRELIN_CLOUD_ROOT", root.getFullPathName().toRawUTF8(), 1);
    EXPECT_EQ (sorrelin::SyncedFolder::containerFolder ("iCloud.audio.maker.product.presets"),
               root.getChildFile ("iCloud~audio~maker~product~presets"));
    EXPECT_EQ (sorrelin::SyncedFolder::documentsFolder ("iCloud.x"), root.getChildFile ("iCloud~x/Documents"));
}

TEST_F (SyncedFolderTest, TheLookupCreatesDocumentsAndAnswersOnTheMessageThread)
{
    root.createDirectory();
    setenv ("SORRELIN_CLOUD_ROOT", root.getFullPathName().toRawUTF8(), 1);

    bool answered = false, onMessageThread = false;
    juce::File answer;
    sorrelin::SyncedFolder::lookupContainer ("iCloud.test", [&] (juce::File documents)
    {
        answered = true;
        onMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
        answer = documents;
    });

    // The callback only arrives while messages are pumped.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return answered; }));
    EXPECT_TRUE (onMessageThread);
    EXPECT_EQ (answer, root.getChildFile ("iCloud~test/Documents"));
    // The lookup must have created the Documents folder.
    EXPECT_TRUE (answer.isDirectory());
}

TEST_F (SyncedFolderTest, WithoutARootThereIsNoAnswer)
{
    bool answered = false;
    sorrelin::SyncedFolder::lookupContainer ("iCloud.test", [&] (juce::File) { answered = true; });
    // Messages are pumped for a while to give a callback the chance to arrive; none must.
    pumpMessagesFor (200);
    EXPECT_FALSE (answered);
}
