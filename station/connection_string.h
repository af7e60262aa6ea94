// What --station-db's value names: a PostgreSQL connection string (a postgresql:// or
// postgres:// URI, or KEY=VALUE words of libpq's connection keywords) or a SQLite file. Read
// without libpq, so the command line can tell it on every system.
#pragma once

#include <string>

namespace station {

// A URI, or a value holding a word that starts with one of libpq's keywords and '=' ("host=",
// "port =", ...), well-formed or not; anything else ("x=y.sqlite" too) is a file's path.
bool IsPostgresConnection(const std::string& text);

// Why a connection string as above is one libpq could not read (a word that is no KEY=VALUE, an
// unknown keyword, a quote without its end); empty when it is well-formed, or no connection
// string. The value itself is never part of it: it may hold a password.
std::string MalformedConnection(const std::string& text);

// Whether the connection string gives a password: a URI's "user:password@" or "password=" in
// its query, or the keyword password.
bool ConnectionHoldsPassword(const std::string& text);

}  // namespace station
