/*
 * Puts an in-memory secret store through reads, writes and deletes, including refused input and
 * failures switched on by hand. A read has three outcomes, an error, a success holding nothing and
 * a success holding a value, so the tests look at the result before the optional inside it.
 * GoogleTest builds a new fixture per test, so no entry carries over from one test to the next.
 */
#include "secrets/secret_store.hpp"

#include <gtest/gtest.h>

#include <string>

namespace vornalith {
namespace {

class MemoryStore : public ::testing::Test {
protected:
    MemorySecretStore store;
};

TEST_F(MemoryStore, AbsentKeyReadsAsNothingAndWritesReplace) {
    auto none = store.get_secret(secret_keys::kTwitchTokens);
    ASSERT_TRUE(none.ok());
    EXPECT_FALSE(none->has_value());

    ASSERT_TRUE(store.set_secret(secret_keys::kTwitchTokens, "uno").ok());
    ASSERT_TRUE(store.set_secret(secret_keys::kTwitchTokens, "dos \xF0\x9F\x98\x80").ok());
    auto got = store.get_secret(secret_keys::kTwitchTokens);
    ASSERT_TRUE(got.ok());
    ASSERT_TRUE(got->has_value());
    // The first star opens the result and the second the optional, which is why both are asserted
    // beforehand.
    EXPECT_EQ(**got, "dos \xF0\x9F\x98\x80");
    EXPECT_EQ(store.size(), 1u);
}

TEST_F(MemoryStore, DeletingAnAbsentKeySucceedsAndDeletedKeysReadAsNothing) {
    EXPECT_TRUE(store.delete_secret(secret_keys::kObsPassword).ok());
    ASSERT_TRUE(store.set_secret(secret_keys::kObsPassword, "pw").ok());
    ASSERT_TRUE(store.set_secret(secret_keys::kAccountSession, "s").ok());
    EXPECT_TRUE(store.delete_secret(secret_keys::kObsPassword).ok());
    EXPECT_FALSE(store.get_secret(secret_keys::kObsPassword)->has_value());
    EXPECT_TRUE(store.get_secret(secret_keys::kAccountSession)->has_value()) << "other keys stay";
}

TEST_F(MemoryStore, RefusedValuesAndKeysLeaveNothingBehind) {
    ASSERT_TRUE(store.set_secret(secret_keys::kYouTubeTokens, "old").ok());
    // 1281 ASCII letters are one unit over the limit of 1280. The refusal must come before the old
    // value is replaced, so "old" is still read back.
    const auto refused = store.set_secret(secret_keys::kYouTubeTokens, std::string(1281, 'a'));
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), kSecretWriteFailed);
    EXPECT_EQ(**store.get_secret(secret_keys::kYouTubeTokens), "old");
    EXPECT_TRUE(store.set_secret(secret_keys::kYouTubeTokens, std::string(1280, 'a')).ok());

    // 514 is one more than the longest accepted key, and reads and deletes check the length just
    // as writes do.
    const std::string long_key(514, 'k');
    EXPECT_EQ(store.set_secret(long_key, "v").error(), "Clave del almacén seguro demasiado larga");
    EXPECT_EQ(store.get_secret(long_key).error(), "Clave del almacén seguro demasiado larga");
    EXPECT_EQ(store.delete_secret(long_key).error(), "Clave del almacén seguro demasiado larga");
}

TEST_F(MemoryStore, InjectedFailuresCarryTheKeyringMessages) {
    ASSERT_TRUE(store.set_secret(secret_keys::kObsPassword, "pw").ok());
    store.fail_reads(true);
    store.fail_writes(true);
    store.fail_deletes(true);
    EXPECT_EQ(store.get_secret(secret_keys::kObsPassword).error(), "No se puede abrir el almacén seguro del sistema");
    EXPECT_EQ(store.set_secret(secret_keys::kObsPassword, "x").error(),
              "No se pudo guardar en el almacén seguro; no se guardará en texto plano");
    EXPECT_EQ(store.delete_secret(secret_keys::kObsPassword).error(), "No se pudo eliminar la credencial del sistema");
    // Reads alone are switched back on, since a working read is needed to see that "pw" survived
    // the failed write and delete.
    store.fail_reads(false);
    EXPECT_EQ(**store.get_secret(secret_keys::kObsPassword), "pw") << "failed operations changed nothing";
}

}  // namespace
}  // namespace vornalith
