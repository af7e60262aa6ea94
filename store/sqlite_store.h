// The store in one SQLite file per station: several dorvane-cli processes of a station may use
// it at once.
#pragma once

#include <memory>
#include <string>

#include "store/store.h"

namespace station {

// The schema this program writes; a file of a later version is refused.
inline constexpr int SQLITE_SCHEMA_VERSION = 3;

// Opens the store at `path`, creating the file (readable by its user only) when `create` and it
// is missing, and upgrading an older schema. Nothing, with `error` set, when it cannot be used;
// a file of a newer schema is then left untouched. ReadOnly (never with `create`): the file is
// only read, and one of an older schema, or without the tables yet, is refused.
std::unique_ptr<Store> OpenSqliteStore(const std::string& path, bool create, std::string& error,
                                       StoreAccess access = StoreAccess::ReadWrite);

}  // namespace station
