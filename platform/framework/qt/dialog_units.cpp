/*
 * Turns a dialog template's font and dialog-unit geometry into a Qt font and pixel rectangles.
 */
#include "platform/framework/qt/dialog_units.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QString>

namespace framework {
namespace {

int ScaledRounded(int value, int numerator, int denominator) {
  const long long product = static_cast<long long>(value) * numerator;
  // Example: 1 × 6 / 4 gives (6 + 2) / 4 = 2, and −21 / 4 gives (−21 − 2) / 4 = −5.
  const long long half = denominator / 2;
  return static_cast<int>(product >= 0 ? (product + half) / denominator
                                       : (product - half) / denominator);
}

}  // namespace

QFont DialogFont(const DialogTemplate& tmpl) {
  const QString name = QString::fromStdString(tmpl.fontName);
  QFont font = name.isEmpty() || name.startsWith(QStringLiteral("MS Shell Dlg"))
                   ? QFontDatabase::systemFont(QFontDatabase::GeneralFont)
                   : QFont(name);
  if (tmpl.pointSize > 0) font.setPointSize(tmpl.pointSize);
  return font;
}

DialogBaseUnits BaseUnitsOf(const QFont& font) {
  const QFontMetrics metrics(font);
  const QString alphabet = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
  const int letters = metrics.horizontalAdvance(alphabet);
  // Measures 52 letters: 364 px gives 364 / 26 = 14, twice the average width, then (14 + 1) / 2 =
  // 7.
  return DialogBaseUnits{(letters / 26 + 1) / 2, metrics.height()};
}

QRect MapDialogRect(int x, int y, int cx, int cy, DialogBaseUnits units) {
  // With base units 7 × 16, a 200 × 100 unit dialog becomes 350 × 200 pixels.
  return QRect(ScaledRounded(x, units.x, 4), ScaledRounded(y, units.y, 8),
               ScaledRounded(cx, units.x, 4), ScaledRounded(cy, units.y, 8));
}

}  // namespace framework
