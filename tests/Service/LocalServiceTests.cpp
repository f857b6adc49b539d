// The service inside another program, seen only through its narrow header.
#include "Orvik/WPF/HTTP.h"
#include "Support/TempDir.h"
#include "lanternfig-service/LocalService.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

using Lanternfig::Service::LocalService;
using Orvik::WPF::HTTP;

namespace {

std::string SignIn(const std::string& base, const std::string& password) {
    return HTTP::POST(base + "check.php", HTTP::FormData{{"name", "me@home.example"}, {"password", password}});
}

TEST(LocalService, ServesOnLoopbackUntilStopped) {
    TestSupport::TempDir dir;
    LocalService local(dir / "data");
    const std::string base = local.BaseAddress();
    ASSERT_EQ(base.rfind("http://127.0.0.1:", 0), 0u) << base;
    ASSERT_TRUE(base.ends_with("/")) << base;
    EXPECT_GT(std::stoi(base.substr(17)), 0) << base;

    // Local mode: the first sign-in with an address makes the account, kept in the data folder.
    EXPECT_EQ(SignIn(base, "mine"), "OK");
    EXPECT_EQ(SignIn(base, "other"), "WRONG");
    EXPECT_TRUE(std::filesystem::exists(dir / "data" / "accounts.sqlite"));

    local.Stop();
    EXPECT_EQ(local.BaseAddress(), base);
    EXPECT_THROW(SignIn(base, "mine"), Orvik::WPF::HTTPConnectionError);
    local.Stop(); // a second stop, and the destructor after it, do nothing
}

TEST(LocalService, TwoServicesGetTheirOwnPorts) {
    TestSupport::TempDir dir;
    LocalService first(dir / "first");
    LocalService second(dir / "second");
    EXPECT_NE(first.BaseAddress(), second.BaseAddress());
    EXPECT_EQ(SignIn(first.BaseAddress(), "one"), "OK");
    EXPECT_EQ(SignIn(second.BaseAddress(), "two"), "OK");
    EXPECT_EQ(SignIn(first.BaseAddress(), "two"), "WRONG");
}

} // namespace
