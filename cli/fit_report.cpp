// A fit's report: text for people, JSON for scripts.
#include "cli/fit_report.h"

#include <iomanip>
#include <optional>
#include <sstream>
#include <string>

#include "cli/json.h"
#include "cli/utf8.h"
#include "fields/patches.h"

namespace detint::cli {

namespace {

// The fixed name for JSON, which must stay the same in every language; ModelText gives the
// translatable one.
const char* ModelName(TFitModel m) { return m == TFitModel::Additive ? "additive" : "multiplicative"; }

// The model's name as the text report says it.
TText ModelText(TFitModel m) { return m == TFitModel::Additive ? Tr("additive") : Tr("multiplicative"); }

// The classic locale keeps the decimal point a point and leaves out digit grouping whatever the
// global locale is, as JSON needs. Fixed(2.5, 3) gives "2.500".
std::string Fixed(double v, int decimals) {
  std::ostringstream t;
  t.imbue(std::locale::classic());
  t << std::fixed << std::setprecision(decimals) << (v == 0 ? 0.0 : v);  // no "-0.000"
  return t.str();
}

// The separator goes between the values only, so the same helper serves text and JSON arrays: 1,
// 2.5 and 3 with two decimals and " " give "1.00 2.50 3.00".
std::string Reals(const std::array<double, 3>& v, int decimals, const char* sep) {
  return Fixed(v[0], decimals) + sep + Fixed(v[1], decimals) + sep + Fixed(v[2], decimals);
}

// The fixed names of the kinds for JSON. The switch has no default, so a compiler that checks enum
// switches can point out a kind added later; until it gets a case it would be reported as
// "colour".
const char* KindName(TPatchKind kind) {
  switch (kind) {
    case TPatchKind::White:
      return "white";
    case TPatchKind::Black:
      return "black";
    case TPatchKind::Neutral:
      return "neutral";
    case TPatchKind::Grey:
      return "grey";
    case TPatchKind::Colour:
      break;
  }
  return "colour";
}

// The kind of a patch as the text report says it.
TText KindText(TPatchKind kind) {
  // Keep these cases in step with KindName, which names the same kinds for scripts.
  switch (kind) {
    case TPatchKind::White:
      return Tr("white");
    case TPatchKind::Black:
      return Tr("black");
    case TPatchKind::Neutral:
      return Tr("neutral");
    case TPatchKind::Grey:
      return Tr("grey");
    case TPatchKind::Colour:
      break;
  }
  return Tr("colour");
}

// "5 (A05 at 100,40)": a patch by number, name and position.
TText PatchName(const TSettings& settings, std::size_t k) {
  // k counts from 0 and the report from 1, so the patch at index 4 is shown as 5. A patch without
  // a name shows its position alone.
  const TPatchInput& p = settings.patches.patches[k];
  if (p.name.empty()) return Tr("%1 (at %2,%3)", k + 1, p.patch.rect.left, p.patch.rect.top);
  return Tr("%1 (%2 at %3,%4)", k + 1, p.name, p.patch.rect.left, p.patch.rect.top);
}

// A kept patch would also get the residual text, so callers test for Kept before they ask for the
// reason.
TText Why(TLeftOut l) {
  switch (l) {
    case TLeftOut::Share:
      return Tr("its mean left out too many pixels");
    case TLeftOut::Clipped:
      return Tr("it is clipped in every channel");
    case TLeftOut::Kept:
    case TLeftOut::Residual:
      break;
  }
  return Tr("its residual is beyond the rule");
}

// The JSON counterpart of Why, with the same rule: Kept falls through to "residual" and must be
// ruled out first.
const char* WhyKey(TLeftOut l) {
  return l == TLeftOut::Share ? "share" : l == TLeftOut::Clipped ? "clipped" : "residual";
}

// Untranslated names for JSON, in the channel order by which the clipped flags are indexed.
const char* const kChannelNames[3] = {"red", "green", "blue"};

// "red, blue": the channels clipped across a patch, as the text report says them.
TText ClippedText(const std::array<bool, 3>& clipped) {
  const TText names[3] = {Tr("red"), Tr("green"), Tr("blue")};
  std::optional<TText> t;
  for (int c = 0; c < 3; ++c) {
    // The list grows by nesting: with red and blue clipped, t is first "red", then "%1, %2" filled
    // with "red" and "blue".
    if (clipped[c]) t = t ? Tr("%1, %2", *t, names[c]) : names[c];
  }
  // With no channel clipped this is a default TText, which PrintFitText recognises by its null Id
  // and prints nothing for.
  return t.value_or(TText());
}

// Writes one model's block of the text report, or the single line saying why it is missing. The
// estimate is read without a check whenever the fit is set, so the two must be given together.
void ModelText(const TSettings& settings, TFitModel model, const std::optional<TModelFit>& fit,
               const std::optional<TFittedEstimate>& estimate, const std::string& missing, std::ostream& out) {
  const auto line = [&](const TText& what) {
    return Say(model == TFitModel::Additive ? Tr("  additive      %1", what) : Tr("  multiplicative %1", what));
  };
  if (!fit) {
    out << line(Tr("cannot be fitted: %1", missing)) << "\n";
    return;
  }
  out << line(Tr("transparency %1 %, colour %2", Fixed(estimate->transparency, 3), Reals(estimate->colour, 2, " ")))
      << "\n"
      << Say(Tr("                RMS %1 levels (dE2000 %2), largest %3 levels (dE2000 %4), %5 of %6 patches",
                Fixed(fit->rmsLevels, 3), Fixed(fit->rmsDeltaE, 3), Fixed(fit->maxLevels, 3), Fixed(fit->maxDeltaE, 3),
                fit->kept, fit->patches.size()))
      << "\n";
  // The model's patches run parallel to those of the settings, so k finds both the reason here and
  // the name in PatchName.
  for (std::size_t k = 0; k < fit->patches.size(); ++k) {
    if (fit->patches[k].leftOut == TLeftOut::Kept) continue;
    out << Say(Tr("                left out: patch %1, %2", PatchName(settings, k), Why(fit->patches[k].leftOut)))
        << "\n";
  }
}

// Begins with a comma, so a member must already stand before it in the enclosing object. A model
// that was not fitted still gets its key, holding only the reason under "missing".
void ModelJson(const char* key, const std::optional<TModelFit>& fit, const std::optional<TFittedEstimate>& estimate,
               const std::string& missing, std::ostream& out) {
  out << ",\"" << key << "\":{";
  if (!fit) {
    out << "\"missing\":" << JsonString(missing) << "}";
    return;
  }
  out << "\"transparency\":" << Fixed(estimate->transparency, 6) << ",\"colour\":[" << Reals(estimate->colour, 4, ",")
      << "],\"white_light\":[" << Reals(fit->white, 9, ",") << "],\"black_light\":[" << Reals(fit->black, 9, ",")
      << "],\"rms\":" << Fixed(fit->rmsLevels, 6) << ",\"max\":" << Fixed(fit->maxLevels, 6)
      << ",\"rms_delta_e\":" << Fixed(fit->rmsDeltaE, 6) << ",\"max_delta_e\":" << Fixed(fit->maxDeltaE, 6)
      << ",\"kept\":" << fit->kept << ",\"left_out\":[";
  // A flag rather than k decides the comma, since the first patch left out need not be patch 1:
  // with patches 2 and 5 left out the array is [2,5].
  bool first = true;
  for (std::size_t k = 0; k < fit->patches.size(); ++k) {
    if (fit->patches[k].leftOut == TLeftOut::Kept) continue;
    out << (first ? "" : ",") << k + 1;
    first = false;
  }
  out << "]}";
}

// One model's result for patch k, as a further member of that patch's object. A missing model adds
// no key here; its reason is given once by ModelJson.
void PatchJson(const char* key, const std::optional<TModelFit>& fit, std::size_t k, std::ostream& out) {
  if (!fit) return;
  const TPatchFit& p = fit->patches[k];
  out << ",\"" << key << "\":{\"residual\":[" << Reals(p.residual, 4, ",") << "],\"levels\":" << Fixed(p.levels, 4)
      << ",\"delta_e\":" << Fixed(p.deltaE, 4) << ",\"left_out\":" << (p.leftOut != TLeftOut::Kept ? "true" : "false");
  // The reason is written only for a patch left out, because WhyKey has no answer of its own for a
  // kept one.
  if (p.leftOut != TLeftOut::Kept) out << ",\"why\":\"" << WhyKey(p.leftOut) << "\"";
  out << "}";
}

}  // namespace

// Writes the summary, both models, their comparison if there is one, then a line for each patch.
// The measurements must be in the order of the settings' patches, as k indexes both.
void PrintFitText(const TSettings& settings, const TFitOutcome& fit, std::ostream& out) {
  const TCastFit& f = fit.fit;
  // No model is named when none supplied the points, as when the command's own model could not be
  // fitted.
  out << Say(fit.used ? Tr("  fit           %1 patches; the points are the %2 fit's", fit.measured.size(),
                           ModelText(*fit.used))
                      : Tr("  fit           %1 patches", fit.measured.size()))
      << "\n";
  ModelText(settings, TFitModel::Additive, f.additive, fit.additive, f.additiveMissing, out);
  ModelText(settings, TFitModel::Multiplicative, f.multiplicative, fit.multiplicative, f.multiplicativeMissing, out);
  if (f.better) {
    const TFitModel worse = *f.better == TFitModel::Additive ? TFitModel::Multiplicative : TFitModel::Additive;
    out << Say(Tr("  better        %1: RMS %2 levels against %3 for %4, over the %5 patches both kept",
                  ModelText(*f.better), Fixed(f.betterRms, 3), Fixed(f.worseRms, 3), ModelText(worse), f.common))
        << "\n";
  }
  for (std::size_t k = 0; k < fit.measured.size(); ++k) {
    const TPatchInput& p = settings.patches.patches[k];
    std::ostringstream number;
    // Number and name are joined before they are inserted, because setw applies to one insertion
    // only. Patch 5 named A05 becomes "5 A05" and three spaces; a longer text is not cut.
    number << std::left << std::setw(8) << (std::to_string(k + 1) + (p.name.empty() ? "" : " " + p.name));
    // The part of PatchText before '=' is printed, or the whole text if it has none. leftOut is a
    // share, so 0.125 is shown as 12.5 %. The line is left open for the clipped channels and the
    // residuals.
    out << Say(Tr("  patch %1%2 %3: measured %4, %5 % of pixels left out", number.str(),
                  PatchText(p.patch).substr(0, PatchText(p.patch).find('=')), KindText(p.patch.kind),
                  Reals(fit.measured[k].levels, 2, " "), Fixed(fit.measured[k].leftOut * 100, 1)));
    if (const TText clipped = ClippedText(fit.measured[k].clipped); clipped.Id() != nullptr)
      out << Say(Tr(", clipped in %1", clipped));
    // Appends one model's residual to the open patch line, and nothing if that model was not
    // fitted. Patches left out show theirs too, marked as such.
    const auto residual = [&](TFitModel model, const std::optional<TModelFit>& m) {
      if (!m) return;
      const TPatchFit& r = m->patches[k];
      out << Say(
          r.leftOut != TLeftOut::Kept
              ? Tr("; %1 %2 levels, dE2000 %3 (left out)", ModelText(model), Fixed(r.levels, 2), Fixed(r.deltaE, 2))
              : Tr("; %1 %2 levels, dE2000 %3", ModelText(model), Fixed(r.levels, 2), Fixed(r.deltaE, 2)));
    };
    residual(TFitModel::Additive, f.additive);
    residual(TFitModel::Multiplicative, f.multiplicative);
    out << "\n";
  }
}

// Continues a JSON object that the caller has opened and must close: the output begins with a
// comma and closes only the "fit" object.
void PrintFitJson(const TSettings& settings, const TFitOutcome& fit, std::ostream& out) {
  const TCastFit& f = fit.fit;
  out << ",\"fit\":{\"patches\":[";
  for (std::size_t k = 0; k < fit.measured.size(); ++k) {
    const TPatchInput& p = settings.patches.patches[k];
    const TPixelRect& r = p.patch.rect;
    out << (k ? "," : "") << "{\"number\":" << k + 1;
    if (!p.name.empty()) out << ",\"name\":" << JsonString(p.name);
    out << ",\"area\":[" << r.left << "," << r.top << "," << r.width << "," << r.height << "],\"kind\":\""
        << KindName(p.patch.kind) << "\",\"measured\":[" << Reals(fit.measured[k].levels, 4, ",")
        << "],\"left_out_share\":" << Fixed(fit.measured[k].leftOut, 6) << ",\"clipped\":[";
    // n counts the names written, not the channels passed, so no comma comes before the first:
    // green and blue clipped give "green","blue".
    for (int c = 0, n = 0; c < 3; ++c) {
      if (fit.measured[k].clipped[c]) out << (n++ ? "," : "") << "\"" << kChannelNames[c] << "\"";
    }
    out << "]";
    PatchJson("additive", f.additive, k, out);
    PatchJson("multiplicative", f.multiplicative, k, out);
    out << "}";
  }
  out << "]";
  ModelJson("additive", f.additive, fit.additive, f.additiveMissing, out);
  ModelJson("multiplicative", f.multiplicative, fit.multiplicative, f.multiplicativeMissing, out);
  // "better" and its figures, like "used" below, are left out altogether when unset, so a script
  // has to test for the keys.
  if (f.better) {
    out << ",\"better\":\"" << ModelName(*f.better) << "\",\"better_rms\":" << Fixed(f.betterRms, 6)
        << ",\"worse_rms\":" << Fixed(f.worseRms, 6) << ",\"common\":" << f.common;
  }
  if (fit.used) out << ",\"used\":\"" << ModelName(*fit.used) << "\"";
  out << "}";
}

}  // namespace detint::cli
