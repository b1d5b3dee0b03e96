// The results of a run, as text or as JSON.
#include "cli/report.h"

#include <array>
#include <sstream>
#include <string>

#include "cli/fit_report.h"
#include "cli/json.h"
#include "cli/scales.h"
#include "cli/utf8.h"

namespace detint::cli {

namespace {

// Formats one finished TOutcome for output, either as aligned text lines or as a single line of
// JSON, without changing it. PrintText and PrintJson choose which fields apply from the command
// and from how far the picture got, and leave the numbers to the small formatters before them.
// Where robust detection found a point, both show its unrounded mean instead of the whole-number
// point. A picture that was not loaded gives no text at all, but still gives a JSON object with
// its error.
std::string Triple(const TLevels& l) {
  std::ostringstream t;
  t << l[0] << ' ' << l[1] << ' ' << l[2];
  return t.str();
}

std::string JsonTriple(const TLevels& l) {
  std::ostringstream t;
  t << '[' << l[0] << ',' << l[1] << ',' << l[2] << ']';
  return t.str();
}

// A declared gamma to five significant digits, as the gAMA chunk holds it, with a decimal point:
// 1.0, 1.8, 2.1992.
std::string GammaText(double gamma) {
  std::ostringstream t;
  // Without the fixed flag, precision counts significant digits and trailing zeros are dropped:
  // 2.19921875 becomes 2.1992, and 1.0 becomes a bare 1.
  t.precision(5);
  t << gamma;
  std::string text = t.str();
  // The bare 1 becomes 1.0 here. The test for e keeps a very small value such as 1e-05 from
  // turning into 1e-05.0, which is not a number.
  if (text.find_first_of(".e") == std::string::npos) text += ".0";
  return text;
}

// Points as levels 0..255 whatever the picture's depth.
std::string JsonLevels(const TLevels& l, int depth) {
  // Points of 8-bit pictures are levels already and stay whole numbers; at another depth each
  // sample is converted by SampleLevelText.
  if (depth == 8) return JsonTriple(l);
  return "[" + SampleLevelText(l[0]) + "," + SampleLevelText(l[1]) + "," + SampleLevelText(l[2]) + "]";
}

// A robust mean as printed: three decimals, finer than the estimate distinguishes.
std::string Real(long double v) {
  std::ostringstream t;
  // Fixed notation keeps all three decimals and never switches to an exponent, so 254.5 prints as
  // 254.500.
  t.setf(std::ios::fixed);
  t.precision(3);
  t << static_cast<double>(v);
  return t.str();
}

// The unrounded means of a point robust detection found, divided by perLevel (257 for levels of
// 16-bit samples), separated by sep.
std::string Reals(const std::array<long double, 3>& m, long double perLevel, const char* sep) {
  // Dividing by 257 maps the 16-bit range onto levels exactly: 65535 / 257 = 255, and a mean of
  // 32896 gives 128.000. A perLevel of 1 leaves the samples as they are.
  return Real(m[0] / perLevel) + sep + Real(m[1] / perLevel) + sep + Real(m[2] / perLevel);
}

// The same rectangle reads [10,20,64,48] in JSON and 10,20 64x48 in text.
std::string Area(const TPixelRect& r, bool json) {
  std::ostringstream t;
  if (json)
    t << '[' << r.left << ',' << r.top << ',' << r.width << ',' << r.height << ']';
  else
    t << r.left << ',' << r.top << ' ' << r.width << 'x' << r.height;
  return t.str();
}

// The point as text: the robust mean where robust detection found it, the point itself otherwise.
std::string TextPoint(const TOutcome& outcome, bool white) {
  // Both tests are needed: robust results can be present while one of the two points was typed,
  // and that point must be shown as given.
  const bool robust = outcome.robust && (white ? outcome.whiteDetected : outcome.blackDetected);
  if (!robust) return Triple(white ? outcome.white : outcome.black);
  return Reals(white ? outcome.robust->white : outcome.robust->black, 1, " ");
}

// How many colour levels the estimate reported: 0 up to 3 (red, green, blue).
int LevelsKnown(const TOutcome& outcome) { return outcome.reached ? static_cast<int>(*outcome.reached) : 0; }

// Pooling is named only for a point that was not detected, and damage only for one that was.
TText PointSource(bool pooled, bool detected, bool damaged) {
  if (!detected && pooled) return Tr("(pooled over the roll)");
  return !detected ? Tr("(typed)") : damaged ? Tr("(detected in a damaged file)") : Tr("(detected)");
}

// A fit, whether of this run or from the preset, accounts for both points at once, so it is tested
// before the flags of the single point.
TText PointSource(const TSettings& settings, const TOutcome& outcome, bool white) {
  if (outcome.fit) return Tr("(fitted)");
  if (settings.fittedLight) return Tr("(fitted, from the preset)");
  return PointSource(outcome.pooled, white ? outcome.whiteDetected : outcome.blackDetected, outcome.damaged);
}

// A file name as JSON: the name, valid UTF-8 whatever its bytes, and its bytes in hexadecimal
// when they are not UTF-8, so that a script can still find the file.
std::string JsonName(const char* key, const std::string& name) {
  // The text starts with a comma so that it can follow any earlier field; a caller that puts it
  // first must cut the comma off.
  std::string text = std::string(",\"") + key + "\":" + JsonString(name);
  if (!IsUtf8(name)) text += std::string(",\"") + key + "_hex\":\"" + HexBytes(name) + "\"";
  return text;
}

}  // namespace

void PrintText(const TSettings& settings, const TOutcome& outcome, std::ostream& out) {
  // The error of an unreadable picture is not printed here, so the caller has to report it.
  if (!outcome.loaded) return;
  out << ForTerminal(outcome.input);
  // The arrow appears only once the output was written; a failed correction shows its input name
  // alone.
  if (outcome.written) out << " -> " << ForTerminal(outcome.output);
  // Each line is one message, so that a translation can align its labels as its script needs.
  out << "\n"
      << Say(outcome.depth == 16 ? Tr("  depth         %1-bit, the points are samples 0..65535", outcome.depth)
                                 : Tr("  depth         %1-bit", outcome.depth))
      << "\n";
  if (outcome.robust) {
    const TText white = Tr("white area %1", Area(outcome.robust->whiteArea, false));
    const TText black = Tr("black area %1", Area(outcome.robust->blackArea, false));
    // Only areas of detected points are named. When neither point was detected the text is empty,
    // and the line below then uses the label without a placeholder, which avoids a trailing space.
    const TText areas = outcome.whiteDetected && outcome.blackDetected ? Tr("%1, %2", white, black)
                        : outcome.whiteDetected                        ? white
                        : outcome.blackDetected                        ? black
                                                                       : TText::Literal("");
    out << Say(outcome.whiteDetected || outcome.blackDetected ? Tr("  detect        robust: %1", areas)
                                                              : Tr("  detect        robust:"))
        << "\n";
  }
  out << Say(Tr("  white point   %1 %2", TextPoint(outcome, true), PointSource(settings, outcome, true))) << "\n"
      << Say(Tr("  black point   %1 %2", TextPoint(outcome, false), PointSource(settings, outcome, false))) << "\n";
  if (outcome.fit) PrintFitText(settings, *outcome.fit, out);
  // Detection has nothing more to show; the model, the notes and the estimate belong to the other
  // commands.
  if (settings.command == TCommand::Detect) return;
  if (!outcome.model.empty()) {
    TText model = outcome.model == "profile" ? Tr("%1: %2", outcome.model, ForTerminal(outcome.profileDescription))
                                             : TText::Literal(outcome.model);
    // The gamma is wrapped around the model text built so far, so a model named gamma with 2.2
    // reads "gamma, gamma 2.2".
    if (outcome.gamma) model = Tr("%1, gamma %2", model, GammaText(*outcome.gamma));
    out << Say(Tr("  model         %1", model)) << "\n";
  }
  // Only notes are printed; the outcome's warnings do not appear in this text, while the JSON
  // carries both.
  for (const std::string& note : outcome.notes) out << Say(Tr("  note          %1", ForTerminal(note))) << "\n";
  if (outcome.reached) out << Say(Tr("  transparency  %1 %", outcome.transparency)) << "\n";
  if (const int levels = LevelsKnown(outcome); levels > 0) {
    std::string values;
    // Each value brings its own leading space, which is why the label below is padded one space
    // less than the others.
    for (int k = 0; k < levels; ++k) values += ' ' + std::to_string(outcome.colour[k]);
    out << Say(Tr("  colour       %1", values)) << "\n";
  }
}

void PrintJson(const TSettings& settings, const TOutcome& outcome, std::ostream& out, const std::string& extra) {
  const char* command = settings.command == TCommand::Detect     ? "detect"
                        : settings.command == TCommand::Additive ? "additive"
                        : settings.command == TCommand::Fit      ? "fit"
                                                                 : "multiplicative";
  // The first field of the object must not follow a comma, so the one JsonName puts in front is
  // removed.
  out << "{" << JsonName("input", outcome.input).substr(1) << ",\"command\":\"" << command << "\"";
  if (settings.command != TCommand::Detect) {
    // A fit has a model to report but no output file, so these two fields are left out for it.
    if (settings.command != TCommand::Fit)
      out << JsonName("output", outcome.output) << ",\"written\":" << (outcome.written ? "true" : "false");
    // A picture that failed before its model was known reports the model name from the settings,
    // so the field is present either way.
    out << ",\"model\":\"" << (outcome.model.empty() ? settings.modelName : outcome.model) << "\"";
    if (outcome.model == "profile") out << ",\"profile_description\":" << JsonString(outcome.profileDescription);
    if (outcome.gamma) out << ",\"gamma\":" << GammaText(*outcome.gamma);
  }
  if (outcome.loaded && outcome.robust) {
    // The detected points unrounded, each with its area; a typed point as it was given.
    const long double perLevel = outcome.depth == 16 ? 257 : 1;
    // One name yields up to three keys: white, white_detected and white_area. The area is left out
    // for a typed point, which has none.
    const auto point = [&](const char* name, bool detected, const TLevels& given, const std::array<long double, 3>& m,
                           const TPixelRect& area) {
      out << ",\"" << name << "\":" << (detected ? "[" + Reals(m, 1, ",") + "]" : JsonTriple(given)) << ",\"" << name
          << "_detected\":" << (detected ? "true" : "false");
      if (detected) out << ",\"" << name << "_area\":" << Area(area, true);
    };
    out << ",\"depth\":" << outcome.depth << ",\"detect\":\"robust\"";
    point("white", outcome.whiteDetected, outcome.white, outcome.robust->white, outcome.robust->whiteArea);
    point("black", outcome.blackDetected, outcome.black, outcome.robust->black, outcome.robust->blackArea);
    // The levels are computed from the unrounded means, not from the printed ones, so no rounding
    // is applied twice.
    out << ",\"white_levels\":"
        << (outcome.whiteDetected ? "[" + Reals(outcome.robust->white, perLevel, ",") + "]"
                                  : JsonLevels(outcome.white, outcome.depth))
        << ",\"black_levels\":"
        << (outcome.blackDetected ? "[" + Reals(outcome.robust->black, perLevel, ",") + "]"
                                  : JsonLevels(outcome.black, outcome.depth));
  } else if (outcome.loaded) {
    out << ",\"depth\":" << outcome.depth << ",\"white\":" << JsonTriple(outcome.white)
        << ",\"white_detected\":" << (outcome.whiteDetected ? "true" : "false")
        << ",\"black\":" << JsonTriple(outcome.black)
        << ",\"black_detected\":" << (outcome.blackDetected ? "true" : "false")
        << (outcome.pooled ? ",\"pooled\":true" : "")
        << ",\"white_levels\":" << JsonLevels(outcome.white, outcome.depth)
        << ",\"black_levels\":" << JsonLevels(outcome.black, outcome.depth);
  }
  if (outcome.fit) PrintFitJson(settings, *outcome.fit, out);
  // The field is written only for a damaged picture; it is true when at least one of its points
  // was detected there.
  if (outcome.loaded && outcome.damaged)
    out << ",\"detected_in_damaged_file\":" << (outcome.whiteDetected || outcome.blackDetected ? "true" : "false");
  if (!outcome.warnings.empty()) {
    out << ",\"warnings\":[";
    for (std::size_t k = 0; k < outcome.warnings.size(); ++k) out << (k ? "," : "") << JsonString(outcome.warnings[k]);
    out << "]";
  }
  if (!outcome.notes.empty()) {
    out << ",\"notes\":[";
    for (std::size_t k = 0; k < outcome.notes.size(); ++k) out << (k ? "," : "") << JsonString(outcome.notes[k]);
    out << "]";
  }
  // Transparency is written as soon as reached is set, even when no colour level is known yet.
  if (outcome.reached) out << ",\"transparency\":" << outcome.transparency;
  // The array holds only the levels that were estimated: with two known it has two elements, red
  // and green.
  if (const int levels = LevelsKnown(outcome); levels > 0) {
    out << ",\"colour\":[";
    for (int k = 0; k < levels; ++k) out << (k ? "," : "") << outcome.colour[k];
    out << "]";
  }
  out << extra;
  // The error follows only when ok is false, and the final newline keeps each picture on a line of
  // its own.
  out << ",\"ok\":" << (outcome.error ? "false" : "true");
  if (outcome.error) out << ",\"error\":" << JsonString(*outcome.error);
  out << "}\n";
}

}  // namespace detint::cli
