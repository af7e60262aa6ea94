// The database tests' PostgreSQL server (tests/station/database-server, started by CTest before
// them): where it listens, and a fresh database for each case.
#pragma once

#include <libpq-fe.h>
#include <unistd.h>

#include <fstream>
#include <string>

// The socket folder of the running test server; empty when none was started.
inline std::string TestServerFolder() {
#ifdef DORVANE_TEST_DB_STATE
  std::ifstream state(DORVANE_TEST_DB_STATE);
  std::string folder;
  std::getline(state, folder);
  return folder;
#else
  return {};
#endif
}

// The superuser's connection string for `database` on the test server.
inline std::string TestConnection(const std::string& database) {
  return "host=" + TestServerFolder() + " user=dorvane dbname=" + database;
}

// Runs `sql` as the superuser; the server's message, empty on success.
inline std::string TestServerRun(const std::string& sql, const std::string& database = "postgres") {
  PGconn* db = PQconnectdb(TestConnection(database).c_str());
  std::string error;
  if (PQstatus(db) != CONNECTION_OK) {
    error = PQerrorMessage(db);
  } else {
    PGresult* result = PQexec(db, sql.c_str());
    if (PQresultStatus(result) != PGRES_COMMAND_OK && PQresultStatus(result) != PGRES_TUPLES_OK) {
      error = PQresultErrorMessage(result);
    }
    PQclear(result);
  }
  PQfinish(db);
  return error;
}

// A new, empty database of its own name; empty, with `error` set, when it cannot be made.
inline std::string FreshTestDatabase(std::string& error) {
  if (TestServerFolder().empty()) {
    error = "no test server (run the tests through ctest, which starts it)";
    return {};
  }
  static int count = 0;
  const std::string name = "case_" + std::to_string(getpid()) + "_" + std::to_string(++count);
  error = TestServerRun("CREATE DATABASE " + name);
  return error.empty() ? name : std::string();
}
