// The Win32 behaviour the system relies on, one row per behaviour. The same table runs on Linux
// against our stand-in and on Windows (under wine) against the real kernel32, so a stand-in
// that strays from Windows fails here.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>

#include "contract/test_device.h"

namespace {

using contract::kReportLength;
using contract::Report;

// Bounds waits that must end, so a broken behaviour fails instead of hanging; never a timing.
constexpr DWORD kLongWait = 10000;
// Starts each count that a Win32 call might write, so a case can tell whether the call set it: a
// pending read must leave count at 0, not at this value.
constexpr DWORD kUntouched = 0xC0FFEE;  // in a count no call should have had reason to write
// Every byte of a Read's buffer starts as this, so Untouched() proves that no report, whole or
// partial, was copied in.
constexpr BYTE kUnwritten = 0xEE;       // in a buffer no report has reached
constexpr DWORD kStillActive = 259;     // the exit code of a thread that runs

// Byte 0 is left as the constructor made it, and byte i holds tag + i, wrapping modulo 256: tag
// 0x10 gives 0x11, 0x12, and so on. Each case uses its own tag, so a report left over from another
// read cannot match.
Report MakeReport(BYTE tag) {
  Report report(kReportLength);
  for (DWORD i = 1; i < kReportLength; ++i) report[i] = static_cast<BYTE>(tag + i);
  return report;  // report-ID byte 0 first, as the system's
}

// A zero timeout only polls. On the manual-reset events and thread handles used here, a successful
// poll does not clear the signal, so it can be repeated.
bool Signalled(HANDLE object) { return WaitForSingleObject(object, 0) == WAIT_OBJECT_0; }

// The system's event: manual reset, created signalled, with an empty name.
HANDLE SystemEvent() { return CreateEventA(nullptr, TRUE, TRUE, ""); }

template <typename Action>
void OnAnotherThread(Action action) {
  // Joining before returning means the call has finished before the case goes on. The call runs on
  // a thread that issued no I/O, which is what the CancelIo and CancelIoEx rows depend on.
  std::thread(action).join();
}

// An overlapped read into a buffer of its own, as CHidApp starts one. Whatever a case did, the
// read has ended before its buffer and record go away.
struct Read {
  // The members are initialised first, so event already holds a new handle and overlapped is
  // zeroed before hEvent is set here.
  explicit Read(HANDLE file) : file(file) {
    overlapped.hEvent = event;
    std::fill(std::begin(buffer), std::end(buffer), kUnwritten);
  }
  // Cancels this record's read and then waits for its result, so the read cannot write into buffer
  // or overlapped after they are freed. If the read has already ended, CancelIoEx finds nothing to
  // cancel and the wait returns at once.
  ~Read() {
    CancelIoEx(file, &overlapped);
    DWORD ignored = 0;
    GetOverlappedResult(file, &overlapped, &ignored, TRUE);
    CloseHandle(event);
  }
  Read(const Read&) = delete;
  Read& operator=(const Read&) = delete;

  // Clears the last error first, so error reflects only this ReadFile call. A read that completes
  // at once returns TRUE with count set; a pending one returns FALSE with ERROR_IO_PENDING.
  BOOL Start() {
    SetLastError(ERROR_SUCCESS);
    const BOOL completed = ReadFile(file, buffer, kReportLength, &count, &overlapped);
    error = GetLastError();
    return completed;
  }
  // Starts a read that finds nothing waiting.
  void StartPending() {
    // A fatal assertion here returns only from StartPending, not from the calling check, so that
    // check still runs on after a failure.
    ASSERT_FALSE(Start());
    ASSERT_EQ(error, ERROR_IO_PENDING);
  }
  // With wait TRUE, this blocks until the read ends, whatever its event shows. With FALSE, a read
  // still pending fails with ERROR_IO_INCOMPLETE and leaves transferred as it was.
  BOOL Result(BOOL wait) {
    SetLastError(ERROR_SUCCESS);
    const BOOL ok = GetOverlappedResult(file, &overlapped, &transferred, wait);
    error = GetLastError();
    return ok;
  }
  Report Buffer() const { return Report(std::begin(buffer), std::end(buffer)); }
  bool Untouched() const {
    return std::all_of(std::begin(buffer), std::end(buffer), [](BYTE b) { return b == kUnwritten; });
  }

