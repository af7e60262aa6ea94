// Reply reports from the programmer, through CHidApp and the transfer worker. The input is an
// 8-byte pass header (below) and then the frames ReplySource serves as replies. Whatever the
// replies hold, the worker stores nothing outside the image's 2048 bytes (the verification copy
// after them keeps its canary), a read pass leaves the addresses below its range alone, a write
// pass changes no byte of the image, every request lies within the pass's range, and the pass
// ends by itself (or when stopped).
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "files/image_file.h"
#include "fuzz/check.h"
#include "fuzz/reply_source.h"
#include "platform/win32_api.h"
#include "transfer/reports.h"
#include "transfer/transfer_state.h"

namespace {

// The pass header.
struct Pass {
  std::uint16_t inputLength;   // byte 0: 1 to 65, report-ID byte included
  std::uint16_t outputLength;  // byte 1: 1 to 65
  bool write;                  // byte 2, bit 0: a write pass, else a read pass
                               // byte 2, bit 1, write pass only: the range of an image without
                               // data (first 0x7FFF, last 0) in place of bytes 4 to 7, which the
                               // worker takes although the dialog refuses such an image; a read
                               // pass always has a range within the image, as the dialog's have
  int stopAfterReads;          // byte 3: Stop once this many replies were awaited; 0: never
  std::uint16_t first;         // bytes 4 and 5, 6 and 7: the range, low byte first, 11 bits
  std::uint16_t last;
};
constexpr std::size_t kHeaderSize = 8;

Pass ReadHeader(const std::uint8_t* data) {
  Pass pass{};
  pass.inputLength = static_cast<std::uint16_t>(1 + data[0] % CHidApp::MAX_REPORT_LENGTH);
  pass.outputLength = static_cast<std::uint16_t>(1 + data[1] % CHidApp::MAX_REPORT_LENGTH);
  pass.write = (data[2] & 1) != 0;
  pass.stopAfterReads = data[3];
  pass.first = static_cast<std::uint16_t>((data[4] | data[5] << 8) & IMAGE_LAST_ADDRESS);
  pass.last = static_cast<std::uint16_t>((data[6] | data[7] << 8) & IMAGE_LAST_ADDRESS);
  if (pass.first > pass.last) std::swap(pass.first, pass.last);
  if (pass.write && (data[2] & 2) != 0) {
    pass.first = 0x7FFF;
    pass.last = 0;
  }
  return pass;
}

// A pass that neither ends nor stops within this long is a finding: every input ends its
// replies within milliseconds, and within a second on a machine busy with other work.
constexpr auto kPassBound = std::chrono::seconds(15);

std::uint8_t ImageByte(int index) { return static_cast<std::uint8_t>(index * 7 + 3); }
std::uint8_t CanaryByte(int index) { return static_cast<std::uint8_t>(0xC5 ^ index); }

// What the pass has done so far, as the worker and the programmer tell it.
class PassWatch {
 public:
  void ReadStarted() { Count(readsStarted_); }
  void PassEnded() { Count(passesEnded_); }

  // Until the pass ended or `reads` replies were awaited (0: until it ended), at most `bound`.
  // False when neither came.
  bool WaitForEndOrReads(int reads, std::chrono::steady_clock::duration bound) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, bound, [&] {
      return passesEnded_ > 0 || (reads != 0 && readsStarted_ >= reads);
    });
  }
  int PassesEnded() const {
    std::lock_guard lock(mutex_);
    return passesEnded_;
  }
  int ReadsStarted() const {
    std::lock_guard lock(mutex_);
    return readsStarted_;
  }

 private:
  void Count(int& counter) {
    {
      std::lock_guard lock(mutex_);
      ++counter;
    }
    changed_.notify_all();
  }

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  int readsStarted_ = 0;
  int passesEnded_ = 0;
};

class FuzzTransfer final : private ITransferEvents, public CTransferState {
 public:
  explicit FuzzTransfer(PassWatch& watch)
      : CTransferState(static_cast<ITransferEvents&>(*this)), watch_(watch) {}
  ~FuzzTransfer() override { StopWorker(); }

 private:
  void OnPassProgress(int, int) override {}
  void OnPassEnded() override { watch_.PassEnded(); }

