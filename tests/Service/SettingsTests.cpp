/*
 * Checks how settings are read and validated, how client versions are parsed and compared, and
 * what the administration commands do, all without starting a service. Settings pass through
 * ApplyFlags, which hands back the words that are not flags, and then through Finish, which fills
 * in what was left open; a bad value or combination ends in SettingsError. The administration
 * tests call RunAdmin in this process. Their commands share nothing but the SQLite file in the
 * fixture's temporary folder, so each one sees the effect of the ones before it only through that
 * file.
 */
#include "lanternfig-service/Admin.h"
#include "lanternfig-service/SqliteAccountStore.h"
#include "lanternfig-service/ClientVersion.h"
#include "lanternfig-service/ServiceSettings.h"

#include "ServiceFixture.h"
#include "Support/TempDir.h"
#include "Vorlen/Utilities/Files.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using namespace Lanternfig::Service;

TEST(ServiceSettingsTest, ConfigFileThenFlagsThatWin) {
    TestSupport::TempDir dir;
    // The double space in the sendmail line is deliberate: the value has to split into two
    // arguments with no empty one between them.
    Vorlen::Utilities::Files::WriteAllText(dir / "service.conf",
                                           "# comment\n"
                                           "listen_address = 0.0.0.0\n"
                                           "port = 9443\n"
                                           "tls_certificate = /etc/lanternfig/cert.pem\n"
                                           "tls_key = /etc/lanternfig/key.pem\n"
                                           "data_directory = " + dir.path().string() + "\n"
                                           "computations_per_12_hours = 40\n"
                                           "sendmail = /usr/sbin/sendmail  -i\n"
                                           "minimum_client_version = 1.2\n");
    ServiceSettings settings;
    // Both spellings of a flag are used, "--port=9444" and a name followed by its value. The file
    // says 9443 and the flag 9444, so the result shows which one wins. The command and its
    // argument come back in their order.
    std::vector<std::string> rest =
        settings.ApplyFlags({"--config", (dir / "service.conf").string(), "--port=9444", "--ban-after-rate-violations", "3",
                             "add-user", "x@example.com"});
    EXPECT_EQ(rest, (std::vector<std::string>{"add-user", "x@example.com"}));
    settings.Finish();
    EXPECT_EQ(settings.listenAddress, "0.0.0.0");
    EXPECT_EQ(settings.port, 9444);
    EXPECT_EQ(settings.computationsPer12Hours, 40);
    EXPECT_EQ(settings.banAfterRateViolations, 3);
    EXPECT_EQ(settings.sendmail, (std::vector<std::string>{"/usr/sbin/sendmail", "-i"}));
    EXPECT_EQ(settings.minimumClientVersion, "1.2");
    // Neither path is in the file or the flags; Finish derives both from the data folder.
    EXPECT_EQ(settings.database, dir / "accounts.sqlite");
    EXPECT_EQ(settings.outbox, dir / "outbox");
    EXPECT_TRUE(settings.UsesTls());
}

