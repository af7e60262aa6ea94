/*
 * Tells a PostgreSQL connection string from a SQLite path, and checks it, without libpq. A value
 * counts as a connection string when it starts with a postgres URI scheme or has a word that is a
 * libpq keyword followed by '='. ParsePairs reads KEY=VALUE text the way libpq does, to report why
 * it is malformed or to find the password keyword. URIs are never split into pairs; a password in
 * one is found from its authority and query alone.
 */
#include "station/connection_string.h"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <optional>
#include <utility>
#include <vector>

namespace station {
namespace {

// The keywords libpq documents for a connection string.
constexpr const char* kKeywords[] = {
    "host", "hostaddr", "port", "dbname", "user", "password", "passfile", "require_auth",
    "channel_binding", "connect_timeout", "client_encoding", "options", "application_name",
    "fallback_application_name", "keepalives", "keepalives_idle", "keepalives_interval",
    "keepalives_count", "tcp_user_timeout", "replication", "gssencmode", "sslmode",
    "requiressl", "sslnegotiation", "sslcompression", "sslcert", "sslkey", "sslpassword",
    "sslcertmode", "sslrootcert", "sslcrl", "sslcrldir", "sslsni", "requirepeer",
    "ssl_min_protocol_version", "ssl_max_protocol_version", "krbsrvname", "gsslib",
    "gssdelegation", "service", "target_session_attrs", "load_balance_hosts"};

bool IsKeyword(const std::string& word) {
  return std::find_if(std::begin(kKeywords), std::end(kKeywords),
                      [&](const char* keyword) { return word == keyword; }) != std::end(kKeywords);
}

bool IsSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

bool IsUri(const std::string& text) {
  // rfind from position 0 only tests the prefix.
  return text.rfind("postgresql://", 0) == 0 || text.rfind("postgres://", 0) == 0;
}

// Whether a word of the text (at its start or after a space) is a keyword followed by '='.
bool HoldsKeywordWord(const std::string& text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Only positions at the start or right after whitespace begin a word, so "myhost=x" does not
    // count as "host=".
    if (i > 0 && !IsSpace(text[i - 1])) continue;
    std::size_t end = i;
    while (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) != 0 ||
                                 text[end] == '_')) {
      ++end;
    }
    // A word holds only letters, digits and '_', so "host.x=1" stops at '.', which is not '=', and
    // is taken as a path.
    if (end == i || !IsKeyword(text.substr(i, end - i))) continue;
    while (end < text.size() && IsSpace(text[end])) ++end;
    if (end < text.size() && text[end] == '=') return true;
  }
  return false;
}

using Pairs = std::vector<std::pair<std::string, std::string>>;

// The KEY=VALUE pairs as libpq reads them (spaces around '=', values bare with backslash
// escapes or in single quotes); nothing, with `error`, for text libpq would refuse.
std::optional<Pairs> ParsePairs(const std::string& text, std::string& error) {
  Pairs pairs;
  std::size_t i = 0;
  const auto skipSpaces = [&] {
    while (i < text.size() && IsSpace(text[i])) ++i;
  };
  // Each pass reads a key, optional spaces, '=', optional spaces and a value; the loop ends when
  // trailing spaces reach the end of the text.
  for (skipSpaces(); i < text.size(); skipSpaces()) {
    const std::size_t start = i;
    while (i < text.size() && text[i] != '=' && !IsSpace(text[i])) ++i;
    std::string key = text.substr(start, i - start);
    skipSpaces();
    if (key.empty() || i >= text.size() || text[i] != '=') {
      error = "a word that is no KEY=VALUE";
      return std::nullopt;
    }
    ++i;
    skipSpaces();
    std::string value;
    if (i < text.size() && text[i] == '\'') {
      bool closed = false;
      for (++i; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
          value += text[++i];
        } else if (text[i] == '\'') {
          closed = true;
          ++i;
          break;
        } else {
          value += text[i];
        }
      }
      if (!closed) {
        error = "a quoted value of '" + key + "' without its closing quote";
        return std::nullopt;
      }
    } else {
      for (; i < text.size() && !IsSpace(text[i]); ++i) {
        // A backslash at the very end has nothing to escape and is kept as itself.
        if (text[i] == '\\' && i + 1 < text.size()) ++i;
        value += text[i];
      }
    }
    // The keyword is checked only after its value is read, so a missing closing quote is reported
    // before an unknown key. Only the first 40 characters of the key go into the message.
    if (!IsKeyword(key)) {
      error = "'" + key.substr(0, 40) + "' is none of libpq's connection keywords";
      return std::nullopt;
    }
    pairs.emplace_back(std::move(key), std::move(value));
  }
  return pairs;
}

}  // namespace

bool IsPostgresConnection(const std::string& text) {
  return IsUri(text) || HoldsKeywordWord(text);
}

std::string MalformedConnection(const std::string& text) {
  if (IsUri(text) || !HoldsKeywordWord(text)) return {};
  std::string error;
  ParsePairs(text, error);
  return error;
}

bool ConnectionHoldsPassword(const std::string& text) {
  if (IsUri(text)) {
    const std::size_t authority = text.find("://") + 3;
    const std::size_t end = text.find_first_of("/?", authority);
    const std::string host = text.substr(authority, end == std::string::npos ? end : end - authority);
    const std::size_t at = host.rfind('@');
    // Only the userinfo before the last '@' is searched for ':', so "user:secret@db" counts and
    // "user@db" does not.
    if (at != std::string::npos && host.substr(0, at).find(':') != std::string::npos) return true;
    const std::size_t query = text.find('?', authority);
    if (query == std::string::npos) return false;
    for (std::size_t start = query + 1; start <= text.size();) {
      std::size_t stop = text.find('&', start);
      if (stop == std::string::npos) stop = text.size();
      // Each '&'-separated query field is compared from its start, so a field "xpassword=" does
      // not match.
      if (text.compare(start, 9, "password=") == 0) return true;
      start = stop + 1;
    }
    return false;
  }
  if (!HoldsKeywordWord(text)) return false;
  std::string error;
  const std::optional<Pairs> pairs = ParsePairs(text, error);
  // Text that does not parse falls back to a plain search, so any mention of "password" counts.
  if (!pairs) return text.find("password") != std::string::npos;  // refused anyway
  return std::any_of(pairs->begin(), pairs->end(),
                     [](const auto& pair) { return pair.first == "password"; });
}

}  // namespace station
