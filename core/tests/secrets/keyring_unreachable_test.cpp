// The keyring store where no Secret Service answers: every operation fails with its message and
// nothing is kept anywhere else.
#include "secrets/secret_store.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace vornalith {
namespace {

TEST(KeyringWithoutService, EveryOperationFailsWithItsMessage) {
    // A session bus address that leads nowhere, and no display to autolaunch one from.
    std::string pattern = (std::filesystem::temp_directory_path() / "vornalith-no-keyring.XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const std::filesystem::path home = pattern;
    ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (home / "no-bus").string()).c_str(), 1);
    ::unsetenv("DISPLAY");
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);

    KeyringSecretStore store;
    EXPECT_EQ(store.get_secret(secret_keys::kObsPassword).error(), kSecretReadFailed);
    EXPECT_EQ(store.set_secret(secret_keys::kObsPassword, "pw").error(), kSecretWriteFailed);
    EXPECT_EQ(store.delete_secret(secret_keys::kObsPassword).error(), kSecretDeleteFailed);
    // Nothing fell back to a file.
    EXPECT_FALSE(std::filesystem::exists(home / "data"));
    std::filesystem::remove_all(home);
}

}  // namespace
}  // namespace vornalith
