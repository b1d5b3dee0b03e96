// Answering a modal dialog that a command opens, with a bounded wait.
#pragma once

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QtTest>

#include <functional>

namespace detint::test {

// Watches for a modal dialog of type T while a command runs its own event loop, and hands it to
// answer, which must close it. Where none comes up within the timeout, whatever modal window is
// open is rejected or closed and the test fails, so a platform theme that shows another kind of
// dialog (or a native one) makes the test fail instead of hanging. A further modal window that
// comes up after the answer (a question the dialog asks) fails the test and is closed at once.
// Stops watching when destroyed.
template <class T>
class TModalAnswer {
 public:
  explicit TModalAnswer(std::function<void(T*)> answer, int timeoutMs = 10000)
      : answer_(std::move(answer)), timeoutMs_(timeoutMs) {
    elapsed_.start();
    timer_.setInterval(10);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
    timer_.start();
  }
  TModalAnswer(const TModalAnswer&) = delete;
  TModalAnswer& operator=(const TModalAnswer&) = delete;

  // True once a dialog of type T was found and answered.
  bool Answered() const { return answered_; }

 private:
  void Poll() {
    QWidget* modal = QApplication::activeModalWidget();
    if (answered_) {
      if (modal != nullptr && modal != answeredDialog_) {
        QTest::qFail("a further modal window came up after the answer", __FILE__, __LINE__);
        Close(modal);
      }
      return;
    }
    if (T* dialog = qobject_cast<T*>(modal)) {
      answered_ = true;
      answeredDialog_ = dialog;
      answer_(dialog);
      return;
    }
    if (elapsed_.elapsed() < timeoutMs_) return;
    timer_.stop();
    QTest::qFail(modal ? "a modal window of another kind came up" : "no modal dialog came up in time", __FILE__,
                 __LINE__);
    // Whatever holds the command up is closed; top-level dialogs too, in case none is active.
    Close(modal);
    for (QWidget* window : QApplication::topLevelWidgets()) {
      if (auto* dialog = qobject_cast<QDialog*>(window); dialog != nullptr && dialog->isVisible()) dialog->reject();
    }
  }

  static void Close(QWidget* modal) {
    if (auto* dialog = qobject_cast<QDialog*>(modal)) {
      dialog->reject();
    } else if (modal != nullptr) {
      modal->close();
    }
  }

  std::function<void(T*)> answer_;
  int timeoutMs_;
  QElapsedTimer elapsed_;
  QTimer timer_;
  bool answered_ = false;
  QPointer<QWidget> answeredDialog_;
};

}  // namespace detint::test
