// The workbench's colours are 24-bit blue-green-red values ($00BBGGRR): their
// Qt colours, and a widget's background set from one (the window's normal
// colour for wb::kWindowColor). The value applied is kept in the widget's
// property "bgr" so tests can read what is shown.
#pragma once

#include <QColor>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <cstdint>

#include "workbench/domain/variable.h"

namespace wb::ui {

inline QColor FromBgr(std::uint32_t bgr) {
  return QColor(static_cast<int>(bgr & 0xFFu), static_cast<int>((bgr >> 8) & 0xFFu),
                static_cast<int>((bgr >> 16) & 0xFFu));
}

inline void SetBackground(QWidget* w, std::uint32_t bgr) {
  w->setProperty("bgr", QVariant::fromValue<uint>(bgr));
  if (bgr == wb::kWindowColor) {
    w->setStyleSheet(QString());
    return;
  }
  w->setStyleSheet(QString("%1 { background-color: %2; }")
                       .arg(QString::fromLatin1(w->metaObject()->className()),
                            FromBgr(bgr).name()));
}

inline std::uint32_t Background(const QWidget* w) {
  const QVariant v = w->property("bgr");
  return v.isValid() ? v.toUInt() : wb::kWindowColor;
}

}  // namespace wb::ui
