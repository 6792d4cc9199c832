// Development settings: read from the environment only in a build without VORNALITH_RELEASE.
#include <gtest/gtest.h>

#include <cstdlib>

#include "net/net_config.hpp"

namespace vornalith {
namespace {

TEST(DevelopmentSettings, EnvironmentValuesCountOnlyOutsideReleaseBuilds) {
    ::setenv("VORNALITH_TLS_CA_FILE", "/tmp/fake-ca.pem", 1);
    ::setenv("VORNALITH_NET_TEST_EMPTY", "", 1);
    ::unsetenv("VORNALITH_NET_TEST_UNSET");
    auto config = net_config_with_development_settings();
    if (release_build()) {
        EXPECT_FALSE(development_setting("VORNALITH_TLS_CA_FILE"));
        EXPECT_FALSE(config.extra_ca_file);
    } else {
        EXPECT_EQ(development_setting("VORNALITH_TLS_CA_FILE"), "/tmp/fake-ca.pem");
        ASSERT_TRUE(config.extra_ca_file);
        EXPECT_EQ(config.extra_ca_file->string(), "/tmp/fake-ca.pem");
    }
    EXPECT_FALSE(development_setting("VORNALITH_NET_TEST_EMPTY"));
    EXPECT_FALSE(development_setting("VORNALITH_NET_TEST_UNSET"));
    ::unsetenv("VORNALITH_TLS_CA_FILE");
    EXPECT_FALSE(net_config_with_development_settings().extra_ca_file);
}

}  // namespace
}  // namespace vornalith
