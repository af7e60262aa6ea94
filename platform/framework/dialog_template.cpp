/*
 * Keeps a process-wide map from template id to template, guarded by one mutex so templates can be
 * registered and looked up from any thread. Only the pointer is stored, so the template itself is
 * never copied.
 */
#include "platform/framework/dialog_template.h"

#include <map>
#include <mutex>

namespace framework {
namespace {

struct TemplateTable {
  std::mutex mutex;
  std::map<UINT, const DialogTemplate*> templates;
};

TemplateTable& Table() {
  // A function-local static, built on first use, so it exists before the first registration.
  static TemplateTable table;
  return table;
}

}  // namespace

void RegisterDialogTemplate(UINT id, const DialogTemplate* dialogTemplate) {
  TemplateTable& table = Table();
  std::lock_guard lock(table.mutex);
  if (dialogTemplate == nullptr) {
    table.templates.erase(id);
  } else {
    table.templates[id] = dialogTemplate;
  }
}

const DialogTemplate* FindDialogTemplate(UINT id) {
  TemplateTable& table = Table();
  std::lock_guard lock(table.mutex);
  auto found = table.templates.find(id);
  return found != table.templates.end() ? found->second : nullptr;
}

}  // namespace framework
