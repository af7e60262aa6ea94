// Dialog templates for the backends that build the window themselves: the caption, the font,
// the size in dialog units and the controls in tab order. The application registers its
// templates at start; CDialog finds its own by id.
#pragma once

#include <string>
#include <vector>

#include "platform/framework/window_api.h"

namespace framework {

enum class ControlKind {
  DefPushButton,  // the button Enter presses
  PushButton,
  StaticRight,    // label, text aligned right
  Edit,
};

// Extra styles of a control, combined with |.
enum ControlStyle : unsigned {
  kNoStyle = 0,
  kTabStop = 1u << 0,
  kGroup = 1u << 1,
  kBorder = 1u << 2,
  kAutoHScroll = 1u << 3,
};

struct DialogControl {
  int id;  // -1 for labels nobody addresses
  ControlKind kind;
  std::string text;
  int x, y, cx, cy;  // dialog units
  unsigned styles;   // ControlStyle bits

  bool TabStop() const { return (styles & kTabStop) != 0; }
  bool Group() const { return (styles & kGroup) != 0; }
  bool Border() const { return (styles & kBorder) != 0; }
  bool AutoHScroll() const { return (styles & kAutoHScroll) != 0; }
};

struct DialogTemplate {
  std::string caption;
  std::string fontName;
  int pointSize = 8;
  int cx = 0;  // client size, dialog units
  int cy = 0;
  std::vector<DialogControl> controls;
};

// The template must outlive every dialog built from it; registering an id again replaces it,
// and null removes it.
void RegisterDialogTemplate(UINT id, const DialogTemplate* dialogTemplate);
const DialogTemplate* FindDialogTemplate(UINT id);

}  // namespace framework
