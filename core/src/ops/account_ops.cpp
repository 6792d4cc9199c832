// The account and the profile: "account.login", "account.register", "account.logout", "account.status", "account.verify", "account.config", "account.orders", "account.billing", "account.backups", "account.backup", "account.backup.delete", "account.backup.download", "profile.get", "profile.save".
// Lines with a null handler answer "Operación no permitida" until their subsystem is wired.
#include "ops/op_table.hpp"

namespace vornalith {

std::span<const OpEntry> account_operations() {
    static constexpr OpEntry entries[] = {
        {"account.login", nullptr},
        {"account.register", nullptr},
        {"account.logout", nullptr},
        {"account.status", nullptr},
        {"account.verify", nullptr},
        {"account.config", nullptr},
        {"account.orders", nullptr},
        {"account.billing", nullptr},
        {"account.backups", nullptr},
        {"account.backup", nullptr},
        {"account.backup.delete", nullptr},
        {"account.backup.download", nullptr},
        {"profile.get", nullptr},
        {"profile.save", nullptr},
    };
    return entries;
}

}  // namespace vornalith
