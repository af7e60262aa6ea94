// The table's device on Windows: two message pipes, one that carries input reports to an
// overlapped read handle and one that takes output reports from a write handle. The kernel
// completes the pipe's overlapped reads asynchronously, as it does a HID device's.
#include <atomic>
#include <string>

#include "contract/test_device.h"

namespace contract {
namespace {

constexpr DWORD kPipeBuffer = 4096;

std::string UniquePipeName(const char* direction) {
  static std::atomic<unsigned> counter{0};
  return "\\\\.\\pipe\\dorvane-contract-" + std::to_string(GetCurrentProcessId()) + "-" +
         std::to_string(counter++) + "-" + direction;
}

class PipeDevice : public TestDevice {
 public:
  PipeDevice() {
    const std::string inName = UniquePipeName("in");
    const std::string outName = UniquePipeName("out");
    toHost_ = CreateNamedPipeA(inName.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_MESSAGE | PIPE_WAIT,
                               1, kPipeBuffer, kPipeBuffer, 0, nullptr);
    fromHost_ = CreateNamedPipeA(outName.c_str(), PIPE_ACCESS_INBOUND,
                                 PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT, 1,
                                 kPipeBuffer, kPipeBuffer, 0, nullptr);
    // FILE_WRITE_ATTRIBUTES only to switch the read end to whole messages.
    read = CreateFileA(inName.c_str(), GENERIC_READ | FILE_WRITE_ATTRIBUTES,
                       FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                       FILE_FLAG_OVERLAPPED, nullptr);
    DWORD mode = PIPE_READMODE_MESSAGE;
    SetNamedPipeHandleState(read, &mode, nullptr, nullptr);
    write = CreateFileA(outName.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                        nullptr, OPEN_EXISTING, 0, nullptr);
    // The clients are connected already; this only confirms it.
    ConnectNamedPipe(toHost_, nullptr);
    ConnectNamedPipe(fromHost_, nullptr);
  }
  ~PipeDevice() override {
    for (HANDLE handle : {read, write, toHost_, fromHost_}) {
      if (handle != nullptr && handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    }
  }

  void Deliver(const Report& report) override {
    DWORD written = 0;
    WriteFile(toHost_, report.data(), static_cast<DWORD>(report.size()), &written, nullptr);
  }

  Report Received() override {
    DWORD waiting = 0;
    if (!PeekNamedPipe(fromHost_, nullptr, 0, nullptr, &waiting, nullptr) || waiting == 0) {
      return {};
    }
    Report report(kPipeBuffer);
    DWORD got = 0;
    if (!ReadFile(fromHost_, report.data(), kPipeBuffer, &got, nullptr)) return {};
    report.resize(got);
    return report;
  }

 private:
  HANDLE toHost_ = INVALID_HANDLE_VALUE;
  HANDLE fromHost_ = INVALID_HANDLE_VALUE;
};

}  // namespace

std::unique_ptr<TestDevice> OpenTestDevice() { return std::make_unique<PipeDevice>(); }

std::string MissingDevicePath() { return "\\\\.\\pipe\\dorvane-contract-no-such-device"; }

}  // namespace contract
