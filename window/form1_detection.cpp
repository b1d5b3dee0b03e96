// The main window's choice of detection in the picture's menu, and robust detection into a column.
#include <QActionGroup>
#include <QMenu>

#include "colour/sample_level.h"
#include "removal/robust_points.h"
#include "window/form1.h"

namespace detint {

// A submenu of its own, after the picture's own entries: the exact detection is checked until the
// user chooses the robust one, so nothing changes for a user who never opens it.
void TForm1::AddDetectionChoice() {
  QMenu* menu = view_->ContextMenu();
  menu->addSeparator();
  QMenu* choice = menu->addMenu(QStringLiteral("点の検出"));
  auto* group = new QActionGroup(this);
  exactDetectionAction_ = choice->addAction(QStringLiteral("厳密（各チャンネルの最大と最小）"));
  robustDetectionAction_ = choice->addAction(QStringLiteral("頑健（最も明るい小領域と最も暗い小領域の平均）"));
  for (QAction* action : {exactDetectionAction_, robustDetectionAction_}) {
    action->setCheckable(true);
    group->addAction(action);
  }
  exactDetectionAction_->setChecked(true);
}

void TForm1::ClearAreas() { Image1->SetAreas({}); }

// Each field shows the mean as a level and keeps it on the 16-bit scale behind the level: a
// 16-bit picture's mean as its sample, an 8-bit picture's as 257 x the mean, finer than a level.
void TForm1::DetectRobustly(const TColumn& column) {
  const formats::TPicture& picture = Image1->Held();
  removal::TRobustPoints p;
  try {
    p = removal::RobustPoints(picture);
  } catch (const removal::ERobustDetection& e) {
    throw Exception("頑健な検出ができません（" + e.Message() + "）");
  }
  const int depth = picture.BitsPerSample();
  const TPoints fine = removal::FinePoints(p);
  const int samples[6] = {fine.BR, fine.BG, fine.BB, fine.DR, fine.DG, fine.DB};
  const long double means[6] = {p.white[0], p.white[1], p.white[2], p.black[0], p.black[1], p.black[2]};
  for (std::size_t k = 0; k < 6; ++k) {
    QLineEdit* field = column.points[k];
    const int level = LevelOfSample16(samples[k]);
    field->setText(QString::number(level));
    exactPoints_[field] = {samples[k], field->text(), depth == 16 ? 16 : 8};
    field->setToolTip(depth == 16
                          ? QStringLiteral("16 ビットのサンプル値 %1 で除去します").arg(samples[k])
                          : QStringLiteral("平均 %1 で除去します").arg(static_cast<double>(means[k]), 0, 'f', 3));
  }
  Image1->SetAreas({p.whiteArea, p.blackArea});
}

}  // namespace detint
