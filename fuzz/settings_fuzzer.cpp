// The settings file as the profile functions read it. The input is the whole file; each setting
// the dialog loads is read into buffers of several sizes. A value always fits its buffer with
// its NUL, and a smaller buffer holds the start of what a larger one holds.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <memory>
#include <string>

#include "fuzz/check.h"
#include "platform/win32/profile.h"

namespace {

std::string settingsFolder;
std::string settingsPath;

constexpr DWORD kSizes[] = {4096, 17, 5, 2, 1};  // the dialog's first
// Each exactly its size, so AddressSanitizer sees a write past one.
std::unique_ptr<char[]> buffers[std::size(kSizes)];

}  // namespace

// The profile lives in a folder of this process's own, never the user's.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // In memory where the system has a place for it: the file is rewritten for every input.
  std::string base = std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
  std::string folder = base + "/dorvane-settings-fuzz.XXXXXX";
  if (mkdtemp(folder.data()) == nullptr) std::abort();
  settingsFolder = folder;
  std::atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(settingsFolder, ignored);
  });
  setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
  std::filesystem::create_directories(folder + "/Dorvane");
  settingsPath = platform::ProfilePath();
  for (std::size_t i = 0; i < std::size(kSizes); ++i) {
    buffers[i] = std::make_unique<char[]>(kSizes[i]);
  }
  FUZZ_REQUIRE(settingsPath.rfind(folder, 0) == 0, "profile at %s", settingsPath.c_str());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FILE* file = std::fopen(settingsPath.c_str(), "wb");
  FUZZ_REQUIRE(file != nullptr, "cannot write %s", settingsPath.c_str());
  FUZZ_REQUIRE(std::fwrite(data, 1, size, file) == size, "short write");
  std::fclose(file);

  // The settings the dialog reads, one it never writes, and one of another section.
  const char* const kReads[][3] = {
      {"Dorvane", "VendorID", "1209"},
      {"Dorvane", "ProductID", "0001"},
      {"Dorvane", "FileName", "/home/operator/Eeprom_read.txt"},
      {"Dorvane", "Missing", ""},
      {"Other", "FileName", "default"},
  };
  for (const auto& read : kReads) {
    std::string whole;
    for (std::size_t i = 0; i < std::size(kSizes); ++i) {
      const DWORD bufferSize = kSizes[i];
      char* const buffer = buffers[i].get();
      std::memset(buffer, 0x5A, bufferSize);
      const DWORD copied = GetProfileStringA(read[0], read[1], read[2], buffer, bufferSize);
      FUZZ_REQUIRE(copied < bufferSize, "%s/%s: %u characters in a buffer of %u", read[0],
                   read[1], copied, bufferSize);
      FUZZ_REQUIRE(buffer[copied] == '\0', "%s/%s: no NUL after %u characters", read[0], read[1],
                   copied);
      FUZZ_REQUIRE(std::strlen(buffer) == copied, "%s/%s: NUL within the %u characters",
                   read[0], read[1], copied);
      if (i == 0) {
        whole = buffer;
      } else {
        FUZZ_REQUIRE(whole.compare(0, copied, buffer) == 0 &&
                         (copied == bufferSize - 1 || copied == whole.size()),
                     "%s/%s: %u characters are not the start of '%s'", read[0], read[1], copied,
                     whole.c_str());
      }
    }
  }
  return 0;
}
