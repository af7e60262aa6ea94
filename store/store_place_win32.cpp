/*
 * The Windows counterparts: the data folder under LOCALAPPDATA, turned from wide text into UTF-8,
 * and folder creation that accepts either separator.
 */
#include <windows.h>

#include <cstdlib>
#include <cwchar>

#include "store/store_place.h"
#include "store/wide_text_win32.h"

namespace station {

std::string DataFolder(std::string& error) {
  const wchar_t* local = _wgetenv(L"LOCALAPPDATA");
  if (local == nullptr || local[0] == L'\0') {
    error = "LOCALAPPDATA is not set; give --station-db";
    return {};
  }
  // wcslen leaves out the terminator, so the UTF-8 text gets no trailing NUL.
  return Utf8Text(local, static_cast<int>(std::wcslen(local))) + "\\Dorvane";
}

std::string DefaultStorePath(std::string& error) {
  const std::string folder = DataFolder(error);
  return folder.empty() ? folder : folder + "\\station.sqlite";
}

// Both separators count; a drive ("C:") or a share's name is there already.
bool CreateFoldersFor(const std::string& path, std::string& error) {
  for (std::size_t slash = path.find_first_of("\\/", 1); slash != std::string::npos;
       slash = path.find_first_of("\\/", slash + 1)) {
    const std::string folder = path.substr(0, slash);
    // For "C:\a\b.db", the prefix "C:" is skipped and only "C:\a" is created; a prefix made only
    // of separators, as at the start of a share path, is skipped as well.
    if (folder.back() == ':' || folder.find_first_not_of("\\/") == std::string::npos) continue;
    // A null security attribute gives the folder Windows' default security.
    if (CreateDirectoryW(WideText(folder).c_str(), nullptr)) continue;
    const DWORD code = GetLastError();
    // A folder that is already there is accepted; any other failure is reported by its numeric
    // code.
    if (code != ERROR_ALREADY_EXISTS) {
      error = "cannot create the folder '" + folder + "': error " + std::to_string(code);
      return false;
    }
  }
  return true;
}

}  // namespace station
