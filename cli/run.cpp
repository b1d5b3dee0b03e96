// One run of detint-cli: options in, pictures detected or corrected, results printed.
#include "cli/run.h"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <optional>
#include <ostream>
#include <sstream>

#include "cli/clipped_points.h"
#include "cli/colour_table_removal.h"
#include "cli/json.h"
#include "cli/options.h"
#include "cli/preset.h"
#include "cli/run_files.h"
#include "cli/utf8.h"
#include "colour/additive.h"
#include "colour/multiplicative.h"
#include "picture/bmp_reader.h"
#include "picture/bmp_writer.h"
#include "picture/errors.h"
#include "detint_version.h"
#include "fields/conversions.h"
#include "fields/defaults.h"

namespace detint::cli {

namespace {

TTriple Texts(const std::array<std::string_view, 3>& texts) {
  return {std::string(texts[0]), std::string(texts[1]), std::string(texts[2])};
}

// The window's default display parameters.
const TTriple kDefaultGamma = Texts(kDefaultGammaTexts);
const TTriple kDefaultMax = Texts(kDefaultMaxTexts);

// Numbers on the command line and in presets read the same on every machine.
const TFormatSettings kCommandLineFormat{"."};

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
  bool written = false;
  TLevels white{}, black{};
  bool whiteDetected = false, blackDetected = false;
  std::vector<std::string> warnings;
  bool damaged = false;  // the pixel data ended early
  std::optional<TReportStage> reached;  // the last result the estimate reported, if any
  std::int64_t transparency = 0;
  TLevels colour{};
  std::optional<std::string> error;
  std::string errorFile;  // the file the error is about: the input, or the output for a save
};

// Converts a text as the window's field would, naming where it came from in the message.
template <typename Convert>
auto Converted(const std::string& where, Convert convert) {
  try {
    return convert();
  } catch (const Exception& e) {
    throw EUsage(where + ": " + e.Message());
  }
}

TLevels ConvertLevels(const std::string& where, const TTriple& t) {
  return Converted(where, [&] { return TLevels{StrToInt(t[0]), StrToInt(t[1]), StrToInt(t[2])}; });
}

std::array<double, 3> ConvertReals(const std::string& where, const TTriple& t) {
  return Converted(where, [&] {
    return std::array<double, 3>{StrToFloat(t[0], kCommandLineFormat), StrToFloat(t[1], kCommandLineFormat),
                                 StrToFloat(t[2], kCommandLineFormat)};
  });
}

TTriple LevelTexts(const TLevels& l) { return {IntToStr(l[0]), IntToStr(l[1]), IntToStr(l[2])}; }

// Settles model, parameters and points from the options over the preset over the defaults, and
// converts the texts in the window's order: gammas, maxima, white point, black point.
TSettings Settle(const TOptions& o) {
  TSettings s;
  s.command = o.command;
  TPreset preset;
  if (o.preset) preset = LoadPreset(*o.preset);
  if (o.model) s.modelName = *o.model; else if (preset.model) s.modelName = preset.model->value;
  s.model = s.modelName == "gamma" ? tmMeasuredGamma : tmSRGB;
  if ((o.gamma || o.max) && s.model != tmMeasuredGamma) {
    throw EUsage(std::string(o.gamma ? "--gamma" : "--max") + " does not apply: it belongs to the gamma model (--model gamma)");
  }
  std::string gammaWhere = "--gamma", maxWhere = "--max";
  if (o.gamma) s.gammaText = *o.gamma; else if (preset.gamma) s.gammaText = preset.gamma->value, gammaWhere = preset.gamma->where;
  if (o.max) s.maxText = *o.max; else if (preset.max) s.maxText = preset.max->value, maxWhere = preset.max->where;

  if (s.model == tmMeasuredGamma && s.command != TCommand::Detect) {
    const auto gamma = ConvertReals(gammaWhere, s.gammaText);
    const auto max = ConvertReals(maxWhere, s.maxText);
    s.params = {gamma[0], gamma[1], gamma[2], max[0], max[1], max[2]};
  }
  if (s.command != TCommand::Detect) {
    if (o.white) s.white = ConvertLevels("--white", *o.white);
    else if (preset.white) s.white = ConvertLevels(preset.white->where, preset.white->value);
    if (o.black) s.black = ConvertLevels("--black", *o.black);
    else if (preset.black) s.black = ConvertLevels(preset.black->where, preset.black->value);
  }
  if (o.clip) {
    s.clip = Converted("--clip", [&] { return StrToFloat(*o.clip, kCommandLineFormat); });
    if (!(s.clip >= 0 && s.clip < 50)) throw EUsage("--clip takes a percentage from 0 up to (not including) 50");
    const bool detects = s.command == TCommand::Detect || !s.white ||
                         (s.command == TCommand::Additive && !s.black);
    if (!detects) throw EUsage("--clip does not apply: the points are typed, none is detected");
  }
  return s;
}

// The whole of standard input, for the input "-".
std::vector<std::uint8_t> ReadStandardInput() {
  std::vector<std::uint8_t> bytes;
  std::uint8_t chunk[1 << 16];
  for (;;) {
    const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw EReadError();
    if (n == 0) return bytes;
    if (bytes.size() > kMaxPixelBytes + (std::uint64_t{1} << 20)) throw OutOfMemoryError();
    bytes.insert(bytes.end(), chunk, chunk + n);
  }
}

TPicture LoadInput(const std::string& input, TReadNotes& notes) {
  if (input != kStandardStream) return LoadBmp(input, &notes);
  const std::vector<std::uint8_t> bytes = ReadStandardInput();
  return ReadBmp(bytes.data(), bytes.size(), kMaxPixelBytes, &notes);
}

std::string ShortDataWarning(const TPicture& picture, const TReadNotes& notes) {
  std::ostringstream text;
  text << "pixel data ends ";
  if (notes.completeRows == 0) text << "before the end of the first row"; else text << "after row " << notes.completeRows;
  text << " of " << picture.Height() << "; the rest reads as "
       << (picture.BitsPerPixel() <= 8 ? "the first colour of the colour table" : "black");
  return text.str();
}

void Process(const TSettings& s, TOutcome& r, std::ostream& out) {
  TReadNotes notes;
  const TPicture source = LoadInput(r.input, notes);
  r.loaded = true;
  if (notes.pixelDataShort) {
    r.damaged = true;
    r.warnings.push_back(ShortDataWarning(source, notes));
  }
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

  // Each result is kept as soon as the estimate reports it, so a failure shows how far it got.
  auto report = [&](TReportStage stage, std::int64_t transparency, int red, int green, int blue) {
    r.reached = stage;
    switch (stage) {
      case TReportStage::Transparency: r.transparency = transparency; break;
      case TReportStage::Red: r.colour[0] = red; break;
      case TReportStage::Green: r.colour[1] = green; break;
      case TReportStage::Blue: r.colour[2] = blue; break;
    }
  };
  const TPoints points{r.white[0], r.white[1], r.white[2], r.black[0], r.black[1], r.black[2]};
  TPicture result = source;  // the removal writes every pixel of this copy
  if (s.command == TCommand::Additive) {
    const TAdditiveEstimate e =
        EstimateAdditive(points, s.model, s.params, [&](const TAdditiveEstimate& p, TReportStage stage) {
          report(stage, p.Trounded, p.STR, p.STG, p.STB);
        });
    RemoveKeepingFormat(source, result, [&](const TRaster& from, TRaster& to) {
      RemoveAdditive(from, to, e, s.model, s.params);
    });
  } else {
    const TMultiplicativeEstimate e =
        EstimateMultiplicative(points, s.model, s.params, [&](const TMultiplicativeEstimate& p, TReportStage stage) {
          report(stage, p.Trounded, p.STR, p.STG, p.STB);
        });
    RemoveKeepingFormat(source, result, [&](const TRaster& from, TRaster& to) {
      RemoveMultiplicative(from, to, e, s.model, s.params);
    });
  }
  r.errorFile = r.output;
  if (r.output == kStandardStream) {
    const std::vector<std::uint8_t> bytes = EncodeBmp(result);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.flush();
    if (!out) throw EWriteError(errno);
  } else {
    SaveBmp(result, r.output);
  }
  r.written = true;
}

// The message of an error, with the system's reason where the message has none of its own:
// "ストリームへの書き込みエラー (No space left on device)".
std::string Describe(const Exception& e) {
  const auto* system = dynamic_cast<const TSystemReason*>(&e);
  if (system == nullptr || system->ErrorNumber() == 0 || dynamic_cast<const EFCreateError*>(&e) != nullptr) {
    return e.Message();  // a create error's message already ends with its reason
  }
  return e.Message() + " (" + system->Reason() + ")";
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

// How many colour levels the estimate reported: 0 up to 3 (red, green, blue).
int LevelsKnown(const TOutcome& r) { return r.reached ? static_cast<int>(*r.reached) : 0; }

const char* PointSource(bool detected, bool damaged) {
  return !detected ? " (typed)" : damaged ? " (detected in a damaged file)" : " (detected)";
}

void PrintText(const TSettings& s, const TOutcome& r, std::ostream& out) {
  if (!r.loaded) return;
  out << ForTerminal(r.input);
  if (r.written) out << " -> " << ForTerminal(r.output);
  out << "\n  white point   " << Triple(r.white) << PointSource(r.whiteDetected, r.damaged)
      << "\n  black point   " << Triple(r.black) << PointSource(r.blackDetected, r.damaged) << "\n";
  if (s.command == TCommand::Detect) return;
  if (r.reached) out << "  transparency  " << r.transparency << " %\n";
  if (const int levels = LevelsKnown(r); levels > 0) {
    out << "  colour       ";
    for (int k = 0; k < levels; ++k) out << ' ' << r.colour[k];
    out << "\n";
  }
}

// A file name as JSON: the name, valid UTF-8 whatever its bytes, and its bytes in hexadecimal
// when they are not UTF-8, so that a script can still find the file.
std::string JsonName(const char* key, const std::string& name) {
  std::string text = std::string(",\"") + key + "\":" + JsonString(name);
  if (!IsUtf8(name)) text += std::string(",\"") + key + "_hex\":\"" + HexBytes(name) + "\"";
  return text;
}

void PrintJson(const TSettings& s, const TOutcome& r, std::ostream& out) {
  const char* command = s.command == TCommand::Detect ? "detect"
                        : s.command == TCommand::Additive ? "additive" : "multiplicative";
  out << "{" << JsonName("input", r.input).substr(1) << ",\"command\":\"" << command << "\"";
  if (s.command != TCommand::Detect) {
    out << JsonName("output", r.output) << ",\"written\":" << (r.written ? "true" : "false") << ",\"model\":\""
        << s.modelName << "\"";
  }
  if (r.loaded) {
    out << ",\"white\":" << JsonTriple(r.white) << ",\"white_detected\":" << (r.whiteDetected ? "true" : "false")
        << ",\"black\":" << JsonTriple(r.black) << ",\"black_detected\":" << (r.blackDetected ? "true" : "false");
    if (r.damaged) out << ",\"detected_in_damaged_file\":" << (r.whiteDetected || r.blackDetected ? "true" : "false");
  }
  if (!r.warnings.empty()) {
    out << ",\"warnings\":[";
    for (std::size_t k = 0; k < r.warnings.size(); ++k) out << (k ? "," : "") << JsonString(r.warnings[k]);
    out << "]";
  }
  if (r.reached) out << ",\"transparency\":" << r.transparency;
  if (const int levels = LevelsKnown(r); levels > 0) {
    out << ",\"colour\":[";
    for (int k = 0; k < levels; ++k) out << (k ? "," : "") << r.colour[k];
    out << "]";
  }
  out << ",\"ok\":" << (r.error ? "false" : "true");
  if (r.error) out << ",\"error\":" << JsonString(*r.error);
  out << "}\n";
}

void SaveUsedPreset(const TSettings& s, const TOutcome& r, const std::string& path) {
  TPreset p;
  p.model = TPresetValue<std::string>{s.modelName, ""};
  p.gamma = TPresetValue<TTriple>{s.gammaText, ""};
  p.max = TPresetValue<TTriple>{s.maxText, ""};
  p.white = TPresetValue<TTriple>{LevelTexts(r.white), ""};
  p.black = TPresetValue<TTriple>{LevelTexts(r.black), ""};
  SavePreset(p, path);
}

}  // namespace

int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, bool showProgress) {
  TOptions options;
  TSettings settings;
  std::vector<std::string> outputs;
  try {
    options = ParseArguments(args);
    if (options.help) {
      out << HelpText();
    } else if (options.version) {
      out << "detint-cli " DETINT_VERSION "\n";
    }
    if (options.help || options.version) {
      out.flush();
      return out ? 0 : 1;
    }
    settings = Settle(options);
    outputs = PlanOutputs(options);
  } catch (const EUsage& e) {
    err << "detint-cli: " << ForTerminal(e.what()) << "\n(detint-cli --help lists the commands and options)\n";
    return 2;
  }

  // When the picture goes to standard output, the results go to standard error.
  const bool pictureToStdout = options.output && *options.output == kStandardStream;
  std::ostream& report = pictureToStdout ? err : out;
  const bool progress = showProgress && !options.quiet && !pictureToStdout && options.inputs.size() > 1;

  int failed = 0;
  bool presetSaved = false, presetFailed = false;
  const std::size_t n = options.inputs.size();
  for (std::size_t k = 0; k < n; ++k) {
    TOutcome r;
    r.input = options.inputs[k];
    r.errorFile = r.input;
    if (!outputs.empty()) r.output = outputs[k];
    if (progress) err << "\r\x1b[K" << "picture " << k + 1 << " of " << n << ": " << ForTerminal(r.input) << std::flush;
    try {
      Process(settings, r, out);
    } catch (const Exception& e) {
      r.error = Describe(e);
    } catch (const std::bad_alloc&) {
      r.error = OutOfMemoryError().Message();
    } catch (const std::exception& e) {
      r.error = e.what();
    }
    if (progress) err << "\r\x1b[K" << std::flush;
    if (r.error) ++failed;
    for (const std::string& warning : r.warnings) err << ForTerminal(r.input) << ": " << ForTerminal(warning) << "\n";
    if (!options.quiet) {
      if (options.json) PrintJson(settings, r, report); else PrintText(settings, r, report);
      report.flush();
    }
    if (r.error) err << ForTerminal(r.errorFile) << ": " << ForTerminal(*r.error) << "\n";

    if (options.savePreset && !presetSaved && !presetFailed && r.written) {
      try {
        SaveUsedPreset(settings, r, *options.savePreset);
        presetSaved = true;
      } catch (const Exception& e) {
        presetFailed = true;
        err << "detint-cli: the preset was not saved: " << ForTerminal(*options.savePreset) << ": "
            << ForTerminal(Describe(e)) << "\n";
      }
    }
  }
  if (options.savePreset && !presetSaved && !presetFailed) {
    presetFailed = true;
    err << "detint-cli: the preset was not saved: " << ForTerminal(*options.savePreset)
        << ": no picture was corrected\n";
  }

  errno = 0;
  out.flush();
  if (!out) {
    const int error = errno;
    err << "detint-cli: cannot write to standard output" << (error ? std::string(": ") + std::strerror(error) : "")
        << "\n";
    return 1;
  }
  return failed || presetFailed ? 1 : 0;
}

}  // namespace detint::cli
