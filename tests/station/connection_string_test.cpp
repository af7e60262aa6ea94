// What --station-db names: a connection string by libpq's URI or keywords, else a SQLite file.
#include <libpq-fe.h>

#include <gtest/gtest.h>

#include <string>

#include "station/connection_string.h"

namespace station {
namespace {

TEST(ConnectionString, IsToldFromAFilesPathByLibpqsKeywords) {
  const struct {
    const char* text;
    bool connection;
    const char* malformed;  // empty: libpq reads it, or it is a path
    bool password;
  } cases[] = {
      {"postgresql://station@db.example/line?sslmode=require", true, "", false},
      {"postgres://db.example/line", true, "", false},
      {"postgresql://station:S3cret@db.example/line", true, "", true},
      {"postgresql://db.example/line?sslmode=require&password=S3cret", true, "", true},
      {"postgresql://db.example/a:b@c", true, "", false},  // the '@' of the path is no user's
      {"host=db.example dbname=line", true, "", false},
      // No host= or dbname=: still a connection string, never a file of that name.
      {"port=55439 user=station", true, "", false},
      {"port=55439 user=station password=S3cret", true, "", true},
      {"  sslmode = require  user='my station'", true, "", false},
      {"user=station password='a \\' b'", true, "", true},
      {"port=55439 usr=station", true, "'usr' is none of libpq's connection keywords", false},
      {"port=55439 station", true, "a word that is no KEY=VALUE", false},
      {"user='station", true, "a quoted value of 'user' without its closing quote", false},
      {"station.sqlite", false, "", false},
      {"x=y.sqlite", false, "", false},
      {"/srv/line/host=3/station.sqlite", false, "", false},
      {"password.sqlite", false, "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(IsPostgresConnection(c.text), c.connection);
    EXPECT_EQ(MalformedConnection(c.text), c.malformed);
    EXPECT_EQ(ConnectionHoldsPassword(c.text), c.password);
  }
}

// Every keyword this libpq knows makes a connection string.
TEST(ConnectionString, KnowsEveryKeywordOfLibpq) {
  PQconninfoOption* options = PQconndefaults();
  ASSERT_NE(options, nullptr);
  for (const PQconninfoOption* o = options; o->keyword != nullptr; ++o) {
    const std::string word = std::string(o->keyword) + "=x";
    EXPECT_TRUE(IsPostgresConnection(word)) << word;
    EXPECT_EQ(MalformedConnection(word), "") << word;
  }
  PQconninfoFree(options);
}

}  // namespace
}  // namespace station
