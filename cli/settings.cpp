// What the options and a preset settle once for a whole run of detint-cli.
#include "cli/settings.h"

#include "cli/preset.h"
#include "fields/conversions.h"
#include "fields/defaults.h"
#include "picture/memory.h"

namespace detint::cli {

namespace {

TTriple Texts(const std::array<std::string_view, 3>& texts) {
  return {std::string(texts[0]), std::string(texts[1]), std::string(texts[2])};
}

// Numbers on the command line and in presets read the same on every machine.
const TFormatSettings kCommandLineFormat{"."};

// Converts a text as the window's field would, naming where it came from in the message.
template <typename Convert>
auto Converted(const std::string& where, Convert convert) {
  // Only the conversion runs inside the try, and its error comes out as an EUsage with the place
  // in front, so a bad number is reported as "--white: ..." or at its entry in the preset.
  try {
    return convert();
  } catch (const Exception& e) {
    throw EUsage(Tr("%1: %2", where, e.Text()));
  }
}

// The braces evaluate their elements left to right, so when several of the three texts are bad the
// message is about the first; ConvertReals keeps the same order.
TLevels ConvertLevels(const std::string& where, const TTriple& t) {
  return Converted(where, [&] { return TLevels{StrToInt(t[0]), StrToInt(t[1]), StrToInt(t[2])}; });
}

std::array<double, 3> ConvertReals(const std::string& where, const TTriple& t) {
  return Converted(where, [&] {
    return std::array<double, 3>{StrToFloat(t[0], kCommandLineFormat), StrToFloat(t[1], kCommandLineFormat),
                                 StrToFloat(t[2], kCommandLineFormat)};
  });
}

// The patches of the options or the preset, or the preset's fitted points; typed and detected
// points give way to them.
void SettleFit(const TOptions& options, const TPreset& preset, TSettings& settings) {
  // Any one of the three forms on the command line counts as given, and keeps the preset's fitted
  // points from being used further down.
  const bool given = !options.patches.empty() || options.patchesFile || options.chart;
  const bool presetFitted = preset.fitWhite && preset.fitBlack;
  std::vector<std::string> presetPatches;
  std::string where;
  // The comma makes both assignments the loop's body: where ends as the last patch's place, and a
  // chart's place then replaces it.
  for (const TPresetValue<std::string>& p : preset.patches) presetPatches.push_back(p.value), where = p.where;
  if (preset.chart) where = preset.chart->where;
  // A preset's fitted points stand for its patches, except for fit, which fits them again.
  const bool refit = settings.command == TCommand::Fit || !presetFitted;
  // The options' own patches are passed in every case; only the preset's are held back. A
  // correcting run with a preset that has both patches and fitted points therefore gets none from
  // the preset here, and takes the fitted points below.
  settings.patches =
      SettlePatches(options, refit ? presetPatches : std::vector<std::string>{},
                    refit && preset.chart ? std::optional<std::string>(preset.chart->value) : std::nullopt,
                    refit && preset.chartAt ? std::optional<std::string>(preset.chartAt->value) : std::nullopt, where);
  if (!given && presetFitted && settings.command != TCommand::Fit) {
    const auto white = ConvertReals(preset.fitWhite->where, preset.fitWhite->value);
    const auto black = ConvertReals(preset.fitBlack->where, preset.fitBlack->value);
    settings.fittedLight = TPointLight{white, black};
    const TText why = Tr("the preset's fitted points are used, none is detected");
    // Both options only steer detection, which the fitted points replace, so they are refused
    // instead of being ignored.
    if (options.clip) throw EUsage(Tr("%1 does not apply: %2", "--clip", why));
    if (options.detect) throw EUsage(Tr("%1 does not apply: %2", "--detect", why));
  }
  // Tested after SettlePatches, so that patches from the preset satisfy fit as well as typed ones.
  if (settings.command == TCommand::Fit && settings.patches.patches.empty())
    throw EUsage(Tr("fit needs patches: --patch X,Y,W,H=KIND, --patches FILE or --chart REF --chart-at X,Y,W,H"));
  // Settle has converted the typed points by now, so a malformed --white is refused even in a run
  // whose patches then displace it.
  if (!settings.patches.patches.empty() || settings.fittedLight) {
    settings.white.reset();
    settings.black.reset();
  }
}

}  // namespace

TTriple LevelTexts(const TLevels& l) { return {IntToStr(l[0]), IntToStr(l[1]), IntToStr(l[2])}; }

// Each value is taken from the option if given, else from the preset, else stays at its default.
// The order matters: SettleFit clears points, so it must run after they are converted and before
// the checks that ask whether anything is left to detect.
TSettings Settle(const TOptions& options) {
  TSettings settings;
  settings.gammaText = Texts(kDefaultGammaTexts);  // the window's default display
  settings.maxText = Texts(kDefaultMaxTexts);
  settings.command = options.command;
  settings.format = options.format;
  if (options.quality) settings.quality = *options.quality;
  settings.maxPixels = options.maxPixels;
  TPreset preset;
  if (options.preset) preset = LoadPreset(*options.preset);
  if (options.model)
    settings.modelName = *options.model;
  else if (preset.model)
    settings.modelName = preset.model->value;
  // "auto" and "profile" also get tmSRGB here and so count as not gamma in the next check: --gamma
  // without --model is refused unless the preset names the gamma model.
  settings.model = settings.modelName == "gamma" ? tmMeasuredGamma : tmSRGB;
  // Only the options are tested. Gammas or maxima held by a preset pass under another model, and
  // their texts are kept without being converted.
  if ((options.gamma || options.max) && settings.model != tmMeasuredGamma) {
    throw EUsage(Tr("%1 does not apply: %2", options.gamma ? "--gamma" : "--max",
                    Tr("it belongs to the gamma model (--model gamma)")));
  }
  // The place moves together with the text, so a bad number from the preset is not blamed on
  // --gamma or --max.
  std::string gammaWhere = "--gamma", maxWhere = "--max";
  if (options.gamma)
    settings.gammaText = *options.gamma;
  else if (preset.gamma)
    settings.gammaText = preset.gamma->value, gammaWhere = preset.gamma->where;
  if (options.max)
    settings.maxText = *options.max;
  else if (preset.max)
    settings.maxText = preset.max->value, maxWhere = preset.max->where;

  // In every other case params keeps its initial values and the texts are never parsed.
  if (settings.model == tmMeasuredGamma && settings.command != TCommand::Detect) {
    const auto gamma = ConvertReals(gammaWhere, settings.gammaText);
    const auto max = ConvertReals(maxWhere, settings.maxText);
    settings.params = {gamma[0], gamma[1], gamma[2], max[0], max[1], max[2]};
  }
  if (settings.command != TCommand::Detect) {
    // A preset's points are on the preset's own depth, 8 when it records none, while typed points
    // stay at 8. The depth is kept per point because the two can mix: --white with a 16-bit
    // preset's black gives whiteDepth 8 and blackDepth 16.
    const int presetDepth = preset.depth ? preset.depth->value : 8;
    if (options.white) {
      settings.white = ConvertLevels("--white", *options.white);
    } else if (preset.white) {
      settings.white = ConvertLevels(preset.white->where, preset.white->value);
      settings.whiteDepth = presetDepth;
    }
    if (options.black) {
      settings.black = ConvertLevels("--black", *options.black);
    } else if (preset.black) {
      settings.black = ConvertLevels(preset.black->where, preset.black->value);
      settings.blackDepth = presetDepth;
    }
  }
  if (settings.command != TCommand::Detect) SettleFit(options, preset, settings);
  // The option wins in both directions: a --detect value other than robust turns off the robust
  // detection a preset recorded.
  if (options.detect)
    settings.robust = *options.detect == "robust";
  else if (preset.detect)
    settings.robust = preset.detect->value == "robust";
  // Tested on the merged value, so a preset's robust detection refuses --clip too, unless --detect
  // overrides it.
  if (options.clip && settings.robust) throw EUsage(ClipWithRobust());
  // A missing black point calls for detection only under additive; the other correcting commands
  // detect nothing once they have a white point.
  const bool detects = settings.command == TCommand::Detect || !settings.white ||
                       (settings.command == TCommand::Additive && !settings.black);
  // Needs options.detect, so a preset that merely recorded robust detection can still be used with
  // typed points.
  if (options.detect && settings.robust && !detects)
    throw EUsage(Tr("--detect does not apply: the points are typed, none is detected"));
  if (options.clip) {
    settings.clip = Converted("--clip", [&] { return StrToFloat(*options.clip, kCommandLineFormat); });
    // Written as a negation so that a value which compares false with everything, such as NaN, is
    // refused too. 0 and 49.9 pass, 50 does not.
    if (!(settings.clip >= 0 && settings.clip < 50))
      throw EUsage(Tr("--clip takes a percentage from 0 up to (not including) 50"));
    const bool detects = settings.command == TCommand::Detect || !settings.white ||
                         (settings.command == TCommand::Additive && !settings.black);
    if (!detects) throw EUsage(Tr("%1 does not apply: %2", "--clip", Tr("the points are typed, none is detected")));
  }
  if (options.frameBlur) {
    settings.frameBlur = Converted("--frame-blur", [&] { return StrToFloat(*options.frameBlur, kCommandLineFormat); });
    if (!(settings.frameBlur >= 0 && settings.frameBlur <= kMaxFrameBlur))
      throw EUsage(Tr("--frame-blur takes a sigma in pixels from 0 to %1", static_cast<int>(kMaxFrameBlur)));
  }
  return settings;
}

formats::TReadLimits ReadLimits(const TSettings& settings) {
  // The function is handed over, not its result, so the memory can be measured when a picture is
  // read and not when the limits are made.
  return formats::TReadLimits{settings.maxPixels, &AvailableMemoryNow};
}

}  // namespace detint::cli