  PassWatch& watch_;
};

// Somewhere for the log and the image file; memory only.
struct MemoryFile {
  MemoryFile() : stream(open_memstream(&text, &size)) {
    FUZZ_REQUIRE(stream != nullptr, "no memory stream");
  }
  ~MemoryFile() {
    std::fclose(stream);
    std::free(text);
  }
  char* text = nullptr;
  std::size_t size = 0;
  FILE* stream;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The 5-second reply limit becomes 1 ms: a silent reply costs that much.
  platform::SetWaitDivisor(5000);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < kHeaderSize) return 0;
  const Pass pass = ReadHeader(data);
  PassWatch watch;
  fuzz::ReplySource source(data + kHeaderSize, size - kHeaderSize, pass.inputLength,
                           pass.outputLength, pass.first, pass.last,
                           [&watch] { watch.ReadStarted(); });
  platform::hid::ScopedProviderRegistration registration(source);

  MemoryFile log;
  MemoryFile imageFile;
  auto transfer = std::make_unique<FuzzTransfer>(watch);
  transfer->m_pHid = std::make_unique<CHidApp>();
  FUZZ_REQUIRE(transfer->m_pHid->OpenDevice(fuzz::ReplySource::kVendorId,
                                            fuzz::ReplySource::kProductId),
               "the programmer was not opened");
  transfer->m_pLogFile = log.stream;
  transfer->m_pOutFile = pass.write ? nullptr : imageFile.stream;
  BYTE* const image = transfer->m_Image;
  for (int i = 0; i < CTransferState::IMAGE_SIZE; ++i) image[i] = ImageByte(i);
  for (int i = CTransferState::VERIFY_COPY_OFFSET; i < 4096; ++i) image[i] = CanaryByte(i);

  transfer->m_nMinAddr = pass.first;
  transfer->m_nMaxAddr = pass.last;
  transfer->m_nProgressId = 1;
  transfer->StartWorker(pass.write ? CMD_WRITE : CMD_READ, pass.write ? TransferDirection::Write : TransferDirection::Read,
                        ProgressScale::Whole);

  // The worker's own word that the pass ended (m_bIdle alone comes before it), or Stop.
  FUZZ_REQUIRE(watch.WaitForEndOrReads(pass.stopAfterReads, kPassBound),
               "the pass has not ended after %d replies awaited", watch.ReadsStarted());
  const bool stopped = watch.PassesEnded() == 0;
  transfer->StopWorker();
  FUZZ_REQUIRE(transfer->m_hThread == nullptr, "the worker was not stopped");

  for (int i = CTransferState::VERIFY_COPY_OFFSET; i < 4096; ++i) {
    FUZZ_REQUIRE(image[i] == CanaryByte(i), "byte %d of the verification copy changed", i);
  }
  constexpr int kImageSize = CTransferState::IMAGE_SIZE;
  const int untouchedBelow = pass.write ? kImageSize : std::min<int>(pass.first, kImageSize);
  for (int i = 0; i < untouchedBelow; ++i) {
    FUZZ_REQUIRE(image[i] == ImageByte(i), "image byte 0x%03X changed in a %s pass of 0x%X-0x%X",
                 i, pass.write ? "write" : "read", pass.first, pass.last);
  }
  if (!stopped) {
    FUZZ_REQUIRE(watch.PassesEnded() == 1, "the pass ended %d times", watch.PassesEnded());
  }
  // Only a device that went away ends a pass as disconnected.
  FUZZ_REQUIRE(!transfer->m_bDisconnected || source.Gone() || stopped,
               "disconnected from a device that is still there");
  // A read pass that completed wrote its whole range to the image file.
  if (!pass.write && !stopped && !transfer->m_bDisconnected) {
    std::fflush(imageFile.stream);
    const auto lines = std::count(imageFile.text, imageFile.text + imageFile.size, '\n');
    FUZZ_REQUIRE(lines == std::max(pass.last - pass.first + 1, 0),
                 "%ld lines for the range 0x%X-0x%X",
                 static_cast<long>(lines), pass.first, pass.last);
  }
  transfer.reset();
  return 0;
}
