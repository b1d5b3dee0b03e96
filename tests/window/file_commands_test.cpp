// Tests of the picture slots and the load, restore and save commands, driven through the window's buttons.
#include <sys/stat.h>

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFileDialog>
#include <QImage>
#include <QtTest>
#include <cerrno>
#include <cstring>
#include <memory>

#include "files.h"
#include "modal_wait.h"
#include "picture/bmp_writer.h"
#include "resources/sample_picture.h"
#include "window_harness.h"

using namespace detint;
using namespace detint::test;

namespace {

// A small asymmetric 8-bit picture: a flipped row order, a channel swap or a lost colour table shows.
TBitmap SmallPicture() {
  TBitmap picture(3, 2, 8);
  const TColor colours[2][3] = {{0x0000FF, 0x00FF00, 0xFF0000}, {0xFFFFFF, 0x000000, 0x00FFFF}};
  for (int j = 0; j < 2; ++j) {
    for (int i = 0; i < 3; ++i) picture.SetPixel(i, j, colours[j][i]);
  }
  return picture;
}

// Fields a removal fills on the sample picture: the worked example of the additive column.
void TypeAdditivePoints(TWindowHarness& w) {
  const char* const names[] = {"Edit5", "Edit6", "Edit7", "Edit10", "Edit11", "Edit12"};
  const char* const texts[] = {"230", "220", "200", "60", "50", "40"};
  for (int k = 0; k < 6; ++k) w.Field(names[k])->setText(texts[k]);
}

}  // namespace

class FileCommandsTest : public QObject {
  Q_OBJECT

 private slots:
  void cancel_data();
  void cancel();
  void load();
  void loadFailures_data();
  void loadFailures();
  void loadWhenStarted();
  void emptyPicture();
  void restore_data();
  void restore();
  void save();
  void saveFailure();
  void saveOverReadOnlyFile_data();
  void saveOverReadOnlyFile();
  void realDialogs();
  void commandKeysFromAField();
  void busyCursorOnLargePictures();
};

void FileCommandsTest::cancel_data() {
  QTest::addColumn<QByteArray>("button");
  QTest::newRow("open dialog") << QByteArray("Button2");
  QTest::newRow("save dialog") << QByteArray("Button1");
}

void FileCommandsTest::cancel() {
  QFETCH(QByteArray, button);
  TWindowHarness w;
  const QStringList before = WindowState(w.form);
  w.Button(button.constData())->click();
  QCOMPARE(WindowState(w.form), before);
  QCOMPARE(w.boxes, QStringList());
  QVERIFY(QDir(w.dir.path()).isEmpty());
}

// A load puts the file's picture, in its own pixel format, into all three slots and sizes Image1
// to it; fields, swatches and the model choice stay as they were.
void FileCommandsTest::load() {
  TWindowHarness w;
  w.Field("Edit4")->setText("42");
  w.form.Shape1->SetBrushColor(0x123456);
  const QStringList before = WindowState(w.form);

  const TBitmap small = SmallPicture();
  const QString smallPath = w.WritePicture("small.bmp", small);
  w.Load(smallPath);
  QCOMPARE(w.boxes, QStringList());
  const QStringList after = WindowState(w.form);
  QCOMPARE(after.mid(0, 28), before.mid(0, 28));  // every field and both swatches
  for (TImage* image : {w.form.Image1, w.form.Image2, w.form.Image3}) {
    QCOMPARE(Fingerprint(image->Picture()), Fingerprint(small));
  }
  QCOMPARE(w.form.Image1->geometry(), QRect(464, 8, 3, 2));
  QCOMPARE(w.form.OpenDialog1->FileName(), smallPath);
  // The slots are independent: writing the working picture leaves the others alone.
  w.form.Image3->EditPicture().SetPixel(0, 0, 0x808080);
  QCOMPARE(w.form.Image1->Picture().Pixel(0, 0), TColor{0x0000FF});
  QCOMPARE(w.form.Image2->Picture().Pixel(0, 0), TColor{0x0000FF});

  // A picture larger than the window: the scroll range follows Image1.
  w.Load(w.WritePicture("large.bmp", TBitmap(2000, 1500, 24)));
  QCOMPARE(w.form.Image1->size(), QSize(2000, 1500));
  QCOMPARE(w.form.ClientArea->size(), QSize(464 + 2000, 8 + 1500));
  QCOMPARE(w.form.Image3->Picture().Width(), 2000);
}

