// The window's patches: Shift + drag adds one, the picture's menu marks or removes the one under
// the cursor, and a fit to them fills a column's point fields with the fitted points.
#include <QMenu>
#include <algorithm>
#include <iomanip>
#include <sstream>

#include "colour/sample_level.h"
#include "removal/light.h"
#include "removal/patch_fit.h"
#include "window/error_display.h"
#include "window/form1.h"
#include "window/information_box.h"

namespace detint {

namespace {

std::string Fixed(double v, int decimals) {
  std::ostringstream t;
  t.imbue(std::locale::classic());
  t << std::fixed << std::setprecision(decimals) << (v == 0 ? 0.0 : v);
  return t.str();
}

// One model's lines of the report box.
std::string ModelReport(const char* name, const std::optional<TModelFit>& fit,
                        const std::optional<removal::TFittedEstimate>& estimate, const std::string& missing) {
  std::string text = std::string(name) + ": ";
  if (!fit) return text + missing + "\n";
  text += "透明度 " + Fixed(estimate->transparency, 3) + " %, 色 " + Fixed(estimate->colour[0], 2) + " " +
          Fixed(estimate->colour[1], 2) + " " + Fixed(estimate->colour[2], 2) + "\n  RMS " + Fixed(fit->rmsLevels, 3) +
          " レベル (ΔE2000 " + Fixed(fit->rmsDeltaE, 3) + "), 最大 " + Fixed(fit->maxLevels, 3) + " レベル (ΔE2000 " +
          Fixed(fit->maxDeltaE, 3) + ")\n";
  std::string out;
  for (std::size_t k = 0; k < fit->patches.size(); ++k) {
    if (fit->patches[k].leftOut != TLeftOut::Kept) out += (out.empty() ? "" : ", ") + std::to_string(k + 1);
  }
  if (!out.empty()) text += "  除外したパッチ: " + out + "\n";
  return text;
}

}  // namespace

// The submenu joins the picture's menu when the user adds the first patch, so the menu stays as it
// was for a user who never adds one.
void TForm1::AddPatchCommands() {
  auto* menu = new QMenu(QStringLiteral("パッチ"), this);
  patchMenu_ = menu;
  const auto add = [&](const QString& text, std::function<void()> command) {
    QAction* action = menu->addAction(text);
    connect(action, &QAction::triggered, this, [this, command] { RunCommand(this, command); });
    return action;
  };
  add(QStringLiteral("白にする"), [this] { MarkPatch(TPatchKind::White); });
  add(QStringLiteral("黒にする"), [this] { MarkPatch(TPatchKind::Black); });
  add(QStringLiteral("ニュートラルにする"), [this] { MarkPatch(TPatchKind::Neutral); });
  add(QStringLiteral("削除"), [this] { MarkPatch(std::nullopt); });
  add(QStringLiteral("すべて削除"), [this] {
    patches_.clear();
    ShowPatches({});
  });
  menu->addSeparator();
  fitActions_[0] = add(QStringLiteral("加法の列に当てはめる"), [this] { FitColumn(TFitModel::Additive); });
  fitActions_[1] = add(QStringLiteral("乗法の列に当てはめる"), [this] { FitColumn(TFitModel::Multiplicative); });
  // The view sends it inside its own command wrapper.
  connect(view_, &TPictureView::PatchDrawn, this, &TForm1::AddPatch);
}

void TForm1::AddPatch(const TPixelRect& rect) {
  if (patches_.size() >= kMaxPatches) throw Exception("パッチは 1000 個までです");
  TPatch patch;
  patch.rect = rect;
  patch.kind = TPatchKind::Neutral;
  patch.where = "パッチ " + std::to_string(patches_.size() + 1);
  std::vector<TPatch> all = patches_;
  all.push_back(patch);
  try {
    CheckPatchSet(all);
  } catch (const EPatchError&) {
    throw Exception("パッチが他のパッチと重なっています");
  }
  patches_ = all;
  if (!patchMenu_->menuAction()->associatedObjects().contains(view_->ContextMenu()))
    view_->ContextMenu()->addMenu(patchMenu_);
  ShowPatches({});
}

void TForm1::MarkPatch(std::optional<TPatchKind> kind) {
  const QPoint at = view_->MenuPixel();
  const auto hit = std::find_if(patches_.begin(), patches_.end(), [&](const TPatch& p) {
    return at.x() >= p.rect.left && at.x() < p.rect.left + p.rect.width && at.y() >= p.rect.top &&
           at.y() < p.rect.top + p.rect.height;
  });
  if (hit == patches_.end()) throw Exception("カーソルの下にパッチがありません");
  if (!kind) {
    patches_.erase(hit);
  } else {
    hit->kind = *kind;
    hit->levels = *kind == TPatchKind::White ? std::array<int, 3>{255, 255, 255} : std::array<int, 3>{};
  }
  ShowPatches({});
}

void TForm1::ShowPatches(const std::vector<char>& leftOut) {
  std::vector<TImage::TPatchMark> marks;
  for (std::size_t k = 0; k < patches_.size(); ++k)
    marks.push_back({patches_[k].rect, static_cast<int>(k) + 1, k < leftOut.size() && leftOut[k] != 0});
  Image1->SetPatchMarks(std::move(marks));
}

// Fitted in the light of the model the window's choice names, from the displayed picture. The
// column's six fields show the fitted points as levels and keep them on the 16-bit scale behind
// the levels, as robust detection's means, until the user edits them.
void TForm1::FitColumn(TFitModel model) {
  if (patches_.empty()) throw Exception("パッチがありません（Shift を押しながらドラッグして加えます）");
  const TTransferModel transfer = RadioGroup1->ItemIndex() == 0 ? tmMeasuredGamma : tmSRGB;
  const TDisplayParams params = transfer == tmMeasuredGamma ? ReadDisplayParams() : TDisplayParams{};
  const removal::TLight light = removal::DisplayLight(transfer, params);
  std::vector<removal::TPatchInput> inputs;
  for (const TPatch& p : patches_) inputs.push_back({p, "", std::nullopt, true});
  const formats::TPicture& picture = Image1->Held();
  removal::TPatchFit result;
  try {
    result = removal::FitPatches(picture, inputs, light);
  } catch (const EPatchError&) {
    throw Exception("パッチが画像の外にあります");
  }
  const TCastFit& f = result.fit;
  const std::optional<TModelFit>& fit = model == TFitModel::Additive ? f.additive : f.multiplicative;
  if (!fit) throw Exception(model == TFitModel::Additive ? f.additiveMissing : f.multiplicativeMissing);

  const TColumn column = model == TFitModel::Additive ? AdditiveColumn() : MultiplicativeColumn();
  const std::array<int, 6> samples =
      removal::PointSamples(removal::AbsoluteLight(removal::PointsOf(*fit), light), light, kScale16);
  const int depth = picture.BitsPerSample() == 16 ? 16 : 8;
  for (std::size_t k = 0; k < 6; ++k) {
    QLineEdit* field = column.points[k];
    field->setText(QString::number(LevelOfSample16(samples[k])));
    exactPoints_[field] = {samples[k], field->text(), depth};
    field->setToolTip(QStringLiteral("当てはめた 16 ビットのサンプル値 %1 で除去します").arg(samples[k]));
  }
  std::vector<char> leftOut;
  for (const TPatchFit& p : fit->patches) leftOut.push_back(p.leftOut != TLeftOut::Kept);
  ShowPatches(leftOut);

  std::string report = ModelReport("加法", f.additive, result.additive, f.additiveMissing) +
                       ModelReport("乗法", f.multiplicative, result.multiplicative, f.multiplicativeMissing);
  if (f.better) {
    report += std::string("よく合うのは") + (*f.better == TFitModel::Additive ? "加法" : "乗法") + ": RMS " +
              Fixed(f.betterRms, 3) + " 対 " + Fixed(f.worseRms, 3) + " レベル (共通の " + std::to_string(f.common) +
              " パッチ)";
  }
  ShowInformation(this, QString::fromStdString(report));
}

}  // namespace detint
