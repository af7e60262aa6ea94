// The file chooser. The filter is written as "description|pattern|...|" and ends with "||".
#pragma once

#include <string>
#include <vector>

#include "platform/framework/window_api.h"

class CWnd;

class CFileDialog {
 public:
  CFileDialog(BOOL openFileDialog, LPCSTR defaultExtension = nullptr, LPCSTR fileName = nullptr,
              DWORD flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, LPCSTR filter = nullptr,
              CWnd* parent = nullptr);
  virtual ~CFileDialog();
  CFileDialog(const CFileDialog&) = delete;
  CFileDialog& operator=(const CFileDialog&) = delete;

  // IDOK when a file was chosen, IDCANCEL otherwise. Owned by the parent, or by the main
  // window when there is none.
  virtual INT_PTR DoModal();
  std::string GetPathName() const;

  OPENFILENAMEA m_ofn{};

 private:
  BOOL m_bOpenFileDialog;
  CWnd* m_pParentWnd;
  std::string m_filter;  // '|' turned into the zero separators of the request
  std::string m_defaultExtension;
  std::vector<char> m_fileName;
};

// "a|b||" becomes "a\0b\0\0": the zero-separated pairs the file chooser takes.
std::string FileFilterWithSeparators(const char* filter);
