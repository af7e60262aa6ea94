// What a dialog without a screen tells its driver, the same on every platform.
#pragma once

#include <functional>
#include <string>

#include "platform/framework/dialog.h"

namespace framework {

struct MessageBoxRecord {
  std::string text;
  std::string caption;
  UINT type;
};

// Called on the dialog thread as things happen.
struct HeadlessObserver {
  std::function<void(const MessageBoxRecord& box)> messageBox;
  std::function<void(int id, const std::string& text)> controlText;
};

}  // namespace framework
