/*
 * Wraps the system's open and save file choosers. The constructor turns the '|' filter into zero
 * separators and fills m_ofn with pointers into the object's own filter, extension and name
 * buffer, so those members must live as long as the request does. DoModal picks the owner window
 * at call time and runs the chooser. GetPathName reads whatever the chooser left in the buffer.
 */
#include "platform/framework/file_dialog.h"

#include <algorithm>
#include <cstring>

#include "platform/framework/win_app.h"
#include "platform/framework/wnd.h"

namespace {
constexpr std::size_t kFileNameCapacity = 4096;
}

std::string FileFilterWithSeparators(const char* filter) {
  std::string text = filter != nullptr ? filter : "";
  std::replace(text.begin(), text.end(), '|', '\0');
  // Two more zeros end the list even when the caller left out the closing "||".
  if (!text.empty()) text.append(2, '\0');
  return text;
}

CFileDialog::CFileDialog(BOOL openFileDialog, LPCSTR defaultExtension, LPCSTR fileName,
                         DWORD flags, LPCSTR filter, CWnd* parent)
    : m_bOpenFileDialog(openFileDialog),
      m_pParentWnd(parent),
      m_filter(FileFilterWithSeparators(filter)),
      m_defaultExtension(defaultExtension != nullptr ? defaultExtension : ""),
      m_fileName(kFileNameCapacity, '\0') {
  if (fileName != nullptr) {
    // Copies at most capacity - 1 characters, so the buffer always ends in a zero, even when the
    // name is longer.
    std::strncpy(m_fileName.data(), fileName, m_fileName.size() - 1);
  }
  m_ofn.lStructSize = sizeof(m_ofn);
  // An empty filter is passed as null rather than as an empty list.
  m_ofn.lpstrFilter = m_filter.empty() ? nullptr : m_filter.c_str();
  m_ofn.nFilterIndex = 1;
  m_ofn.lpstrFile = m_fileName.data();
  m_ofn.nMaxFile = static_cast<DWORD>(m_fileName.size());
  m_ofn.Flags = flags;
  m_ofn.lpstrDefExt = m_defaultExtension.empty() ? nullptr : m_defaultExtension.c_str();
}

CFileDialog::~CFileDialog() = default;

INT_PTR CFileDialog::DoModal() {
  CWnd* owner = m_pParentWnd != nullptr ? m_pParentWnd : AfxGetMainWnd();
  m_ofn.hwndOwner = owner != nullptr ? owner->m_hWnd : nullptr;
  const BOOL chosen = m_bOpenFileDialog ? ::GetOpenFileNameA(&m_ofn) : ::GetSaveFileNameA(&m_ofn);
  return chosen ? IDOK : IDCANCEL;
}

std::string CFileDialog::GetPathName() const { return m_ofn.lpstrFile; }