void FileCommandsTest::loadFailures_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QByteArray>("bytes");  // null: no file of that name
  QTest::addColumn<QString>("expected");  // %1 the full path, %2 the system's description

  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  QImage(4, 4, QImage::Format_RGB32).save(&buffer, "PNG");
  const QByteArray eightBit = Bytes(EncodeBmp(SmallPicture()));

  QTest::newRow("missing file") << "missing.bmp" << QByteArray() << "ファイル %1 は開けません。 %2 ";
  QTest::newRow("a PNG picture") << "picture.png" << png << "ビットマップ画像が無効です.";
  QTest::newRow("header cut short") << "short.bmp" << QByteArray("BM\x10\0\0\0", 6)
                                    << "ストリームからの読み取りエラー.";
  QTest::newRow("colour table cut short")
      << "cut.bmp" << eightBit.left(14 + 40 + 100) << "ストリームからの読み取りエラー.";
  QTest::newRow("planes other than 1") << "planes.bmp" << QByteArray(eightBit).replace(26, 1, "\x02", 1)
                                       << "ビットマップ画像が無効です.";
}

// A failed load shows the file message and changes nothing; the dialog still remembers the name.
void FileCommandsTest::loadFailures() {
  QFETCH(QString, name);
  QFETCH(QByteArray, bytes);
  QFETCH(QString, expected);
  TWindowHarness w;
  const QString path = bytes.isNull() ? w.Path(name) : w.WriteFile(name, bytes);
  const QStringList before = WindowState(w.form);
  w.Load(path);
  // The description is the system's own text for the error, without its trailing full stop.
  QString description = QString::fromLocal8Bit(std::strerror(ENOENT));
  while (description.endsWith(QLatin1Char('.'))) description.chop(1);
  if (expected.contains(QLatin1String("%1"))) expected = expected.arg(QDir::cleanPath(path), description);
  QCOMPARE(w.boxes, QStringList{expected});
  QCOMPARE(WindowState(w.form), before);
  QCOMPARE(w.form.OpenDialog1->FileName(), path);

  // Given at start-up, the same file gives the same box once the loop runs, and changes nothing;
  // only a PNG file, which a file given at start-up may be, is then read as a PNG picture.
  TWindowHarness started;
  started.form.LoadWhenStarted(path);
  if (name.endsWith(".png")) {
    QTRY_VERIFY(started.form.Image1->Held().Samples() != nullptr);
    QCOMPARE(started.boxes, QStringList());
    return;
  }
  QCOMPARE(started.boxes, QStringList());
  QTRY_COMPARE(started.boxes, QStringList{expected});
  QCOMPARE(WindowState(started.form), before);
  QCOMPARE(started.form.OpenDialog1->FileName(), path);
}

// A file given at start-up is loaded once the event loop runs, as a load through the dialog
// would: into all three slots, Image1 sized to it, and the open dialog offering its name.
void FileCommandsTest::loadWhenStarted() {
  TWindowHarness w;
  const TBitmap small = SmallPicture();
  const QString path = w.WritePicture("given.bmp", small);
  const QStringList before = WindowState(w.form);
  w.form.LoadWhenStarted(path);
  QCOMPARE(WindowState(w.form), before);
  QTRY_COMPARE(Fingerprint(w.form.Image1->Picture()), Fingerprint(small));
  QCOMPARE(w.boxes, QStringList());
  QCOMPARE(Fingerprint(w.form.Image2->Picture()), Fingerprint(small));
  QCOMPARE(Fingerprint(w.form.Image3->Picture()), Fingerprint(small));
  QCOMPARE(w.form.Image1->size(), QSize(3, 2));
  QCOMPARE(w.form.OpenDialog1->FileName(), path);
}

