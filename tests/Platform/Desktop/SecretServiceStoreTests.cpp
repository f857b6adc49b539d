#include "Platform/Desktop/SecretServiceStore.h"

#include "SessionEnvironment.h"
#include "Support/Subprocess.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Platform::Desktop::SecretServiceStore;
using DesktopTests::FilesContaining;
using DesktopTests::SessionHome;

// Made at run time (so no binary holds it) and unique enough that finding it in a file can only
// mean the secret was written there.
const std::string secret = "pw-" + std::to_string(::getpid()) + "-" +
                           std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) + "-kept-secret";

// Every folder of the test session a store could write to: HOME holds the XDG data, config and
// cache folders, XDG_RUNTIME_DIR the bus and keyring sockets.
std::vector<std::filesystem::path> SecretsWritten(const std::string& text) {
    std::vector<std::filesystem::path> found = FilesContaining(SessionHome(), text);
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR")) {
        std::vector<std::filesystem::path> more = FilesContaining(runtime, text);
        found.insert(found.end(), more.begin(), more.end());
    }
    return found;
}

// Without a working keyring the store says so at once, keeps nothing and writes nothing.
void ExpectUnavailableAndSilent(std::chrono::milliseconds limit) {
    auto start = std::chrono::steady_clock::now();
    SecretServiceStore store;
    auto took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(took, limit) << "looking for the service must not keep the application waiting";
    EXPECT_FALSE(store.Remembers());
    ASSERT_TRUE(store.Problem());
    EXPECT_FALSE(store.Problem()->empty());

    store.Store("s012", secret);
    EXPECT_EQ(store.Read("s012"), std::nullopt) << "an unavailable store keeps nothing, not even in memory";
    store.Clear("s012");
    EXPECT_FALSE(store.Remembers());
    EXPECT_TRUE(SecretsWritten(secret).empty());
}

TEST(NoSessionBusSecretStore, IsUnavailableAtOnce) {
    LANTERNFIG_REQUIRE_SESSION("no-bus");
    ExpectUnavailableAndSilent(std::chrono::seconds(1));
}

TEST(BareSessionBusSecretStore, IsUnavailableAtOnceWhenNoServiceAnswers) {
    LANTERNFIG_REQUIRE_SESSION("bare-bus");
    ExpectUnavailableAndSilent(std::chrono::seconds(1));
    SecretServiceStore store;
    EXPECT_NE(store.Problem()->find("org.freedesktop.secrets"), std::string::npos) << *store.Problem();
}

TEST(LockedKeyringSecretStore, WithoutADefaultKeyringNothingIsRemembered) {
    LANTERNFIG_REQUIRE_SESSION("keyring-locked");
    ExpectUnavailableAndSilent(std::chrono::seconds(5));
    SecretServiceStore store;
    EXPECT_NE(store.Problem()->find("default keyring"), std::string::npos) << *store.Problem();
}

TEST(LockedKeyringSecretStore, TheInMemorySessionCollectionNeedsNoUnlockedKeyring) {
    LANTERNFIG_REQUIRE_SESSION("keyring-locked");
    SecretServiceStore::Options options;
    options.sessionCollection = true;
    SecretServiceStore store(options);
    ASSERT_TRUE(store.Remembers()) << store.Problem().value_or("");
    store.Store("s012", secret);
    EXPECT_EQ(store.Read("s012"), secret);
    store.Clear("s012");
    EXPECT_EQ(store.Read("s012"), std::nullopt);
    EXPECT_TRUE(SecretsWritten(secret).empty());
}

class KeyringSecretStore : public ::testing::Test {
protected:
    void SetUp() override { LANTERNFIG_REQUIRE_SESSION("keyring"); }
};

TEST_F(KeyringSecretStore, StoresReadsReplacesAndClearsByName) {
    SecretServiceStore store;
    ASSERT_TRUE(store.Remembers()) << store.Problem().value_or("");
    EXPECT_FALSE(store.Problem());
    EXPECT_EQ(store.Read("s012"), std::nullopt);

    store.Store("s012", "first");
    store.Store("other", "kept");
    EXPECT_EQ(store.Read("s012"), "first");
    store.Store("s012", "second");
    EXPECT_EQ(store.Read("s012"), "second") << "a new value replaces the old one";

    // Every byte of a password survives: non-ASCII, spaces, quotes, a NUL.
    const std::string unusual = std::string("Pässwört \"'$ ;\t") + '\0' + "end";
    store.Store("s012", unusual);
    EXPECT_EQ(store.Read("s012"), unusual);
    store.Store("s012", "");
    EXPECT_EQ(store.Read("s012"), "");

    store.Clear("s012");
    store.Clear("never stored");
    EXPECT_EQ(store.Read("s012"), std::nullopt);
    EXPECT_EQ(store.Read("other"), "kept");
    store.Clear("other");
    EXPECT_TRUE(store.Remembers());
}

TEST_F(KeyringSecretStore, InstallationsSharingAKeyringStayApart) {
    SecretServiceStore::Options otherOptions;
    otherOptions.application = "lanternfig-test-other";
    SecretServiceStore mine;
    SecretServiceStore other(otherOptions);
    mine.Store("s012", "mine");
    other.Store("s012", "theirs");
    EXPECT_EQ(mine.Read("s012"), "mine");
    EXPECT_EQ(other.Read("s012"), "theirs");
    other.Clear("s012");
    EXPECT_EQ(mine.Read("s012"), "mine");
    mine.Clear("s012");
}

// The second half of the next test, run as a process of its own.
TEST(KeyringChild, ReadsWhatAnEarlierRunStored) {
    const char* expected = std::getenv("LANTERNFIG_KEYRING_CHILD_EXPECTS");
    if (!expected) {
        GTEST_SKIP() << "started by RemembersAcrossRunsAndKeepsTheSecretEncryptedOnDisk";
    }
    SecretServiceStore store;
    ASSERT_EQ(store.Read("s012"), std::string(expected));
    std::cout << "child read the secret\n";
}

TEST_F(KeyringSecretStore, RemembersAcrossRunsAndKeepsTheSecretEncryptedOnDisk) {
    {
        SecretServiceStore store;
        ASSERT_TRUE(store.Remembers()) << store.Problem().value_or("");
        store.Store("s012", secret);
    }
    TestSupport::ProcessResult child =
        TestSupport::RunProcess({"/proc/self/exe", "--gtest_filter=KeyringChild.ReadsWhatAnEarlierRunStored"},
                                {{"LANTERNFIG_KEYRING_CHILD_EXPECTS", secret}});
    EXPECT_EQ(child.exitCode, 0) << child.out << child.err;
    EXPECT_NE(child.out.find("child read the secret"), std::string::npos) << child.out;

    // The keyring wrote its file, and the password is not in it (nor anywhere else) in the clear.
    EXPECT_TRUE(std::filesystem::exists(SessionHome() / ".local/share/keyrings/login.keyring"));
    EXPECT_TRUE(SecretsWritten(secret).empty());
    SecretServiceStore().Clear("s012");
}

} // namespace