TEST(ServiceSettingsTest, UnsafeOrBrokenCombinationsAreRefused) {
    // The data folder is set in advance so that its absence cannot be the reason for a refusal.
    // ApplyFlags and Finish are both inside, since either may be the one to throw.
    auto attempt = [](const std::vector<std::string>& flags) {
        ServiceSettings settings;
        settings.dataDirectory = "/tmp/unused";
        settings.ApplyFlags(flags);
        settings.Finish();
    };
    // The third entry has complete TLS settings, which are accepted off loopback further down, so
    // --local alone causes its refusal. Port 70000 is above 65535, and 4 KiB is below the 8 KiB
    // that libsodium needs. The line break in the sender address would otherwise start a header of
    // its own.
    const std::vector<std::vector<std::string>> refused = {
        {"--listen-address", "0.0.0.0"},                                       // plain HTTP off loopback
        {"--listen-address", "192.168.1.5", "--local"},                        // local mode off loopback
        {"--listen-address", "0.0.0.0", "--tls-certificate", "c", "--tls-key", "k", "--local"},
        {"--tls-certificate", "c"},                                            // key missing
        {"--path-prefix", "api/"},
        {"--path-prefix", "/a b/"},
        {"--port", "70000"},
        {"--threads", "0"},
        {"--argon2-memory-kib", "4"},
        {"--minimum-client-version", "one"},
        {"--mail-from", "a\nBcc: b"},
        {"--no-such-setting", "1"},
        {"--port"},
    };
    for (const auto& flags : refused) {
        // The last entry has only one word, so the second is printed only when there is one.
        EXPECT_THROW(attempt(flags), SettingsError) << flags[0] << " " << (flags.size() > 1 ? flags[1] : "");
    }
    // The accepted cases show that the rules are not too strict: the IPv6 loopback address counts
    // as loopback, and a certificate with its key allows a public address.
    EXPECT_NO_THROW(attempt({"--listen-address", "::1", "--local"}));
    EXPECT_NO_THROW(attempt({"--listen-address", "0.0.0.0", "--tls-certificate", "c", "--tls-key", "k"}));
    ServiceSettings noData;
    EXPECT_THROW(noData.Finish(), SettingsError);
}

TEST(ServiceSettingsTest, ConnectionThrottleAndDatabaseSettings) {
    ServiceSettings settings;
    // The proxy list mixes a comma with a space and a plain space, and both separate entries. Zero
    // is accepted for connections per peer, unlike for the settings in the loop below.
    settings.ApplyFlags({"--request-deadline-seconds", "7", "--max-connections", "64", "--max-connections-per-peer", "0",
                         "--keep-alive-requests", "20", "--trusted-proxies", "127.0.0.1, ::1 10.0.0.2",
                         "--signin-failures-per-account", "5", "--signin-failures-per-peer=50", "--signin-window-seconds", "60",
                         "--database", "postgresql://svc@127.0.0.1:5432/accounts", "--data-directory", "/tmp/unused"});
    settings.Finish();
    EXPECT_EQ(settings.requestDeadlineSeconds, 7);
    EXPECT_EQ(settings.maxConnections, 64);
    EXPECT_EQ(settings.maxConnectionsPerPeer, 0);
    EXPECT_EQ(settings.keepAliveRequests, 20);
    EXPECT_EQ(settings.trustedProxies, (std::vector<std::string>{"127.0.0.1", "::1", "10.0.0.2"}));
    EXPECT_EQ(settings.signInFailuresPerAccount, 5);
    EXPECT_EQ(settings.signInFailuresPerPeer, 50);
    EXPECT_EQ(settings.signInWindowSeconds, 60);
    // An explicit database is kept as given; Finish derives a path only when none was set.
    EXPECT_EQ(settings.database.string(), "postgresql://svc@127.0.0.1:5432/accounts");
    EXPECT_TRUE(IsPostgresDatabase(settings.database.string()));
    EXPECT_FALSE(IsPostgresDatabase("sqlite:/var/lib/x.sqlite"));
    // The scheme counts only at the very start of the text, so a file path that contains it stays
    // a file path.
    EXPECT_FALSE(IsPostgresDatabase("/var/lib/postgresql://x"));
    for (const char* key : {"request_deadline_seconds", "max_connections", "keep_alive_requests", "signin_failures_per_account",
                            "signin_window_seconds"}) {
        // Set takes the names with underscores, as the configuration file writes them, while flags
        // use dashes.
        EXPECT_THROW(settings.Set(key, "0"), SettingsError) << key;
    }
}

