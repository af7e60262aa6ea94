// Dialog units to pixels: a horizontal unit is a quarter of the dialog font's average
// character width, a vertical unit an eighth of its height.
#pragma once

#include <QFont>
#include <QRect>

#include "platform/framework/dialog_template.h"

namespace framework {

struct DialogBaseUnits {
  int x;  // average character width, pixels
  int y;  // character height, pixels
};

// The template's font; the Windows shell dialog font becomes the desktop's sans font.
QFont DialogFont(const DialogTemplate& tmpl);
DialogBaseUnits BaseUnitsOf(const QFont& font);
// Rounded to the nearest pixel, halves away from zero.
QRect MapDialogRect(int x, int y, int cx, int cy, DialogBaseUnits units);

}  // namespace framework
