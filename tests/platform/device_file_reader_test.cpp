// Reads that have to wait are completed by one reader thread per handle, kept from the first
// such read until the handle closes, instead of a thread per read.
#include <gtest/gtest.h>

#include <dirent.h>

#include <set>
#include <string>
#include <thread>

#include "platform/hid/provider.h"
#include "platform/win32_api.h"
#include "sim/bus.h"
#include "sim/programmer.h"

namespace {

// The ids of the process's threads now.
std::set<std::string> Threads() {
  std::set<std::string> ids;
  if (DIR* tasks = opendir("/proc/self/task")) {
    while (const dirent* entry = readdir(tasks)) {
      if (entry->d_name[0] != '.') ids.insert(entry->d_name);
    }
    closedir(tasks);
  }
  return ids;
}

std::set<std::string> Added(const std::set<std::string>& before,
                            const std::set<std::string>& after) {
  std::set<std::string> added;
  for (const std::string& id : after) {
    if (before.count(id) == 0) added.insert(id);
  }
  return added;
}

// Starts a read that waits (the programmer never answers), cancels it and waits for its end.
DWORD CancelledRead(HANDLE file, OVERLAPPED& overlapped, BYTE* buffer) {
  overlapped = OVERLAPPED{};
  overlapped.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  DWORD count = 0;
  EXPECT_FALSE(ReadFile(file, buffer, 65, &count, &overlapped));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_PENDING));
  EXPECT_TRUE(CancelIoEx(file, &overlapped));
  DWORD transferred = 0;
  EXPECT_FALSE(GetOverlappedResult(file, &overlapped, &transferred, TRUE));
  const DWORD error = GetLastError();
  CloseHandle(overlapped.hEvent);
  return error;
}

TEST(DeviceFileReader, OneReaderThreadPerHandleEndingWithTheHandle) {
  sim::ProgrammerSettings settings;
  settings.silent = true;
  sim::Programmer programmer(settings);
  sim::SimulatedBus bus;
  const std::string path = bus.Add(programmer);
  platform::hid::ScopedProviderRegistration registration(bus);

  // A sanitizer's runtime may start a thread of its own with the first thread made; that one
  // is made here, before counting.
  std::thread([] {}).join();
  const std::set<std::string> before = Threads();
  const HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  BYTE buffer[65] = {};
  OVERLAPPED overlapped{};

  // Each cancelled read completes as before: aborted, nothing read.
  EXPECT_EQ(CancelledRead(file, overlapped, buffer), static_cast<DWORD>(ERROR_OPERATION_ABORTED));
  const std::set<std::string> reader = Added(before, Threads());
  EXPECT_EQ(reader.size(), 1u);
  for (int read = 0; read < 3; ++read) {
    EXPECT_EQ(CancelledRead(file, overlapped, buffer),
              static_cast<DWORD>(ERROR_OPERATION_ABORTED));
  }
  EXPECT_EQ(Added(before, Threads()), reader);  // the same thread served every read

  CloseHandle(file);
  EXPECT_TRUE(Added(before, Threads()).empty());
}

}  // namespace
