// Tests that Qt's own dialogs speak the user's language once its translations are installed.
#include "window/translations.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTranslator>
#include <QtTest>

// Builds Qt's message box and file dialog with a Japanese translator installed and looks for a
// Japanese text among their widgets, then checks that a locale without a catalogue leaves the
// English text. Each row of the data slot runs the Japanese test once, picking the dialog by its
// key.
class TranslationsTest : public QObject {
  Q_OBJECT

 private slots:
  void japanese_data();
  void japanese();
  void localeWithoutTranslations();
};

void TranslationsTest::japanese_data() {
  QTest::addColumn<QString>("dialog");
  QTest::addColumn<QString>("text");  // a text the dialog shows under a Japanese locale
  QTest::newRow("open dialog, cancel button") << "open"
                                              << "キャンセル";
  QTest::newRow("save dialog, cancel button") << "save"
                                              << "キャンセル";
  QTest::newRow("message box, cancel button") << "box"
                                              << "キャンセル";
}

void TranslationsTest::japanese() {
  QFETCH(QString, dialog);
  QFETCH(QString, text);
  // Installed before a dialog is built, because the dialogs fetch their button texts as they are
  // set up.
  QTranslator* translator = detint::InstallQtTranslations(QLocale(QLocale::Japanese, QLocale::Japan));
  QVERIFY2(translator, "Qt's Japanese translations are missing: run scripts/setup.sh as root");
  QStringList shown;
  if (dialog == "box") {
    QMessageBox box(QMessageBox::Critical, "Detint", "text", QMessageBox::Ok | QMessageBox::Cancel);
    for (QAbstractButton* button : box.buttons()) shown << button->text();
  } else {
    QFileDialog chooser;
    // Only Qt's own dialog has child widgets to search; a native one would leave nothing to
    // collect.
    chooser.setOption(QFileDialog::DontUseNativeDialog);
    chooser.setAcceptMode(dialog == "open" ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    for (QAbstractButton* button : chooser.findChildren<QAbstractButton*>()) shown << button->text();
    for (QLabel* label : chooser.findChildren<QLabel*>()) shown << label->text();
  }
  // Done before the check below, which returns from the function on failure: a translator left
  // installed would turn the next test's "Cancel" into Japanese.
  QCoreApplication::removeTranslator(translator);
  delete translator;
  // Matches a whole entry, so "キャンセル" inside a longer text does not count.
  QVERIFY2(shown.contains(text), qPrintable(shown.join(" | ")));
}

// A language Qt has no catalogue for installs nothing, and the texts stay as Qt writes them.
void TranslationsTest::localeWithoutTranslations() {
  QCOMPARE(detint::InstallQtTranslations(QLocale(QLocale::Zulu, QLocale::SouthAfrica)), nullptr);
  QMessageBox box(QMessageBox::Critical, "Detint", "text", QMessageBox::Cancel);
  QCOMPARE(box.buttons().first()->text(), QString("Cancel"));
}

QTEST_MAIN(TranslationsTest)
#include "translations_test.moc"
