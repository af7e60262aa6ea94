// Files, events, waits, overlapped reads and threads: the kernel subset the system calls,
// with the Windows behaviour it relies on (Linux builds only).
#pragma once

#include "platform/win32/types.h"

HANDLE CreateFileA(LPCSTR fileName, DWORD desiredAccess, DWORD shareMode,
                   LPSECURITY_ATTRIBUTES securityAttributes, DWORD creationDisposition,
                   DWORD flagsAndAttributes, HANDLE templateFile);
// With an OVERLAPPED: completes at once (TRUE, count filled) when a report is waiting;
// otherwise FALSE with ERROR_IO_PENDING, the count 0 (cleared at the start, never filled later),
// and the event signalled at completion.
BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead,
              LPOVERLAPPED overlapped);
BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD bytesToWrite, LPDWORD bytesWritten,
               LPOVERLAPPED overlapped);
// Answered from the record (and its event), not from the file handle, which may be closed.
BOOL GetOverlappedResult(HANDLE file, LPOVERLAPPED overlapped, LPDWORD bytesTransferred,
                         BOOL wait);
// Cancels only ask: they return at once, and the read completes later, with
// ERROR_OPERATION_ABORTED or with a report that came first. CancelIo reaches only the reads of
// the calling thread; CancelIoEx those of any thread, and fails with ERROR_NOT_FOUND when the
// record it names has no read pending.
BOOL CancelIo(HANDLE file);
BOOL CancelIoEx(HANDLE file, LPOVERLAPPED overlapped);
// A pending read on the handle ends as cancelled.
BOOL CloseHandle(HANDLE object);

HANDLE CreateEventA(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset, BOOL initialState,
                    LPCSTR name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);
// Events and threads; a thread handle is signalled once its routine has returned.
// INVALID_HANDLE_VALUE stands for the current process, which is never signalled.
DWORD WaitForSingleObject(HANDLE object, DWORD milliseconds);
void Sleep(DWORD milliseconds);

DWORD GetLastError();
void SetLastError(DWORD error);

// The C runtime's thread start. A stack request below the platform's minimum is raised to it.
std::uintptr_t _beginthreadex(void* security, unsigned stackSize,
                              unsigned(__stdcall* startAddress)(void*), void* argument,
                              unsigned initFlag, unsigned* threadId);
BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode);

namespace platform {
// Timed waits (WaitForSingleObject with a limit) last this many times shorter than asked, so
// tests never sit through the 5-second reply limit. 1 in the product.
void SetWaitDivisor(unsigned divisor);
unsigned WaitDivisor();
}  // namespace platform
