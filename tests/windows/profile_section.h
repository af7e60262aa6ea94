// Keeps the operator's "Dorvane" settings in WIN.INI out of the tests' way: the keys are taken
// away for the test and put back as they were afterwards.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

class SavedProfileSection {
 public:
  SavedProfileSection() {
    for (Key& key : keys_) {
      char value[1024] = {};
      GetProfileStringA(kSection, key.name, kMissing, value, sizeof value);
      if (std::string(value) != kMissing) key.saved = value;
      WriteProfileStringA(kSection, key.name, nullptr);
    }
  }
  ~SavedProfileSection() {
    for (const Key& key : keys_) {
      WriteProfileStringA(kSection, key.name, key.saved ? key.saved->c_str() : nullptr);
    }
  }
  SavedProfileSection(const SavedProfileSection&) = delete;
  SavedProfileSection& operator=(const SavedProfileSection&) = delete;

  // The stored value, or nothing when the key is missing.
  static std::optional<std::string> Value(const char* name) {
    char value[1024] = {};
    GetProfileStringA(kSection, name, kMissing, value, sizeof value);
    if (std::string(value) == kMissing) return std::nullopt;
    return std::string(value);
  }

 private:
  static constexpr const char* kSection = "Dorvane";
  static constexpr const char* kMissing = "<missing>";
  struct Key {
    const char* name;
    std::optional<std::string> saved;
  };
  Key keys_[3] = {{"VendorID", {}}, {"ProductID", {}}, {"FileName", {}}};
};
