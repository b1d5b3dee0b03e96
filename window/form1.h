// The main window, Form1: every control from the stored form description, and the click handlers.
#pragma once

#include <QScrollArea>

#include "ui_form1.h"
#include "window/controls.h"

namespace detint {

// The window scrolls its controls: a window smaller than their extent, or a large picture in
// Image1, shows scroll bars, and no control moves or resizes with the window.
class TForm1 : public QScrollArea, public Ui::TForm1 {
  Q_OBJECT

 public:
  // Outer size of the window, frame included, as far as the window system lets it be set.
  static constexpr int kOuterWidth = 1667;
  static constexpr int kOuterHeight = 953;

  explicit TForm1(QWidget* parent = nullptr);

  TOpenDialog* OpenDialog1;
  TSaveDialog* SaveDialog1;

  // Click handlers. Each runs through RunCommand, which shows whatever error ends it.
  // Sender is the control clicked; no handler uses it.
  void Button1Click(QObject* Sender);  // save the displayed picture
  void Button2Click(QObject* Sender);  // load a picture
  void Button3Click(QObject* Sender);  // detect the points of the additive column
  void Button4Click(QObject* Sender);  // close the window, which ends the program
  void Button5Click(QObject* Sender);  // restore the picture as loaded
  void Button6Click(QObject* Sender);  // additive removal, measured gamma
  void Button7Click(QObject* Sender);  // multiplicative removal, measured gamma
  void Button8Click(QObject* Sender);  // detect the points of the multiplicative column
  void Button9Click(QObject* Sender);  // additive removal, sRGB
  void Button10Click(QObject* Sender); // multiplicative removal, sRGB
  void RadioGroup1Click(QObject* Sender);  // model choice: enables one pair of removal buttons

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void ConnectClick(QPushButton* button, void (TForm1::*handler)(QObject*));
  void ApplyFontHeights();
  void FitLabelsToText();
  void UseButtonFaceBackground();
  void UpdateScrollExtent();
  void FitOuterSize();

  bool outerSizeFitted_ = false;
};

}  // namespace detint