  HANDLE file;
  // A manual-reset event created signalled: ReadFile must reset it when the read starts, and the
  // pending-read row checks this.
  HANDLE event = SystemEvent();
  OVERLAPPED overlapped{};
  BYTE buffer[kReportLength];
  DWORD count = kUntouched;
  DWORD transferred = kUntouched;
  DWORD error = ERROR_SUCCESS;
};

// The signature _beginthreadex requires. The thread blocks on the gate, waiting at most kLongWait,
// and then returns 7, which the thread row reads back as its exit code.
unsigned __stdcall EndWhenOpened(void* gate) {
  WaitForSingleObject(static_cast<HANDLE>(gate), kLongWait);
  return 7;
}

// Expects the pending read to have ended as cancelled: no report, nothing written.
void ExpectAborted(Read& read) {
  // Waits rather than polls, so the cancellation has taken effect before the record is inspected.
  // Count stays at the 0 ReadFile set when the read went pending.
  EXPECT_FALSE(read.Result(TRUE));
  EXPECT_EQ(read.error, static_cast<DWORD>(ERROR_OPERATION_ABORTED));
  EXPECT_EQ(read.transferred, 0u);
  EXPECT_TRUE(Signalled(read.event));
  EXPECT_EQ(read.count, 0u);
  EXPECT_TRUE(read.Untouched());
}

// One row of the table: name becomes the test's name, and check runs the behaviour. The
// captureless lambdas in the table convert to this function pointer.
struct Behaviour {
  const char* name;
  void (*check)();
};

// Lets gtest print a failing row by its name instead of dumping the struct's bytes.
void PrintTo(const Behaviour& behaviour, std::ostream* out) { *out << behaviour.name; }

const Behaviour kBehaviours[] = {
    {"ManualResetEventCreatedSignalledStaysSignalled",
     [] {
       const HANDLE event = SystemEvent();
       ASSERT_NE(event, nullptr);
       // Two waits in a row both succeed, which shows a satisfied wait does not reset a
       // manual-reset event.
       EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
       EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
       EXPECT_TRUE(CloseHandle(event));
     }},
    {"ManualResetEventCreatedUnsignalledTimesOut",
     [] {
       const HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
       ASSERT_NE(event, nullptr);
       EXPECT_EQ(WaitForSingleObject(event, 0), static_cast<DWORD>(WAIT_TIMEOUT));
       // A real 20 ms timeout, not only a poll, so the timed-wait path also returns WAIT_TIMEOUT.
       EXPECT_EQ(WaitForSingleObject(event, 20), static_cast<DWORD>(WAIT_TIMEOUT));
       CloseHandle(event);
     }},
    {"SetEventSignalsUntilResetEvent",
     [] {
       const HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
       EXPECT_TRUE(SetEvent(event));
       EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
       EXPECT_EQ(WaitForSingleObject(event, kLongWait), WAIT_OBJECT_0);
       EXPECT_TRUE(ResetEvent(event));
       EXPECT_EQ(WaitForSingleObject(event, 0), static_cast<DWORD>(WAIT_TIMEOUT));
       CloseHandle(event);
     }},
    {"SetEventWakesAThreadThatWaits",
     [] {
       const HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
       DWORD waited = WAIT_FAILED;
       // The waiter may begin waiting before or after SetEvent. A manual-reset event stays set, so
       // either order yields WAIT_OBJECT_0 without relying on timing.
       std::thread waiter([&] { waited = WaitForSingleObject(event, kLongWait); });
       SetEvent(event);
       waiter.join();
       EXPECT_EQ(waited, WAIT_OBJECT_0);
       CloseHandle(event);
     }},
    {"EventsCreatedWithAnEmptyNameAreSeparate",
     [] {
       // An empty name creates unnamed events, so two calls give separate objects. SystemEvent
       // passes "", so every Read relies on this.
       const HANDLE first = CreateEventA(nullptr, TRUE, FALSE, "");
       const HANDLE second = CreateEventA(nullptr, TRUE, FALSE, "");
       SetEvent(first);
       EXPECT_TRUE(Signalled(first));
       EXPECT_FALSE(Signalled(second));
       CloseHandle(first);
       CloseHandle(second);
     }},
    {"ACloseHandleIsRefusedByEveryCall",
     [] {
       const HANDLE event = SystemEvent();
       EXPECT_TRUE(CloseHandle(event));
       // The last error is cleared before each call, so the error checked afterwards must come
       // from that call.
       SetLastError(ERROR_SUCCESS);
       EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_FAILED);
       EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
       SetLastError(ERROR_SUCCESS);
       EXPECT_FALSE(SetEvent(event));
       EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
       SetLastError(ERROR_SUCCESS);
       EXPECT_FALSE(ResetEvent(event));
       EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
       SetLastError(ERROR_SUCCESS);
       EXPECT_FALSE(CloseHandle(event));
       EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
     }},
    {"WaitOnANullHandleFails",
     [] {
       SetLastError(ERROR_SUCCESS);
       EXPECT_EQ(WaitForSingleObject(nullptr, 0), WAIT_FAILED);
       EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
     }},
    {"WaitOnInvalidHandleValueOnlyTimesOut",
     [] {
       // INVALID_HANDLE_VALUE is the process's own handle, not a failed one.
       EXPECT_EQ(WaitForSingleObject(INVALID_HANDLE_VALUE, 0), static_cast<DWORD>(WAIT_TIMEOUT));
       // The current process never ends while it waits on itself, so even a timed wait only times
       // out.
       EXPECT_EQ(WaitForSingleObject(INVALID_HANDLE_VALUE, 20), static_cast<DWORD>(WAIT_TIMEOUT));
     }},
    {"ThreadHandleSignalledWhenItsThreadEnds",
     [] {
       const HANDLE gate = CreateEventA(nullptr, TRUE, FALSE, nullptr);
       unsigned id = 0;
       // As the system starts its worker: a 512-byte stack request.
       const HANDLE thread =
           reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 512, &EndWhenOpened, gate, 0, &id));
       // _beginthreadex returns 0 on failure, which compares equal to nullptr once cast.
       ASSERT_NE(thread, nullptr);
       EXPECT_NE(id, 0u);
       DWORD code = 0;
       // The gate is still unsignalled, so the thread is still running and its exit code reads as
       // STILL_ACTIVE.
       EXPECT_EQ(WaitForSingleObject(thread, 0), static_cast<DWORD>(WAIT_TIMEOUT));
       EXPECT_TRUE(GetExitCodeThread(thread, &code));
       EXPECT_EQ(code, kStillActive);
       // Opening the gate lets the thread return 7; the bounded wait then sees its handle
       // signalled.
       SetEvent(gate);
       EXPECT_EQ(WaitForSingleObject(thread, kLongWait), WAIT_OBJECT_0);
       EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_OBJECT_0);
       EXPECT_TRUE(GetExitCodeThread(thread, &code));
       EXPECT_EQ(code, 7u);
       EXPECT_TRUE(CloseHandle(thread));
       CloseHandle(gate);
     }},
    {"CreateFileOfAMissingDeviceFails",
     [] {
       SetLastError(ERROR_SUCCESS);
       const HANDLE file =
           CreateFileA(contract::MissingDevicePath().c_str(), GENERIC_READ,
                       FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                       FILE_FLAG_OVERLAPPED, nullptr);
       EXPECT_EQ(file, INVALID_HANDLE_VALUE);
       EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
     }},
    {"ReadOfAWaitingReportCompletesAtOnce",
     [] {
       auto device = contract::OpenTestDevice();
       const Report report = MakeReport(0x10);
       // The report is delivered before the read starts, so ReadFile finds it waiting and
       // completes synchronously.
       device->Deliver(report);
       Read read(device->read);
       EXPECT_TRUE(read.Start());
       EXPECT_EQ(read.count, kReportLength);
       EXPECT_EQ(read.Buffer(), report);
       EXPECT_TRUE(Signalled(read.event));
       EXPECT_TRUE(read.Result(FALSE));
       EXPECT_EQ(read.transferred, kReportLength);
     }},
    {"ReadWithNothingWaitingIsPendingUntilAReportArrives",
     [] {
       auto device = contract::OpenTestDevice();
       Read read(device->read);
       read.StartPending();
       EXPECT_EQ(read.count, 0u) << "the count is cleared when the read starts";
       EXPECT_FALSE(Signalled(read.event)) << "the read resets its event when it starts";
       EXPECT_TRUE(read.Untouched());
       const Report report = MakeReport(0x20);
       device->Deliver(report);
       // kLongWait only bounds the wait in case the report never arrives; the event is expected to
       // be set by delivery.
       EXPECT_EQ(WaitForSingleObject(read.event, kLongWait), WAIT_OBJECT_0);
       EXPECT_TRUE(read.Result(FALSE));
       EXPECT_EQ(read.transferred, kReportLength);
       EXPECT_EQ(read.Buffer(), report);
       EXPECT_EQ(read.count, 0u) << "a read that completes later leaves the count alone";
     }},
    {"GetOverlappedResultWithoutWaitingOnAPendingRead",
     [] {
       auto device = contract::OpenTestDevice();
       Read read(device->read);
       read.StartPending();
       EXPECT_FALSE(read.Result(FALSE));
       EXPECT_EQ(read.error, static_cast<DWORD>(ERROR_IO_INCOMPLETE));
       EXPECT_FALSE(Signalled(read.event));
     }},
    {"GetOverlappedResultWithWaitingWaitsForTheReport",
     [] {
       auto device = contract::OpenTestDevice();
       Read read(device->read);
       read.StartPending();
       const Report report = MakeReport(0x30);
       // The 50 ms sleep makes it likely that Result(TRUE) is already blocking when the report
       // arrives; the outcome is the same if it is not.
       std::thread sender([&] {
         Sleep(50);
         device->Deliver(report);
       });
       EXPECT_TRUE(read.Result(TRUE));
       sender.join();
       EXPECT_EQ(read.transferred, kReportLength);
       EXPECT_EQ(read.Buffer(), report);
     }},
    {"GetOverlappedResultOfAnEndedReadIgnoresItsEvent",
     [] {
       auto device = contract::OpenTestDevice();
       Read read(device->read);
       read.StartPending();
       device->Deliver(MakeReport(0x40));
       ASSERT_EQ(WaitForSingleObject(read.event, kLongWait), WAIT_OBJECT_0);
       // CHidApp resets the event after each read; the record alone says the read ended.
       ResetEvent(read.event);
       // Returns even though the event was reset, because the record already holds the result.
       EXPECT_TRUE(read.Result(TRUE));
       EXPECT_EQ(read.transferred, kReportLength);
     }},
    {"CancelIoEndsAPendingReadAsAborted",
     [] {
       auto device = contract::OpenTestDevice();
       Read read(device->read);
       read.StartPending();
       // Called from the thread that issued the read, so CancelIo reaches it.
       EXPECT_TRUE(CancelIo(device->read));
       ExpectAborted(read);
     }},
    {"AReportAfterACancelIsKeptForTheNextRead",
     [] {
       auto device = contract::OpenTestDevice();
       {
         // The inner scope ends this Read, and its destructor waits, before the next read starts,
         // so only one read is ever outstanding on the handle.
         Read cancelled(device->read);
         cancelled.StartPending();
         CancelIo(device->read);
         ExpectAborted(cancelled);
       }
       const Report report = MakeReport(0x50);
       // Delivered after the cancel; the next read must complete with it at once, showing the
       // cancelled read consumed nothing.
       device->Deliver(report);
       Read next(device->read);
       EXPECT_TRUE(next.Start());
       EXPECT_EQ(next.Buffer(), report);
     }},
    {"CancelIoFromAnotherThreadLeavesTheReadPending",
     [] {
       auto device = contract::OpenTestDevice();
       Read read(device->read);
       read.StartPending();
       BOOL cancelled = FALSE;
       // CancelIo only cancels I/O issued by the thread that calls it. It returns TRUE on the
       // other thread, yet this read stays pending and still receives the report.
       OnAnotherThread([&] { cancelled = CancelIo(device->read); });
       EXPECT_TRUE(cancelled);
       EXPECT_FALSE(read.Result(FALSE));
       EXPECT_EQ(read.error, static_cast<DWORD>(ERROR_IO_INCOMPLETE));
       const Report report = MakeReport(0x60);
       device->Deliver(report);
       EXPECT_TRUE(read.Result(TRUE));
       EXPECT_EQ(read.Buffer(), report);
     }},
    {"CancelIoExFromAnotherThreadEndsAPendingRead",
     [] {
       auto device = contract::OpenTestDevice();
       Read read(device->read);
       read.StartPending();
       BOOL cancelled = FALSE;
       // With a null record, CancelIoEx cancels every pending I/O on the handle, whichever thread
       // issued it.
       OnAnotherThread([&] { cancelled = CancelIoEx(device->read, nullptr); });
       EXPECT_TRUE(cancelled);
       ExpectAborted(read);
     }},
    {"CancelIoExOfOneRecordEndsItsRead",
     [] {
       auto device = contract::OpenTestDevice();
       Read read(device->read);
       read.StartPending();
       BOOL cancelled = FALSE;
       OnAnotherThread([&] { cancelled = CancelIoEx(device->read, &read.overlapped); });
       EXPECT_TRUE(cancelled);
       ExpectAborted(read);
     }},
    {"CancelIoExOfARecordWithNoReadPendingFails",
     [] {
       auto device = contract::OpenTestDevice();
       Read read(device->read);
       SetLastError(ERROR_SUCCESS);
       // No read was ever started on this record, so there is nothing to find.
       EXPECT_FALSE(CancelIoEx(device->read, &read.overlapped));
       EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_FOUND));
       // Nor once its read has completed.
       device->Deliver(MakeReport(0x70));
       // This read completes synchronously, so by the next call the record has no pending read.
       EXPECT_TRUE(read.Start());
       SetLastError(ERROR_SUCCESS);
       EXPECT_FALSE(CancelIoEx(device->read, &read.overlapped));
       EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_FOUND));
     }},
    {"CancelIoExOfAllWithNoReadPendingLeavesTheNextReadAlone",
     [] {
       // Stop cancels repeatedly, also between reads. (Whether it then reports failure differs
       // between Windows's documentation and wine; nothing reads that result.)
       auto device = contract::OpenTestDevice();
       CancelIoEx(device->read, nullptr);
       Read read(device->read);
       // This read still goes pending and receives the report, so the earlier cancel left no
       // lasting effect on the handle.
       read.StartPending();
       const Report report = MakeReport(0x78);
       device->Deliver(report);
       EXPECT_TRUE(read.Result(TRUE));
       EXPECT_EQ(read.Buffer(), report);
     }},
    {"CancelIoWithNoReadPendingSucceeds",
     [] {
       auto device = contract::OpenTestDevice();
       EXPECT_TRUE(CancelIo(device->read));
     }},
    {"WriteFileSendsOneReport",
     [] {
       auto device = contract::OpenTestDevice();
       const Report report = MakeReport(0x80);
       DWORD written = kUntouched;
       // A null record makes this a synchronous write, so written is set before it returns.
       EXPECT_TRUE(WriteFile(device->write, report.data(), kReportLength, &written, nullptr));
       EXPECT_EQ(written, kReportLength);
       EXPECT_EQ(device->Received(), report);
       // A second Received() coming back empty shows that exactly one report went out.
       EXPECT_TRUE(device->Received().empty());
     }},
    {"CloseHandleEndsAPendingRead",
     [] {
       auto device = contract::OpenTestDevice();
       Read read(device->read);
       read.StartPending();
       EXPECT_TRUE(CloseHandle(device->read));
       // Cleared so the device object no longer holds the closed handle.
       device->read = nullptr;
       EXPECT_EQ(WaitForSingleObject(read.event, kLongWait), WAIT_OBJECT_0);
       // The record's result is still there once its handle is gone: an error, no report.
       // Which error is the driver's (a pipe says its other end is gone), so it is not compared.
       EXPECT_FALSE(read.Result(TRUE));
       EXPECT_NE(read.error, static_cast<DWORD>(ERROR_SUCCESS));
       EXPECT_NE(read.error, static_cast<DWORD>(ERROR_IO_INCOMPLETE));
       EXPECT_NE(read.error, static_cast<DWORD>(ERROR_INVALID_HANDLE));
       EXPECT_EQ(read.transferred, 0u);
       EXPECT_TRUE(read.Untouched());
     }},
    {"ReadFileOnAClosedHandleFailsAtOnce",
     [] {
       auto device = contract::OpenTestDevice();
       const HANDLE closed = device->read;
       CloseHandle(closed);
       device->read = nullptr;
       Read read(closed);
       // The read fails inside ReadFile itself rather than going pending, and nothing reaches the
       // buffer.
       EXPECT_FALSE(read.Start());
       EXPECT_EQ(read.error, static_cast<DWORD>(ERROR_INVALID_HANDLE));
       EXPECT_TRUE(read.Untouched());
     }},
};

// Each row of kBehaviours becomes one instance of the Holds test.
class Win32Contract : public ::testing::TestWithParam<Behaviour> {};

TEST_P(Win32Contract, Holds) { GetParam().check(); }

// Test names come from the rows' names, so each name must be unique and made only of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Behaviours, Win32Contract, ::testing::ValuesIn(kBehaviours),
                         [](const ::testing::TestParamInfo<Behaviour>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
