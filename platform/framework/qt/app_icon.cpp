#include "platform/framework/qt/app_icon.h"

#include <QPainter>
#include <QPixmap>

namespace framework {
namespace {

QPixmap ChipPixmap(int size) {
  QPixmap pixmap(size, size);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.scale(size / 64.0, size / 64.0);

  // Four pins on each side, then the body over their inner ends.
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(0xC8, 0xC8, 0xC8));
  for (int pin = 0; pin < 4; ++pin) {
    const int offset = 15 + pin * 10;
    painter.drawRect(QRectF(4, offset, 12, 5));
    painter.drawRect(QRectF(48, offset, 12, 5));
  }
  const QRectF body(12, 8, 40, 48);
  painter.setBrush(QColor(0x2B, 0x2F, 0x36));
  painter.drawRoundedRect(body, 4, 4);
  // The notch at the top edge, the pin-1 dot and a label stripe.
  painter.save();
  painter.setClipRect(body);
  painter.setBrush(QColor(0x5A, 0x61, 0x6B));
  painter.drawEllipse(QPointF(32, 8), 5, 5);
  painter.restore();
  painter.setBrush(QColor(0xE0, 0xE0, 0xE0));
  painter.drawEllipse(QPointF(19, 15), 2, 2);
  painter.setBrush(QColor(0x3D, 0x9B, 0xE9));
  painter.drawRoundedRect(QRectF(20, 26, 24, 12), 2, 2);
  return pixmap;
}

}  // namespace

QIcon ApplicationIcon() {
  QIcon icon;
  for (int size : {16, 24, 32, 48, 64}) icon.addPixmap(ChipPixmap(size));
  return icon;
}

}  // namespace framework