TEST(ClientVersionTest, ReadsAndComparesVersions) {
    auto v = [](const char* text) { return *ClientVersion::Parse(text); };
    // Parts are compared as numbers: 9 is less than 10, although "0.9" sorts after "0.10" as text.
    // Missing parts count as zero, which makes 1.2 equal to 1.2.0.
    EXPECT_LT(v("0.9"), v("0.10"));
    EXPECT_LT(v("1.2.3"), v("1.3"));
    EXPECT_EQ(v("1.2"), v("1.2.0"));
    EXPECT_GT(v("2"), v("1.99.99"));
    for (const char* bad : {"", "1.", ".1", "1..2", "1.a", "-1", "1 2", "1234567890"}) {
        EXPECT_FALSE(ClientVersion::Parse(bad)) << bad;
    }
    EXPECT_EQ(*ClientVersion::FromUserAgent("Lanternfig/0.1.0"), v("0.1"));
    EXPECT_EQ(*ClientVersion::FromUserAgent("Lanternfig/3.4 (Linux)"), v("3.4"));
    EXPECT_FALSE(ClientVersion::FromUserAgent("curl/7.88.1"));
    // The product name must open the header; a later mention does not count.
    EXPECT_FALSE(ClientVersion::FromUserAgent("Mozilla/5.0 Lanternfig/9.0"));
}

class AdminTest : public ::testing::Test {
protected:
    int Run(const std::vector<std::string>& arguments, std::optional<std::string> password = std::nullopt) {
        // Clearing both streams means that a test reads only the output of its latest command.
        // With no password given, the reader returns nothing, as if none had been entered.
        out.str("");
        err.str("");
        PasswordReader reader = [password](const std::string&) { return password; };
        return RunAdmin(arguments, ServiceTests::CheapSettings(dir.path()), reader, out, err);
    }
    TestSupport::TempDir dir;
    std::ostringstream out;
    std::ostringstream err;
};

TEST_F(AdminTest, AddBanUnbanListRemove) {
    // The quote and the dashes would break a statement that had the name pasted into its text, so
    // the name must be passed as plain data.
    ASSERT_EQ(Run({"add-user", "admin'--@example.com"}, "s3cret"), 0) << err.str();
    EXPECT_EQ(Run({"add-user", "admin'--@example.com"}, "other"), 1);
    EXPECT_EQ(Run({"add-user", "nopass@example.com"}, std::nullopt), 1);
    // Tabs and line breaks are refused in names; they would garble the list, which puts a tab
    // between name and state.
    EXPECT_EQ(Run({"add-user", "bad\tname\n@example.com"}, "pw"), 1);

    ASSERT_EQ(Run({"ban", "admin'--@example.com"}), 0);
    ASSERT_EQ(Run({"list-users"}), 0);
    EXPECT_NE(out.str().find("admin'--@example.com\tbanned"), std::string::npos) << out.str();
    // The add without a password failed and must not have left a half-made account behind.
    EXPECT_EQ(out.str().find("nopass"), std::string::npos);
    ASSERT_EQ(Run({"unban", "admin'--@example.com"}), 0);
    ASSERT_EQ(Run({"list-users"}), 0);
    EXPECT_NE(out.str().find("admin'--@example.com\tactive"), std::string::npos) << out.str();

    {
        // The store is opened directly to see what is really saved, and its scope closes it before
        // the next command runs.
        SqliteAccountStore store(dir / "accounts.sqlite");
        auto account = store.Find("admin'--@example.com");
        ASSERT_TRUE(account);
        EXPECT_EQ(account->passwordHash.rfind("$argon2id$", 0), 0u);
    }
    EXPECT_EQ(Run({"remove-user", "admin'--@example.com"}), 0);
    // Exit code 1 means that the command was understood but could not be done, here because the
    // user is already gone. Code 2, below, stands for a wrong number of arguments.
    EXPECT_EQ(Run({"remove-user", "admin'--@example.com"}), 1);
    EXPECT_EQ(Run({"ban", "nobody@example.com"}), 1);
    EXPECT_EQ(Run({"add-user"}), 2);
    EXPECT_EQ(Run({"list-users", "extra"}), 2);
}

} // namespace
