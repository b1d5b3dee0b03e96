// The window shown on screen for tests that draw, point, drag, turn the wheel and drop files on it.
#pragma once

#include <QApplication>
#include <QMimeData>
#include <QUrl>
#include <QtTest>

#include "window_harness.h"

namespace detint::test {

// Drops one file on the window as a file manager does, and lets the load run.
inline void DropFile(TWindowHarness& w, const QString& path) {
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(path)});
  const QPoint at = w.form.viewport()->rect().center();
  QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(w.form.viewport(), &enter);
  QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(w.form.viewport(), &drop);
  QApplication::processEvents();
}

// The shown window, with its file dialogs and error box replaced.
struct TShownHarness : TWindowHarness {
  TShownHarness() {
    form.show();
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    QApplication::processEvents();
  }
  QImage Drawn() { return form.Image1->grab().toImage().convertToFormat(QImage::Format_RGB32); }
  void Mouse(QEvent::Type type, QPoint pos, Qt::MouseButtons buttons) {
    QMouseEvent event(type, QPointF(pos), form.Image1->mapToGlobal(QPointF(pos)),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(form.Image1, &event);
  }
  // The left button down at from and up at to (QTest would take the point 0, 0 for the centre).
  void Drag(QPoint from, QPoint to) {
    Mouse(QEvent::MouseButtonPress, from, Qt::LeftButton);
    Mouse(QEvent::MouseMove, (from + to) / 2, Qt::LeftButton);
    Mouse(QEvent::MouseButtonRelease, to, {});
  }
  void Wheel(QPoint pos, int notches, Qt::KeyboardModifiers modifiers = Qt::ControlModifier) {
    QWheelEvent wheel(pos, form.Image1->mapToGlobal(QPointF(pos)), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                      modifiers, Qt::NoScrollPhase, false);
    QApplication::sendEvent(form.Image1, &wheel);
  }
  void Drop(const QString& path) { DropFile(*this, path); }
};

}  // namespace detint::test