// A zero-byte file is the empty picture: it loads, the commands work on it, and it saves as zero bytes.
void FileCommandsTest::emptyPicture() {
  TWindowHarness w;
  w.Load(w.WriteFile("empty.bmp", QByteArray("")));
  QCOMPARE(w.boxes, QStringList());
  QCOMPARE(w.form.Image1->size(), QSize(0, 0));
  for (TImage* image : {w.form.Image1, w.form.Image2, w.form.Image3}) {
    QCOMPARE(image->Picture().Width(), 0);
    QCOMPARE(image->Picture().Height(), 0);
  }

  // Detection of a picture without pixels: white point 0, black point 255.
  w.Press("Button3");
  w.Press("Button8");
  for (const char* name : {"Edit5", "Edit6", "Edit7", "Edit14", "Edit15", "Edit16"})
    QCOMPARE(w.Field(name)->text(), "0");
  for (const char* name : {"Edit10", "Edit11", "Edit12", "Edit17", "Edit18", "Edit19"})
    QCOMPARE(w.Field(name)->text(), "255");

  // A removal estimates and scans nothing; restore keeps the empty picture; saving writes zero bytes.
  TypeAdditivePoints(w);
  w.Press("Button9");
  QCOMPARE(w.Field("Edit4")->text(), "75");
  w.form.Button5->click();
  w.SaveAs(w.Path("saved"));
  QCOMPARE(w.boxes, QStringList());
  QCOMPARE(w.form.Image1->Picture().Width(), 0);
  QCOMPARE(w.form.Image1->size(), QSize(0, 0));
  QCOMPARE(FileBytes(w.Path("saved")), QByteArray(""));
}

void FileCommandsTest::restore_data() {
  QTest::addColumn<bool>("loadFirst");
  QTest::newRow("the sample, before any load") << false;
  QTest::newRow("a loaded picture") << true;
}

// Restore brings the original picture back into the displayed and working slots after a removal,
// and changes neither Image1's size nor any field.
void FileCommandsTest::restore() {
  QFETCH(bool, loadFirst);
  TWindowHarness w;
  if (loadFirst) w.Load(w.WritePicture("small.bmp", RowPicture({0x808080, 0xC86496, 0x000000, 0xFFFFFF})));
  const QString original = Fingerprint(w.form.Image2->Picture());
  const QSize size = w.form.Image1->size();
  TypeAdditivePoints(w);
  w.Press("Button9");
  QVERIFY(Fingerprint(w.form.Image1->Picture()) != original);
  const QStringList afterRemoval = WindowState(w.form);

  w.form.Button5->click();
  QCOMPARE(w.boxes, QStringList());
  QCOMPARE(WindowState(w.form), WithChanges(afterRemoval, {"Image1=" + original, "Image3=" + original}));
  QCOMPARE(w.form.Image1->size(), loadFirst ? QSize(4, 1) : QSize(1169, 825));
  QCOMPARE(size, w.form.Image1->size());
  if (!loadFirst) QCOMPARE(original, Fingerprint(SamplePicture()));
}

// Save writes the displayed picture under exactly the name given, replacing a file without a
// question; after a restore it writes the original picture.
void FileCommandsTest::save() {
  TWindowHarness w;
  const QString loaded = w.WritePicture("loaded.bmp", RowPicture({0x808080, 0xC86496, 0x283C64}));
  w.Load(loaded);
  TypeAdditivePoints(w);
  w.Press("Button9");
  const QString target = w.WriteFile("result", "an older file of that name");
  const QStringList before = WindowState(w.form);

  w.SaveAs(target);
  QCOMPARE(w.boxes, QStringList());
  QCOMPARE(FileBytes(target), Bytes(EncodeBmp(w.form.Image1->Picture())));
  QVERIFY(FileBytes(target) != FileBytes(loaded));
  QCOMPARE(WindowState(w.form), before);
  QCOMPARE(w.form.SaveDialog1->FileName(), target);

  w.form.Button5->click();
  w.SaveAs(w.Path("original"));
  QCOMPARE(FileBytes(w.Path("original")), FileBytes(loaded));
  QCOMPARE(QDir(w.dir.path()).entryList(QDir::Files), QStringList({"loaded.bmp", "original", "result"}));
}

