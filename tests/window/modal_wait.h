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
// dialog (or a native one) makes the test fail instead of hanging, and so does a dialog the
// answer leaves open. A further modal window that comes up after the answer (a question the
// dialog asks) fails the test and is closed at once. Stops watching when destroyed.
template <class T>
class TModalAnswer {
 public:
  explicit TModalAnswer(std::function<void(T*)> answer, int timeoutMs = 10000)
      : answer_(std::move(answer)), timeoutMs_(timeoutMs) {
    elapsed_.start();
    // One timer answers the dialog as soon as it is up, as a person's first look would; the other
    // keeps watch meanwhile, since a timer does not fire again while its own call is running.
    poll_.setInterval(0);
    QObject::connect(&poll_, &QTimer::timeout, [this] { Poll(); });
    poll_.start();
    guard_.setInterval(10);
    QObject::connect(&guard_, &QTimer::timeout, [this] { Guard(); });
    guard_.start();
  }
  TModalAnswer(const TModalAnswer&) = delete;
  TModalAnswer& operator=(const TModalAnswer&) = delete;

  // True once a dialog of type T was found and answered.
  bool Answered() const { return answered_; }

 private:
  void Poll() {
    if (T* dialog = qobject_cast<T*>(QApplication::activeModalWidget())) {
      poll_.stop();
      answered_ = true;
      answeredDialog_ = dialog;
      answer_(dialog);
    }
  }

  void Guard() {
    QWidget* modal = QApplication::activeModalWidget();
    if (answered_ && modal != nullptr && modal != answeredDialog_) {
      QTest::qFail("a further modal window came up after the answer", __FILE__, __LINE__);
      Close(modal);
      return;
    }
    if (elapsed_.elapsed() < timeoutMs_) return;
    if (answered_ && modal == nullptr) {
      guard_.stop();
      return;
    }
    guard_.stop();
    poll_.stop();
    QTest::qFail(answered_ ? "the answered dialog stayed open"
                 : modal   ? "a modal window of another kind came up"
                           : "no modal dialog came up in time",
                 __FILE__, __LINE__);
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
  QTimer poll_;
  QTimer guard_;
  bool answered_ = false;
  QPointer<QWidget> answeredDialog_;
};

}  // namespace detint::test
