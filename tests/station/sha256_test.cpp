// SHA-256 against the standard's test vectors, whole and fed in pieces that cross its blocks.
#include "base/sha256.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>

namespace {

// One known answer: a name for the failure trace, the message, and its digest as 64 lowercase hex
// digits.
struct Vector {
  const char* name;
  std::string message;
  const char* digest;
};

const Vector kVectors[] = {
    {"abc", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    {"empty", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {"448 bits", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
     "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    {"a million a", std::string(1000000, 'a'),
     "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
};

// Writes the 32-byte digest as 64 lowercase hex digits so it compares directly with the vectors'
// text.
std::string Hex(const std::array<std::uint8_t, 32>& digest) {
  std::string text;
  char pair[3];
  for (const std::uint8_t byte : digest) {
    std::snprintf(pair, sizeof pair, "%02x", byte);
    text += pair;
  }
  return text;
}

TEST(Sha256, GivesTheStandardsDigests) {
  for (const Vector& v : kVectors) {
    SCOPED_TRACE(v.name);
    EXPECT_EQ(base::Sha256Hex(v.message), v.digest);
    // The same bytes in uneven pieces: the blocks are filled across calls.
    for (const std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{63},
                                    std::size_t{65}}) {
      // A fresh hasher for each piece size. Sizes 1, 7, 63 and 65 make Add calls straddle the
      // 64-byte blocks.
      base::Sha256 sha;
      for (std::size_t at = 0; at < v.message.size(); at += piece) {
        // The last piece is cut to what remains: "abc" in pieces of 7 is one Add of 3 bytes. The
        // empty message makes no Add at all, so Finish alone must give its digest.
        const std::size_t size = std::min(piece, v.message.size() - at);
        sha.Add(v.message.data() + at, size);
      }
      EXPECT_EQ(Hex(sha.Finish()), v.digest) << "in pieces of " << piece;
    }
  }
}

}  // namespace
