// One run of detint-cli: options in, pictures detected or corrected, results printed.
#include "cli/run.h"

#include <sys/stat.h>

#include <array>
#include <filesystem>
#include <optional>
#include <ostream>
#include <set>
#include <sstream>

#include "cli/clipped_points.h"
#include "cli/json.h"
#include "cli/options.h"
#include "cli/preset.h"
#include "colour/additive.h"
#include "colour/multiplicative.h"
#include "picture/bmp_reader.h"
#include "picture/bmp_writer.h"
#include "window/conversions.h"

namespace detint::cli {

namespace {

namespace fs = std::filesystem;

// The window's default display parameters.
const TTriple kDefaultGamma = {"2.02334", "2.126775", "1.970057"};
const TTriple kDefaultMax = {"61.3", "147.26", "11.52"};

using TLevels = std::array<std::int32_t, 3>;

// What the options and the preset settle once for the whole run.
struct TSettings {
  TCommand command = TCommand::Detect;
  std::string modelName = "srgb";
  TTransferModel model = tmSRGB;
  TTriple gammaText = kDefaultGamma, maxText = kDefaultMax;
  TDisplayParams params;
  std::optional<TLevels> white, black;  // typed points; detected from each picture where absent
  double clip = 0;
};

// What one picture gave, as far as it got.
struct TOutcome {
  std::string input, output;
  bool loaded = false;
  TLevels white{}, black{};
  bool whiteDetected = false, blackDetected = false;
  int reported = 0;  // estimate results known: 1 = transparency, 2..4 = and the levels so far
  std::int64_t transparency = 0;
  TLevels colour{};
  std::optional<std::string> error;
};

TLevels ConvertLevels(const TTriple& t) {
  return {StrToInt(t[0]), StrToInt(t[1]), StrToInt(t[2])};
}

TTriple LevelTexts(const TLevels& l) { return {IntToStr(l[0]), IntToStr(l[1]), IntToStr(l[2])}; }

// Settles model, parameters and points from the options over the preset over the defaults, and
// converts the texts in the window's order: gammas, maxima, white point, black point.
TSettings Settle(const TOptions& o) {
  TSettings s;
  s.command = o.command;
  TPreset preset;
  if (o.preset) preset = LoadPreset(*o.preset);
  if (o.model) s.modelName = *o.model; else if (preset.model) s.modelName = *preset.model;
  s.model = s.modelName == "gamma" ? tmMeasuredGamma : tmSRGB;
  if (o.gamma) s.gammaText = *o.gamma; else if (preset.gamma) s.gammaText = *preset.gamma;
  if (o.max) s.maxText = *o.max; else if (preset.max) s.maxText = *preset.max;

  const TFormatSettings format = UserFormatSettings();
  if (s.model == tmMeasuredGamma && s.command != TCommand::Detect) {
    s.params.gammaR = StrToFloat(s.gammaText[0], format);
    s.params.gammaG = StrToFloat(s.gammaText[1], format);
    s.params.gammaB = StrToFloat(s.gammaText[2], format);
    s.params.maxR = StrToFloat(s.maxText[0], format);
    s.params.maxG = StrToFloat(s.maxText[1], format);
    s.params.maxB = StrToFloat(s.maxText[2], format);
  }
  if (s.command != TCommand::Detect) {
    if (o.white) s.white = ConvertLevels(*o.white); else if (preset.white) s.white = ConvertLevels(*preset.white);
    if (o.black) s.black = ConvertLevels(*o.black); else if (preset.black) s.black = ConvertLevels(*preset.black);
  }
  s.clip = StrToFloat(o.clip, format);
  if (!(s.clip >= 0 && s.clip < 50)) throw EUsage("--clip takes a percentage from 0 up to (not including) 50");
  return s;
}

bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

void Process(const TSettings& s, TOutcome& r) {
  const TPicture source = LoadBmp(r.input);
  r.loaded = true;
  if (!s.white || !s.black || s.command == TCommand::Detect) {
    const TPoints p = ClippedPoints(source, s.clip);
    if (!s.white || s.command == TCommand::Detect) {
      r.white = {p.BR, p.BG, p.BB};
      r.whiteDetected = true;
    }
    if (!s.black || s.command == TCommand::Detect) {
      r.black = {p.DR, p.DG, p.DB};
      r.blackDetected = true;
    }
  }
  if (!r.whiteDetected) r.white = *s.white;
  if (!r.blackDetected) r.black = *s.black;
  if (s.command == TCommand::Detect) return;

  TPicture result = source;  // the removal writes every pixel of this copy
  if (s.command == TCommand::Additive) {
    const TPoints points{r.white[0], r.white[1], r.white[2], r.black[0], r.black[1], r.black[2]};
    const TAdditiveEstimate e = EstimateAdditive(points, s.model, s.params, [&](const TAdditiveEstimate& p) {
      const int k = r.reported++;
      if (k == 0) r.transparency = p.Trounded; else r.colour[k - 1] = k == 1 ? p.STR : k == 2 ? p.STG : p.STB;
    });
    RemoveAdditive(source, result, e, s.model, s.params);
  } else {
    const TMultiplicativeEstimate e = EstimateMultiplicative(
        r.white[0], r.white[1], r.white[2], s.model, s.params, [&](const TMultiplicativeEstimate& p) {
          const int k = r.reported++;
          if (k == 0) r.transparency = p.Trounded; else r.colour[k - 1] = k == 1 ? p.STR : k == 2 ? p.STG : p.STB;
        });
    RemoveMultiplicative(source, result, e, s.model, s.params);
  }
  SaveBmp(result, r.output);
}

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

void PrintText(const TSettings& s, const TOutcome& r, std::ostream& out, std::ostream& err) {
  if (r.loaded) {
    out << r.input;
    if (s.command != TCommand::Detect) out << " -> " << r.output;
    out << "\n  white point   " << Triple(r.white) << (r.whiteDetected ? " (detected)" : " (typed)")
        << "\n  black point   " << Triple(r.black) << (r.blackDetected ? " (detected)" : " (typed)") << "\n";
    if (r.reported > 0) out << "  transparency  " << r.transparency << " %\n";
    if (r.reported > 1) {
      out << "  colour       ";
      for (int k = 0; k < r.reported - 1; ++k) out << ' ' << r.colour[k];
      out << "\n";
    }
  }
  if (r.error) err << r.input << ": " << *r.error << "\n";
}

void PrintJson(const TSettings& s, const TOutcome& r, std::ostream& out) {
  const char* command = s.command == TCommand::Detect ? "detect"
                        : s.command == TCommand::Additive ? "additive" : "multiplicative";
  out << "{\"input\":" << JsonString(r.input) << ",\"command\":\"" << command << "\"";
  if (s.command != TCommand::Detect) {
    out << ",\"output\":" << JsonString(r.output) << ",\"model\":\"" << s.modelName << "\"";
  }
  if (r.loaded) {
    out << ",\"white\":" << JsonTriple(r.white) << ",\"white_detected\":" << (r.whiteDetected ? "true" : "false")
        << ",\"black\":" << JsonTriple(r.black) << ",\"black_detected\":" << (r.blackDetected ? "true" : "false");
  }
  if (r.reported > 0) out << ",\"transparency\":" << r.transparency;
  if (r.reported > 1) {
    out << ",\"colour\":[";
    for (int k = 0; k < r.reported - 1; ++k) out << (k ? "," : "") << r.colour[k];
    out << "]";
  }
  out << ",\"ok\":" << (r.error ? "false" : "true");
  if (r.error) out << ",\"error\":" << JsonString(*r.error);
  out << "}\n";
}

void SaveUsedPreset(const TSettings& s, const TOutcome& r, const std::string& path) {
  TPreset p;
  p.model = s.modelName;
  p.gamma = s.gammaText;
  p.max = s.maxText;
  p.white = LevelTexts(r.white);
  p.black = LevelTexts(r.black);
  SavePreset(p, path);
}

}  // namespace

int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, bool showProgress) {
  TOptions options;
  TSettings settings;
  try {
    options = ParseArguments(args);
    if (options.help) {
      out << HelpText();
      return 0;
    }
    settings = Settle(options);
  } catch (const EUsage& e) {
    err << "detint-cli: " << e.what() << "\n(detint-cli --help lists the commands and options)\n";
    return 2;
  } catch (const Exception& e) {  // a point or parameter text that does not convert
    err << "detint-cli: " << e.Message() << "\n";
    return 2;
  }

  int failed = 0;
  bool presetSaved = false;
  std::set<std::string> written;
  const std::size_t n = options.inputs.size();
  for (std::size_t k = 0; k < n; ++k) {
    TOutcome r;
    r.input = options.inputs[k];
    if (showProgress && n > 1) err << "\r\x1b[K" << "picture " << k + 1 << " of " << n << ": " << r.input << std::flush;
    try {
      if (options.output) {
        r.output = *options.output;  // named explicitly: may even be the input
      } else if (options.outDir) {
        r.output = (fs::path(*options.outDir) / fs::path(r.input).filename()).string();
        if (SameFile(r.input, r.output)) throw Exception("the output would overwrite the input; choose another --out-dir");
        const std::string key = fs::weakly_canonical(fs::path(r.output)).string();
        if (!written.insert(key).second) throw Exception("another input of this run was already written to " + r.output);
      }
      Process(settings, r);
      if (options.savePreset && !presetSaved) {
        SaveUsedPreset(settings, r, *options.savePreset);
        presetSaved = true;
      }
    } catch (const Exception& e) {
      r.error = e.Message();
    } catch (const std::exception& e) {
      r.error = e.what();
    }
    if (showProgress && n > 1) err << "\r\x1b[K" << std::flush;
    if (r.error) ++failed;
    if (options.json) PrintJson(settings, r, out); else PrintText(settings, r, out, err);
    out.flush();
  }
  return failed ? 1 : 0;
}

}  // namespace detint::cli
