// The transfer log: a plain-text trace of every command report and accepted read reply.
#include <cstdarg>
#include <cstdio>

#include "transfer/transfer_state.h"

void CTransferState::LogText(const char* format, ...) {
  if (m_pLogFile == nullptr) {
    return;
  }
  va_list arguments;
  va_start(arguments, format);
  std::vfprintf(m_pLogFile, format, arguments);
  va_end(arguments);
}

void CTransferState::LogBytes(const BYTE* bytes, int count) {
  if (m_pLogFile == nullptr) {
    return;
  }
  for (int i = 0; i < count; ++i) {
    std::fprintf(m_pLogFile, "%02X, ", bytes[i]);
  }
  std::fputs("\n", m_pLogFile);
}