// A name that cannot be created: the box names the full path, and nothing changes.
void FileCommandsTest::saveFailure() {
  TWindowHarness w;
  const QString target = w.Path("no folder/x.bmp");
  const QStringList before = WindowState(w.form);
  w.SaveAs(target);
  const QString expected = QStringLiteral("ファイル \"%1\" を作成できません。%2.")
                               .arg(QDir::cleanPath(target), QString::fromLocal8Bit(std::strerror(ENOENT)));
  QCOMPARE(w.boxes, QStringList{expected});
  QCOMPARE(WindowState(w.form), before);
  QCOMPARE(w.form.SaveDialog1->FileName(), target);
  QVERIFY(!QFileInfo::exists(target));
}

void FileCommandsTest::saveOverReadOnlyFile_data() {
  QTest::addColumn<uint>("uid");
  QTest::newRow("as root, or as the user running the tests") << uint(::geteuid());
  QTest::newRow("as a plain user") << uint(::geteuid() == 0 ? 65534 : ::geteuid());
}

// A file nobody may write is refused with the create message, also for root, and keeps its bytes.
void FileCommandsTest::saveOverReadOnlyFile() {
  QFETCH(uint, uid);
  TWindowHarness w;
  const QString target = w.WriteFile(QStringLiteral("locked.bmp"), QByteArray("old bytes"));
  QVERIFY(!target.isEmpty());
  QVERIFY(QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
  // Another user must reach the folder to be refused for the file and not for the folder.
  QVERIFY(::chmod(QFile::encodeName(w.dir.path()).constData(), 0777) == 0);
  const QString expected = QStringLiteral("ファイル \"%1\" を作成できません。%2.")
                               .arg(QDir::cleanPath(target), QString::fromLocal8Bit(std::strerror(EACCES)));
  // The save runs in a child process, which may switch to the other user; it reports by its status.
  const bool refused = InChildAs(uid, [&] {
    w.boxes.clear();
    const QStringList before = WindowState(w.form);
    w.SaveAs(target);
    return w.boxes == QStringList{expected} && WindowState(w.form) == before;
  });
  QVERIFY(refused);
  QCOMPARE(FileBytes(target), QByteArray("old bytes"));
  QCOMPARE(QDir(w.dir.path()).entryList(QDir::Files), QStringList{"locked.bmp"});
}

// The platform's dialogs as the commands open them: any name is taken as typed, with no extension
// added, no check that it exists and no question before replacing; each offers its last name.
void FileCommandsTest::realDialogs() {
  TForm1 form;
  QStringList boxes;
  SetMessageBox([&](QWidget*, const QString& text, const QString&) { boxes << text; });
  QTemporaryDir dir;
  struct Seen {
    QString offered;
    QString suffix;
    QStringList filters;
    bool confirmsOverwrite = true;
    bool found = false;
  };
  // Answers the next dialog with name, noting what it offered and how it is set up; gives up
  // after a while, so that a dialog that never comes up cannot hold the test.
  auto answer = [](const QString& name, Seen& seen) {
    return std::make_unique<TModalAnswer<QFileDialog>>([name, &seen](QFileDialog* dialog) {
      seen.found = true;
      seen.offered = dialog->selectedFiles().value(0);
      seen.suffix = dialog->defaultSuffix();
      seen.filters = dialog->nameFilters();
      seen.confirmsOverwrite = !dialog->testOption(QFileDialog::DontConfirmOverwrite);
      dialog->selectFile(name);
      static_cast<QDialog*>(dialog)->accept();  // as the dialog's own button does
    });
  };
  const QString saved = dir.filePath("typed name");
  const QString missing = dir.filePath("missing");

  Seen firstSave, openMissing, secondSave;
  auto watch = answer(saved, firstSave);
  form.Button1->click();
  QVERIFY(firstSave.found);
  QCOMPARE(FileBytes(saved), Bytes(EncodeBmp(SamplePicture())));

  watch = answer(missing, openMissing);
  form.Button2->click();
  QVERIFY(openMissing.found);
  QCOMPARE(boxes.size(), 1);
  QVERIFY(boxes[0].contains(missing));

  form.Image1->SetPicture(TBitmap(2, 2, 24));
  watch = answer(saved, secondSave);
  form.Button1->click();  // a question before replacing would hold the click up here
  QVERIFY(secondSave.found);
  QCOMPARE(FileBytes(saved), Bytes(EncodeBmp(TBitmap(2, 2, 24))));
  QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"typed name"});

  // The first time a dialog offers no file, only its starting folder; the two remember apart.
  QVERIFY(QFileInfo(firstSave.offered).isDir());
  QVERIFY(QFileInfo(openMissing.offered).isDir());
  QCOMPARE(secondSave.offered, saved);
  for (const Seen& seen : {firstSave, openMissing, secondSave}) {
    QCOMPARE(seen.suffix, QString());
    QCOMPARE(seen.filters, QStringList{"All Files (*)"});
  }
  QVERIFY(!firstSave.confirmsOverwrite);
  SetMessageBox({});
}

