// Passes that callers plan themselves: a read or write of any range, Program's write of given
// bytes, changed-only writes. They run exactly as the buttons' passes do, from the device
// search to the timer that finishes them.
#include <cstring>

#include "dialog/dorvane_dlg.h"
#include "transfer/reports.h"

bool CDorvaneDlg::StartPlannedPass(const PassPlan& plan) {
  const bool writing = plan.kind != PassPlan::Kind::Read;
  if (plan.range.first > plan.range.last || plan.range.last >= CTransferState::IMAGE_SIZE ||
      (writing && plan.image == nullptr)) {
    return false;
  }
  m_lastOutcome = Outcome::None;
  m_bReadBackWholeRange = plan.readBackWholeRange;
  const bool started = plan.kind == PassPlan::Kind::Program ? BeginProgram() : OpenLog();
  if (!started) {
    return false;
  }
  if (!PreparePass(PassMode::InMemory, plan.keepLog)) {
    EndOperation();
    return false;
  }
  m_transfer.LogText(writing ? "Start Writing EEPROM\n" : "Start Reading EEPROM\n");
  std::memset(m_transfer.m_Image, 0, CTransferState::IMAGE_SIZE);
  if (writing) {
    std::memcpy(m_transfer.m_Image, plan.image, CTransferState::IMAGE_SIZE);
  }
  m_transfer.m_nMinAddr = plan.range.first;
  m_transfer.m_nMaxAddr = plan.range.last;
  if (plan.named != nullptr) {
    std::memset(m_Named, 0, sizeof m_Named);
    std::memcpy(m_Named + m_transfer.m_nMinAddr, plan.named + m_transfer.m_nMinAddr,
                static_cast<std::size_t>(m_transfer.m_nMaxAddr - m_transfer.m_nMinAddr + 1));
  } else {
    NameWholeRange();
  }
  m_transfer.m_bSkipHeld = writing && plan.held != nullptr;
  const BYTE* const held = plan.held != nullptr ? plan.held : plan.heldAround;
  if (writing && held != nullptr) {
    std::memcpy(m_transfer.m_Held, held, CTransferState::IMAGE_SIZE);
    // What the part holds goes where the image names nothing, so only named bytes can differ.
    for (int address = m_transfer.m_nMinAddr; address <= m_transfer.m_nMaxAddr; ++address) {
      if (m_Named[address] == 0) {
        m_transfer.m_Image[address] = m_transfer.m_Held[address];
      }
    }
  }
  if (writing) {
    StartWritePass(held != nullptr);
  } else {
    // A read for a sparse image reads only the requests that hold a byte it names.
    m_transfer.m_bWantedOnly = plan.named != nullptr;
    std::memcpy(m_transfer.m_Wanted, m_Named, sizeof m_transfer.m_Wanted);
    StartPass(CMD_READ, IDC_READ_EEPROM, TransferDirection::Read);
  }
  return true;
}
