/*
 * Checks the in-memory store for secrets: named entries are written, read and cleared
 * independently, and a missing entry reads as nullopt. The store can also play a lasting
 * credential service, and Services hands out whichever store is installed.
 */
#include "Platform/MemorySecureStore.h"
#include "Platform/Services.h"

#include <gtest/gtest.h>

namespace {

TEST(MemorySecureStoreTests, StoreReadAndClearOneEntryByName) {
    Platform::MemorySecureStore store;
    EXPECT_EQ(store.Read("s012"), std::nullopt);
    store.Store("s012", "first secret");
    store.Store("other", "kept");
    EXPECT_EQ(store.Read("s012"), "first secret");
    // An empty secret is still an entry: it replaces the old text and reads back as "", not as
    // nullopt.
    store.Store("s012", "");
    EXPECT_EQ(store.Read("s012"), "");
    store.Store("s012", "second");
    EXPECT_EQ(store.Read("s012"), "second");
    store.Clear("s012");
    store.Clear("never stored");
    EXPECT_EQ(store.Read("s012"), std::nullopt);
    EXPECT_EQ(store.Read("other"), "kept");
}

TEST(MemorySecureStoreTests, ServicesHandOutTheInstalledStore) {
    auto mine = std::make_shared<Platform::MemorySecureStore>();
    Platform::Services::SetSecureStore(mine);
    Platform::Services::SecureStore()->Store("s012", "x");
    EXPECT_EQ(mine->Read("s012"), "x");
    // After the reset the entry written through Services is gone from view, because it lives in
    // the store that was just removed.
    Platform::Services::SetSecureStore(nullptr);
    EXPECT_EQ(Platform::Services::SecureStore()->Read("s012"), std::nullopt);
}

} // namespace

namespace {

TEST(MemorySecureStoreTests, RemembersOnlyWhenPlayingACredentialService) {
    Platform::MemorySecureStore plain;
    EXPECT_FALSE(plain.Remembers());
    // A store that does not remember also gives a problem to show; with the constructor flag set,
    // both answers turn around.
    EXPECT_TRUE(plain.Problem());
    Platform::MemorySecureStore keyring(true);
    EXPECT_TRUE(keyring.Remembers());
    EXPECT_FALSE(keyring.Problem());
    // The store in force before the application installs one remembers nothing.
    Platform::Services::SetSecureStore(nullptr);
    EXPECT_FALSE(Platform::Services::SecureStore()->Remembers());
}

} // namespace