// Ctrl+O loads, Ctrl+S saves and Ctrl+Q closes while a field has the focus, typing nothing into it.
void FileCommandsTest::commandKeysFromAField() {
  TWindowHarness w;
  w.form.show();
  QVERIFY(QTest::qWaitForWindowActive(&w.form));
  QLineEdit* field = w.Field("Edit21");
  field->setFocus();
  QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(field));
  w.openAnswer = w.WritePicture("small.bmp", SmallPicture());
  QTest::keyClick(field, Qt::Key_O, Qt::ControlModifier);
  QCOMPARE(Fingerprint(w.form.Image2->Picture()), Fingerprint(SmallPicture()));
  w.saveAnswer = w.Path("saved.bmp");
  QTest::keyClick(field, Qt::Key_S, Qt::ControlModifier);
  QCOMPARE(FileBytes(w.Path("saved.bmp")), FileBytes(w.Path("small.bmp")));
  QCOMPARE(field->text(), QString("2.02334"));
  QCOMPARE(w.boxes, QStringList());
  QTest::keyClick(field, Qt::Key_Q, Qt::ControlModifier);
  QVERIFY(!w.form.isVisible());
}

// A removal on a large picture runs under the busy cursor, which is gone once it has ended; a
// small picture's commands leave the cursor alone.
void FileCommandsTest::busyCursorOnLargePictures() {
  TWindowHarness w;
  TypeAdditivePoints(w);
  QList<int> shapes;  // the cursor in force when the removal reports its transparency
  QObject::connect(w.Field("Edit4"), &QLineEdit::textChanged, [&] {
    shapes << (QApplication::overrideCursor() != nullptr ? int(QApplication::overrideCursor()->shape()) : -1);
  });
  w.Press("Button9");
  w.Load(w.WritePicture("large.bmp", TBitmap(2000, 2000, 24)));
  w.Field("Edit4")->setText("?");
  shapes.clear();
  w.Press("Button9");
  QCOMPARE(shapes, QList<int>{int(Qt::WaitCursor)});
  QCOMPARE(QApplication::overrideCursor(), nullptr);
  w.Load(w.WritePicture("small.bmp", SmallPicture()));
  w.Field("Edit4")->setText("?");
  shapes.clear();
  w.Press("Button9");
  QCOMPARE(shapes, QList<int>{-1});
  QCOMPARE(w.boxes, QStringList());
}

QTEST_MAIN(FileCommandsTest)
#include "file_commands_test.moc"
