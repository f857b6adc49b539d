/*
 * Picks the storage backend from the form of the database string, and supplies the lower-case key
 * by which account names are compared.
 */
#include "lanternfig-service/AccountStore.h"

#include "lanternfig-service/PostgresAccountStore.h"
#include "lanternfig-service/SqliteAccountStore.h"

namespace Lanternfig::Service {

bool IsPostgresDatabase(std::string_view database) {
    return database.rfind("postgresql://", 0) == 0 || database.rfind("postgres://", 0) == 0;
}

std::unique_ptr<AccountStore> OpenAccountStore(const std::string& database) {
    if (IsPostgresDatabase(database)) {
        return std::make_unique<PostgresAccountStore>(database);
    }
    std::string_view path = database;
    // The prefix is seven characters long, so "sqlite:a.db" opens a.db, and a plain "a.db" passes
    // through unchanged.
    if (path.rfind("sqlite:", 0) == 0) {
        path.remove_prefix(7);
    }
    return std::make_unique<SqliteAccountStore>(std::filesystem::path(std::string(path)));
}

std::string NameKey(std::string_view name) {
    std::string key(name);
    for (char& c : key) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return key;
}

} // namespace Lanternfig::Service
