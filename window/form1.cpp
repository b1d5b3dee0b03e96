// The main window: builds the stored form, applies its fonts and background, wires the handlers.
#include "window/form1.h"

#include <QAction>
#include <QApplication>
#include <QDropEvent>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QMimeData>
#include <QTimer>

#include "colour/errors.h"
#include "colour/sample_level.h"
#include "formats/picture_writer.h"
#include "formats/sample_removal.h"
#include "removal/light.h"
#include "removal/points.h"
#include "removal/scale.h"
#include "resources/sample_picture.h"
#include "window/error_display.h"
#include "window/file_drop.h"
#include "window/other_formats.h"
#include "window/picture_file.h"

namespace detint {

TForm1::TForm1(QWidget* parent) : QScrollArea(parent) {
  setupUi(this);
  OpenDialog1 = new TOpenDialog(this);
  OpenDialog1->setObjectName(QStringLiteral("OpenDialog1"));
  SaveDialog1 = new TSaveDialog(this);
  SaveDialog1->setObjectName(QStringLiteral("SaveDialog1"));
  OpenDialog2 = new TFormatDialog(this, QFileDialog::AcceptOpen, OpenFilters());
  OpenDialog2->setObjectName(QStringLiteral("OpenDialog2"));
  SaveDialog2 = new TFormatDialog(this, QFileDialog::AcceptSave, SaveFilters());
  SaveDialog2->setObjectName(QStringLiteral("SaveDialog2"));

  ApplyFontHeights();
  FitLabelsToText();
  UseButtonFaceBackground();

  // The working picture is the one each removal writes: its storage for the next removal is made
  // ready on another thread while the window waits.
  Image3->KeepStorageReady(true);
  const TBitmap sample = SamplePicture();
  Image1->SetPicture(sample);
  Image2->SetPicture(sample);
  Image3->SetPicture(sample);

  // The scroll range follows the controls' extent, which changes when Image1 is resized.
  for (QObject* child : ClientArea->children()) {
    if (child->isWidgetType()) child->installEventFilter(this);
  }
  UpdateScrollExtent();
  // A screen smaller than the stored size gets a window that fits its available area, which
  // scrolls the controls as any window smaller than them does.
  resize(size().boundedTo(AvailableScreenSize()));

  view_ = new TPictureView(Image1, Image2, this, [this] { UpdateScrollExtent(); });
  // The pick runs inside the menu command's wrapper.
  connect(view_, &TPictureView::PointPicked, this, &TForm1::ShowPicked);
  // Drops reach the window through its viewport, as its mouse events do.
  viewport()->setAcceptDrops(true);

  ConnectClick(Button1, &TForm1::Button1Click);
  ConnectClick(Button2, &TForm1::Button2Click);
  ConnectClick(Button3, &TForm1::Button3Click);
  ConnectClick(Button4, &TForm1::Button4Click);
  ConnectClick(Button5, &TForm1::Button5Click);
  ConnectClick(Button6, &TForm1::Button6Click);
  ConnectClick(Button7, &TForm1::Button7Click);
  ConnectClick(Button8, &TForm1::Button8Click);
  ConnectClick(Button9, &TForm1::Button9Click);
  ConnectClick(Button10, &TForm1::Button10Click);
  connect(RadioGroup1, &TRadioGroup::Click, this, [this] {
    ClearAreas();
    RunCommand(this, [this] { RadioGroup1Click(RadioGroup1); });
  });
  AddDetectionChoice();
  AddPatchCommands();
  AddCommandKeys();
  AddOtherFormatKeys();
  AddLightEntry();
  KeepExactPointsUntilEdited();

  // The first control of the tab order has the focus when the window opens.
  Button2->setFocus();
}

TForm1::~TForm1() { view_->Detach(); }

// A command whose error came from a field's text leaves that field focused with its text
// selected once the box is closed, so that the user sees which one to mend.
void TForm1::ConnectClick(QPushButton* button, void (TForm1::*handler)(QObject*)) {
  connect(button, &QPushButton::clicked, this, [this, button, handler] {
    failedField_ = nullptr;
    ClearAreas();
    RunCommand(this, [&] { BusyWhile([&] { (this->*handler)(button); }); });
    if (failedField_ != nullptr) {
      failedField_->setFocus(Qt::OtherFocusReason);
      failedField_->selectAll();
      failedField_ = nullptr;
    }
  });
}

// The keys people try first press the file buttons and close the window, wherever the focus is:
// none of them types anything into a field. The picture's context menu lists them.
void TForm1::AddCommandKeys() {
  struct TKey {
    const char* text;
    Qt::Key key;
    QPushButton* button;
  };
  const TKey keys[] = {{"画像ファイルの読み込み", Qt::Key_O, Button2},
                       {"変換後の画像を名前を付けて保存", Qt::Key_S, Button1},
                       {"close", Qt::Key_Q, Button4}};
  QMenu* menu = view_->ContextMenu();
  fileCommandsSeparator_ = menu->addSeparator();
  for (const TKey& k : keys) {
    auto* action = new QAction(QString::fromUtf8(k.text), this);
    action->setShortcut(QKeySequence(Qt::CTRL | k.key));
    action->setShortcutContext(Qt::WindowShortcut);
    action->setShortcutVisibleInContextMenu(true);
    addAction(action);
    menu->addAction(action);
    QPushButton* button = k.button;
    connect(action, &QAction::triggered, this, [button] { button->click(); });
  }
}

namespace {

// Runs work under the busy cursor when busy is true; the cursor comes back however work ends.
void RunBusy(bool busy, const std::function<void()>& work) {
  if (!busy) {
    work();
    return;
  }
  QApplication::setOverrideCursor(Qt::WaitCursor);
  struct TRestore {
    ~TRestore() { QApplication::restoreOverrideCursor(); }
  } restore;
  work();
}

}  // namespace

// The busy cursor shows while a command works on a picture large enough to take a noticeable time.
void TForm1::BusyWhile(const std::function<void()>& command) {
  const TBitmap& shown = Image1->Picture();
  RunBusy(std::int64_t{shown.Width()} * shown.Height() >= kBusyPixels, command);
}

// A file large enough to take a noticeable time to read shows the busy cursor while it loads.
void TForm1::BusyWhileLoading(const QString& fileName, const std::function<void()>& load) {
  RunBusy(QFileInfo(fileName).size() >= kBusyFileBytes, load);
}

// ---- Handlers ----

void TForm1::RadioGroup1Click(QObject* /*Sender*/) {
  // Item 0 is the measured-gamma model, item 1 sRGB; each enables its own pair of removals.
  const bool measuredGamma = RadioGroup1->ItemIndex() == 0;
  Button6->setEnabled(measuredGamma);
  Button7->setEnabled(measuredGamma);
  Button9->setEnabled(!measuredGamma);
  Button10->setEnabled(!measuredGamma);
}

void TForm1::Button4Click(QObject* /*Sender*/) {
  // As the window's own close button: the main window closing ends the event loop.
  close();
}

// ---- Fields ----

namespace {

void SetNumber(QLineEdit* field, std::int64_t value) { field->setText(QString::fromStdString(IntToStr(value))); }

}  // namespace

void TForm1::SetFormatSource(TFormatSource source) {
  formatSource_ = source ? std::move(source) : TFormatSource(UserFormatSettings);
}

TForm1::TColumn TForm1::AdditiveColumn() const {
  return {{Edit5, Edit6, Edit7, Edit10, Edit11, Edit12}, Edit4, {Edit1, Edit2, Edit3}, Shape1};
}

TForm1::TColumn TForm1::MultiplicativeColumn() const {
  return {{Edit14, Edit15, Edit16, Edit17, Edit18, Edit19}, Edit20, {Edit8, Edit9, Edit13}, Shape2};
}

std::int32_t TForm1::ReadInteger(QLineEdit* field) {
  failedField_ = field;
  const std::int32_t value = StrToInt(field->text().toStdString());
  failedField_ = nullptr;
  return value;
}

// The decimal separator is asked for at each conversion, so a change of the regional settings
// while the window is open applies to the next field read.
double TForm1::ReadReal(QLineEdit* field) {
  failedField_ = field;
  const double value = StrToFloat(field->text().toStdString(), formatSource_());
  failedField_ = nullptr;
  return value;
}

// Gammas first, then the maximum luminances, each converted right after it is read.
TDisplayParams TForm1::ReadDisplayParams() {
  TDisplayParams params;
  params.gammaR = ReadReal(Edit21);
  params.gammaG = ReadReal(Edit22);
  params.gammaB = ReadReal(Edit23);
  params.maxR = ReadReal(Edit24);
  params.maxG = ReadReal(Edit25);
  params.maxB = ReadReal(Edit26);
  return params;
}

// The white point, then the black point; the first text that does not convert ends the command.
TPoints TForm1::ReadPoints(const TColumn& column) {
  TPoints points;
  points.BR = ReadInteger(column.points[0]);
  points.BG = ReadInteger(column.points[1]);
  points.BB = ReadInteger(column.points[2]);
  points.DR = ReadInteger(column.points[3]);
  points.DG = ReadInteger(column.points[4]);
  points.DB = ReadInteger(column.points[5]);
  return points;
}

// Each result goes into its field as soon as the estimate has it, so an error in a later step
// leaves the earlier results on show.
void TForm1::ShowReported(const TColumn& column, TReportStage stage, std::int64_t Trounded, int STR, int STG, int STB) {
  switch (stage) {
    case TReportStage::Transparency:
      SetNumber(column.transparency, Trounded);
      break;
    case TReportStage::Red:
      SetNumber(column.levels[0], STR);
      break;
    case TReportStage::Green:
      SetNumber(column.levels[1], STG);
      break;
    case TReportStage::Blue:
      SetNumber(column.levels[2], STB);
      break;
  }
}

// ---- Picked points ----

// The mean levels go into the column's three fields of the row, as plain decimal text; no
// colour command runs.
void TForm1::ShowPicked(TPictureView::TPointRow row, const std::array<int, 3>& levels,
                        const std::array<int, 3>& samples) {
  ClearAreas();
  const bool additive = row == TPictureView::AdditiveWhite || row == TPictureView::AdditiveBlack;
  const bool white = row == TPictureView::AdditiveWhite || row == TPictureView::MultiplicativeWhite;
  const TColumn column = additive ? AdditiveColumn() : MultiplicativeColumn();
  const std::size_t first = white ? 0 : 3;
  const int depth = Image1->Held().BitsPerSample();
  for (std::size_t k = 0; k < 3; ++k) ShowPoint(column.points[first + k], levels[k], samples[k], depth);
}

void TForm1::ShowPoint(QLineEdit* field, int level, int sample, int depth) {
  SetNumber(field, level);
  if (depth != 16) {
    exactPoints_.erase(field);
    field->setToolTip(QString());
    return;
  }
  exactPoints_[field] = {sample, field->text(), 16};
  field->setToolTip(QStringLiteral("16 ビットのサンプル値 %1 で除去します").arg(sample));
}

// Only the user's own edits let go of the sample: the texts the window writes itself do not.
void TForm1::KeepExactPointsUntilEdited() {
  for (const TColumn& column : {AdditiveColumn(), MultiplicativeColumn()}) {
    for (QLineEdit* field : column.points) {
      connect(field, &QLineEdit::textEdited, this, [this, field] {
        exactPoints_.erase(field);
        field->setToolTip(QString());
      });
    }
  }
}

// The points on the 16-bit scale, each field still showing the text it was filled with taking its
// exact sample.
TPoints TForm1::WithExactPoints(const TColumn& column, TPoints points, int depth) const {
  int* const values[6] = {&points.BR, &points.BG, &points.BB, &points.DR, &points.DG, &points.DB};
  for (std::size_t k = 0; k < 6; ++k) {
    const auto exact = exactPoints_.find(column.points[k]);
    if (exact != exactPoints_.end() && exact->second.text == column.points[k]->text() && exact->second.depth == depth)
      *values[k] = exact->second.sample;
  }
  return points;
}

// Whether a field of the column still shows a level with an exact point of a picture of depth behind it.
bool TForm1::HasExactPoints(const TColumn& column, int depth) const {
  for (QLineEdit* field : column.points) {
    const auto exact = exactPoints_.find(field);
    if (exact != exactPoints_.end() && exact->second.text == field->text() && exact->second.depth == depth) return true;
  }
  return false;
}

// ---- Colour commands ----

// Detection works on the working picture, which it shows first: after a removal that failed in
// its scan, that is the partly corrected picture.
void TForm1::Detect(const TColumn& column) {
  Image1->CopyFrom(*Image3);
  if (robustDetectionAction_->isChecked()) return DetectRobustly(column);
  const formats::TPicture& picture = Image1->Held();
  const int depth = picture.BitsPerSample();
  const TPoints samples = removal::DetectedPoints(picture, 0);
  const TPoints levels = removal::AsLevels(picture, samples);
  ShowPoint(column.points[0], levels.BR, samples.BR, depth);
  ShowPoint(column.points[1], levels.BG, samples.BG, depth);
  ShowPoint(column.points[2], levels.BB, samples.BB, depth);
  ShowPoint(column.points[3], levels.DR, samples.DR, depth);
  ShowPoint(column.points[4], levels.DG, samples.DG, depth);
  ShowPoint(column.points[5], levels.DB, samples.DB, depth);
}

void TForm1::Button3Click(QObject* /*Sender*/) { Detect(AdditiveColumn()); }
void TForm1::Button8Click(QObject* /*Sender*/) { Detect(MultiplicativeColumn()); }

namespace {

// A point typed as the level L stands for the sample 257 x L of a 16-bit picture.
TPoints OnPictureScale(const TPoints& levels, int depth) {
  try {
    return removal::OnScale(levels, 8, depth);
  } catch (const removal::EScaleError& e) {
    throw Exception("点の値 " + std::to_string(e.Level()) + " は16ビットの画像では範囲外です");
  }
}

// An estimated colour level as the fields show it: a 16-bit sample as its level.
int ShownLevel(int level, int depth) { return depth == 16 ? LevelOfSample16(level) : level; }

}  // namespace

// Every field is read before anything is computed: the gammas and maxima for the measured-gamma
// pair, then the column's points; the black point is read and converted for the filter too, though
// the filter does not depend on it, so a bad text there still ends the command. The removal reads
// the displayed picture and writes the working one; the displayed picture changes only once the
// last pixel is done. A picture of samples keeps its own: a 16-bit picture's typed point L is the
// sample 257 x L, a detected or picked one the exact sample behind its level, and its samples are
// corrected with the 16-bit tables, into the storage Image3 keeps ready. The sRGB pair corrects
// in the picture's own light, where it declares one and the user has not switched back to sRGB.
void TForm1::RemoveWith(removal::TRemovalKind kind, TTransferModel model) {
  const TColumn column = kind == removal::TRemovalKind::Additive ? AdditiveColumn() : MultiplicativeColumn();
  const TDisplayParams params = model == tmMeasuredGamma ? ReadDisplayParams() : TDisplayParams{};
  const TPoints points = ReadPoints(column);
  const int depth = Image1->Held().BitsPerSample();
  const auto report = [&](TReportStage stage, std::int64_t Trounded, int STR, int STG, int STB) {
    ShowReported(column, stage, Trounded, ShownLevel(STR, depth), ShownLevel(STG, depth), ShownLevel(STB, depth));
  };
  const removal::TLight light = model == tmSRGB ? SrgbPairLight() : removal::DisplayLight(model, params);
  // An 8-bit picture whose fields still show robust means is estimated from the means, a typed
  // level L with them as the sample 257 x L.
  const removal::TCorrection correction =
      depth != 16 && HasExactPoints(column, 8)
          ? removal::EstimateFine(kind, WithExactPoints(column, OnPictureScale(points, 16), 8), light, depth, report,
                                  tables16_)
          : removal::Estimate(kind, depth == 16 ? WithExactPoints(column, OnPictureScale(points, depth)) : points,
                              light, depth, report, tables16_);
  column.swatch->SetBrushColor(correction.Swatch());
  Image3->SetCorrected(*Image1, correction);
  Image1->CopyFrom(*Image3);
}

void TForm1::Button6Click(QObject* /*Sender*/) { RemoveWith(removal::TRemovalKind::Additive, tmMeasuredGamma); }
void TForm1::Button9Click(QObject* /*Sender*/) { RemoveWith(removal::TRemovalKind::Additive, tmSRGB); }
void TForm1::Button7Click(QObject* /*Sender*/) { RemoveWith(removal::TRemovalKind::Multiplicative, tmMeasuredGamma); }
void TForm1::Button10Click(QObject* /*Sender*/) { RemoveWith(removal::TRemovalKind::Multiplicative, tmSRGB); }

}  // namespace detint
