// Tests of the error display: the box's text and caption rules, and the wrapper around commands.
#include "window/error_display.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QtTest>
#include <new>
#include <stdexcept>

#include "colour/errors.h"
#include "modal_wait.h"

namespace {

// Checks the text and caption made for an error and how an exception leaving a command becomes one
// call of the message box. Before each test or data row, init puts a recorder in place of the box,
// so nothing modal opens and the arguments can be read from shown_. cleanup takes the recorder
// away again, because its lambda points into the test object. The last test removes it sooner and
// answers the real box through a helper that must be waiting before the box opens.
struct Shown {
  QWidget* owner = nullptr;
  QString text;
  QString caption;
  int count = 0;
};

}  // namespace

class ErrorDisplayTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup() { detint::SetMessageBox({}); }
  void text_data();
  void text();
  void caption_data();
  void caption();
  void commandErrors_data();
  void commandErrors();
  void commandWithoutError();
  void realBox();

 private:
  Shown shown_;
};

void ErrorDisplayTest::init() {
  // Data rows run one after another on the same object, so without this reset the count of 1
  // expected for each row would fail from the second row on.
  shown_ = Shown{};
  detint::SetMessageBox([this](QWidget* owner, const QString& text, const QString& caption) {
    shown_.owner = owner;
    shown_.text = text;
    shown_.caption = caption;
    ++shown_.count;
  });
}

void ErrorDisplayTest::text_data() {
  QTest::addColumn<QByteArray>("message");
  QTest::addColumn<QString>("expected");
  QTest::newRow("ends in a Japanese character")
      << QByteArray("0 による浮動小数点数除算") << "0 による浮動小数点数除算.";
  QTest::newRow("ends in a Japanese full stop") << QByteArray("開けません。") << "開けません。.";
  QTest::newRow("ends in a blank") << QByteArray("ファイル x は開けません。 No such file ")
                                   << "ファイル x は開けません。 No such file ";
  QTest::newRow("empty") << QByteArray("") << "";
  QTest::newRow("ends in a full stop") << QByteArray("done.") << "done.";
  // This row and the next fix the rule as an ordering: a last character that sorts above the full
  // stop gets one added, while the full stop itself and what sorts below it, such as a hyphen or a
  // blank, does not.
  QTest::newRow("ends in a slash, just above the full stop") << QByteArray("a/") << "a/.";
  QTest::newRow("ends in a hyphen, just below the full stop") << QByteArray("a-") << "a-";
  QTest::newRow("ends in a letter") << QByteArray("std::bad_alloc") << "std::bad_alloc.";
}

void ErrorDisplayTest::text() {
  QFETCH(QByteArray, message);
  QFETCH(QString, expected);
  QCOMPARE(detint::ErrorText(std::string_view(message.constData(), message.size())), expected);
}

void ErrorDisplayTest::caption_data() {
  QTest::addColumn<QString>("path");
  QTest::addColumn<QString>("expected");
  QTest::newRow("plain") << "/usr/local/bin/detint"
                         << "detint";
  // The name is cut at its first dot, giving DeTint, then the letters after the first are lowered,
  // giving Detint.
  QTest::newRow("dots and capitals") << "/opt/Colour Tools/DeTint.Release.EXE"
                                     << "Detint";
  QTest::newRow("capital first letter kept") << "/x/Q"
                                             << "Q";
  QTest::newRow("non-ASCII letters") << "/x/ÉCLAIR.bin"
                                     << "Éclair";
  // The first dot is at the very start, so the cut leaves an empty caption.
  QTest::newRow("leading dot") << "/x/.hidden"
                               << "";
}

void ErrorDisplayTest::caption() {
  QFETCH(QString, path);
  QFETCH(QString, expected);
  QCOMPARE(detint::ApplicationTitle(path), expected);
}

void ErrorDisplayTest::commandErrors_data() {
  QTest::addColumn<int>("kind");
  QTest::addColumn<QString>("expected");
  QTest::newRow("detint error") << 0 << "浮動小数点数のオーバーフロー.";
  QTest::newRow("standard error") << 1 << "bad field.";
  QTest::newRow("out of memory") << 2 << QString::fromUtf8(std::bad_alloc().what()) + ".";
}

void ErrorDisplayTest::commandErrors() {
  QFETCH(int, kind);
  QFETCH(QString, expected);
  QWidget owner;
  detint::RunCommand(&owner, [&] {
    if (kind == 0) throw detint::EOverflow();
    if (kind == 1) throw std::invalid_argument("bad field");
    // Reached for kind 2; the lambda thus throws for each row, and returning from RunCommand
    // proves the exception was caught.
    throw std::bad_alloc();
  });
  QCOMPARE(shown_.count, 1);
  QCOMPARE(shown_.text, expected);
  QCOMPARE(shown_.caption, detint::ApplicationTitle(QCoreApplication::applicationFilePath()));
  // Comparing with ApplicationTitle alone would accept a wrong result on both sides; the literal
  // also ties the test to the name of its executable.
  QCOMPARE(shown_.caption, QStringLiteral("error_display_test"));
  QCOMPARE(shown_.owner, &owner);
}

void ErrorDisplayTest::commandWithoutError() {
  QWidget owner;
  bool ran = false;
  detint::RunCommand(&owner, [&] { ran = true; });
  QVERIFY(ran);
  QCOMPARE(shown_.count, 0);
}

// The box itself: modal, the stop icon, one OK button, the text and caption; closing it returns.
void ErrorDisplayTest::realBox() {
  detint::SetMessageBox({});
  QString title, text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QList<QAbstractButton*> buttons;
  bool modal = false;
  bool hasOk = false;
  // Has to exist before ShowError, which does not return until the box is closed.
  const detint::test::TModalAnswer<QMessageBox> answer([&](QMessageBox* box) {
    title = box->windowTitle();
    text = box->text();
    icon = box->icon();
    buttons = box->buttons();
    modal = box->isModal();
    QAbstractButton* ok = box->button(QMessageBox::Ok);
    hasOk = ok != nullptr;
    if (ok != nullptr) {
      ok->click();
    } else {
      // Closes a box that lacks an OK button, so that the test fails at hasOk instead of hanging.
      box->reject();
    }
  });
  detint::ShowError(nullptr, "ビットマップ画像が無効です");
  QVERIFY(answer.Answered());
  QVERIFY(hasOk);
  QCOMPARE(text, QStringLiteral("ビットマップ画像が無効です."));
  QCOMPARE(title, QStringLiteral("error_display_test"));
  QCOMPARE(icon, QMessageBox::Critical);
  QCOMPARE(buttons.size(), 1);
  QVERIFY(modal);
}

QTEST_MAIN(ErrorDisplayTest)
#include "error_display_test.moc"
