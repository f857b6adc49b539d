/*
 * Checks that each setting is stored under its fixed key, that UpdateIfChanged writes and returns
 * true just when the new value differs from the current one, and that the password ends up in the
 * secure store instead of the preferences. The fixture puts two in-memory stores behind the static
 * Platform::Services before a test and removes them afterwards. The tests call the static
 * functions and then read those stores directly. Within a test the calls build on each other,
 * since each one is compared with what the earlier ones stored.
 */
#include "Lanternfig/Consts/PlayerPrefConsts.h"

#include "Lanternfig/Models/Layout.h"
#include "Platform/MemoryPreferenceStore.h"
#include "Platform/MemorySecureStore.h"
#include "Platform/Services.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace {

using Lanternfig::Consts::PlayerPrefConsts;

class PlayerPrefConstsTests : public ::testing::Test {
protected:
    // Must run before any UpdateIfChanged call, because the function is static and is handed no
    // store.
    void SetUp() override {
        Platform::Services::SetPreferences(prefs);
        Platform::Services::SetSecureStore(secrets);
    }
    // The services outlive the fixture, so stores left in place would carry over into later tests
    // of the same process.
    void TearDown() override {
        Platform::Services::SetPreferences(nullptr);
        Platform::Services::SetSecureStore(nullptr);
    }
    // GoogleTest builds a new fixture for each test, so both stores start empty.
    std::shared_ptr<Platform::MemoryPreferenceStore> prefs = std::make_shared<Platform::MemoryPreferenceStore>();
    std::shared_ptr<Platform::MemorySecureStore> secrets = std::make_shared<Platform::MemorySecureStore>();
};

// The keys are what users' stored settings are found by: they never change, and no two settings
// share one.
TEST_F(PlayerPrefConstsTests, KeysAreTheStoredOnesAndDistinct) {
    // The right-hand side is spelled out by hand, so a changed constant fails here instead of
    // changing the expectation along with it.
    const std::pair<const char*, const char*> keys[] = {
        {PlayerPrefConsts::layoutName, "layout"},
        {PlayerPrefConsts::inputDeviceName, "mic"},
        {PlayerPrefConsts::measurementDelayName, "s001"},
        {PlayerPrefConsts::genericEQMaxBoostName, "s002"},
        {PlayerPrefConsts::genericEQMaxCutName, "s003"},
        {PlayerPrefConsts::genericEQGainRoundingName, "s004"},
        {PlayerPrefConsts::genericEQNumBandsName, "s005"},
        {PlayerPrefConsts::genericEQMaxQName, "s006"},
        {PlayerPrefConsts::exportUncalName, "s007"},
        {PlayerPrefConsts::exportCalName, "s008"},
        {PlayerPrefConsts::upfiringChannelsName, "s009"},
        {PlayerPrefConsts::rememberLogin, "s010"},
        {PlayerPrefConsts::username, "s011"},
        {PlayerPrefConsts::password, "s012"},
        {PlayerPrefConsts::filteringMode, "s013"},
        {Lanternfig::Models::Layout::playerPref, "custom"},
        {Lanternfig::Models::Layout::massivelyMultichannel, "128ch"},
    };
    std::set<std::string> distinct;
    for (const auto& [constant, stored] : keys) {
        EXPECT_STREQ(constant, stored);
        distinct.insert(constant);
    }
    // Two settings sharing a key would collapse into one set entry and leave fewer than the 17
    // listed.
    EXPECT_EQ(distinct.size(), std::size(keys));
}

TEST_F(PlayerPrefConstsTests, UnchangedValuesAreNotStored) {
    EXPECT_FALSE(PlayerPrefConsts::UpdateIfChanged(PlayerPrefConsts::rememberLogin, 1, PlayerPrefConsts::rememberLoginDefault));
    EXPECT_FALSE(PlayerPrefConsts::UpdateIfChanged(PlayerPrefConsts::genericEQMaxQName, 20.0f,
                                                   PlayerPrefConsts::genericEQMaxQDefault));
    EXPECT_FALSE(PlayerPrefConsts::UpdateIfChanged(PlayerPrefConsts::username, "", PlayerPrefConsts::usernameDefault));
    // HasKey tells an absent key from one stored with its default value, which a read with a
    // fallback could not.
    EXPECT_FALSE(prefs->HasKey("s010"));
    EXPECT_FALSE(prefs->HasKey("s006"));
    EXPECT_FALSE(prefs->HasKey("s011"));
}

TEST_F(PlayerPrefConstsTests, ChangedValuesAreStoredAndReported) {
    EXPECT_TRUE(PlayerPrefConsts::UpdateIfChanged("s010", 0, 1));
    // The fallback of 1 differs from the expected 0, so this passes only if 0 was really stored.
    EXPECT_EQ(prefs->GetInt("s010", 1), 0);
    EXPECT_FALSE(PlayerPrefConsts::UpdateIfChanged("s010", 0, 1));
    // Back to the default is a change too: the stored value is what counts.
    EXPECT_TRUE(PlayerPrefConsts::UpdateIfChanged("s010", 1, 1));
    EXPECT_EQ(prefs->GetInt("s010", 0), 1);

    EXPECT_TRUE(PlayerPrefConsts::UpdateIfChanged("s002", 3.5f, 2.0f));
    EXPECT_EQ(prefs->GetFloat("s002"), 3.5f);
    EXPECT_FALSE(PlayerPrefConsts::UpdateIfChanged("s002", 3.5f, 2.0f));
    // The neighbouring float already counts as a change: the comparison is exact, without a
    // tolerance.
    EXPECT_TRUE(PlayerPrefConsts::UpdateIfChanged("s002", std::nextafter(3.5f, 4.0f), 2.0f));

    EXPECT_TRUE(PlayerPrefConsts::UpdateIfChanged("s011", "user@example.com", ""));
    EXPECT_EQ(prefs->GetString("s011"), "user@example.com");
    EXPECT_FALSE(PlayerPrefConsts::UpdateIfChanged("s011", std::string("user@example.com"), ""));
    // The caller flushes; the store is never saved behind its back.
    EXPECT_EQ(prefs->SaveCount(), 0);
}

TEST_F(PlayerPrefConstsTests, ThePasswordGoesToTheSecureStoreOnly) {
    EXPECT_FALSE(PlayerPrefConsts::UpdateIfChanged(PlayerPrefConsts::password, "", PlayerPrefConsts::passwordDefault));
    EXPECT_TRUE(PlayerPrefConsts::UpdateIfChanged(PlayerPrefConsts::password, "hunter2", ""));
    EXPECT_EQ(secrets->Read("s012"), "hunter2");
    EXPECT_FALSE(prefs->HasKey("s012"));
    // The preferences hold no such key, so the current password can only have been found in the
    // secure store.
    EXPECT_FALSE(PlayerPrefConsts::UpdateIfChanged(PlayerPrefConsts::password, "hunter2", ""));
    // Forgetting the password clears the entry.
    EXPECT_TRUE(PlayerPrefConsts::UpdateIfChanged(PlayerPrefConsts::password, "", ""));
    // The entry is gone, not kept as an empty string.
    EXPECT_EQ(secrets->Read("s012"), std::nullopt);
    EXPECT_FALSE(prefs->HasKey("s012"));
}

} // namespace
