// The store in one PostgreSQL database shared by the stations of a line.
#pragma once

#include <memory>
#include <string>

#include "station/connection_string.h"
#include "store/store.h"

namespace station {

// The schema this program writes; a database of a later version is refused.
inline constexpr int POSTGRES_SCHEMA_VERSION = 3;

// `text` with every form of the connection string's password in it masked.
std::string WithoutPassword(const std::string& text, const std::string& connection);

// Connects with `connection` as given (libpq reads PG* variables and the password file itself)
// and creates or upgrades the schema when `create`. `server` names the server without its
// password, also when the connection fails; nothing, with `error` set (password masked), when
// the database cannot be used. ReadOnly (never with `create`): the session's transactions are
// read-only, so a role granted SELECT alone can use it, and an older schema is refused.
std::unique_ptr<Store> OpenPostgresStore(const std::string& connection, bool create,
                                         std::string& server, std::string& error,
                                         StoreAccess access = StoreAccess::ReadWrite);

}  // namespace station
