// The command line of detint-cli: what a run asks for, parsed from its arguments.
#include "cli/options.h"

#include <algorithm>
#include <cctype>

#include "fields/defaults.h"

namespace detint::cli {

namespace {

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// Options a command does not use are refused rather than ignored: a user who typed them
// expected them to change something.
void RefuseUnused(const TOptions& options) {
  auto refuse = [](bool given, const char* option, const TText& why) {
    if (given) throw EUsage(Tr("%1 does not apply: %2", option, why));
  };
  if (options.command == TCommand::Detect) {
    const TText why = Tr("detect only finds the points");
    refuse(options.white.has_value(), "--white", why);
    refuse(options.black.has_value(), "--black", why);
    refuse(options.model.has_value(), "--model", why);
    refuse(options.gamma.has_value(), "--gamma", why);
    refuse(options.max.has_value(), "--max", why);
    refuse(options.preset.has_value(), "--preset", why);
    refuse(options.savePreset.has_value(), "--save-preset", why);
    const TText writesNone = Tr("detect writes no pictures");
    refuse(options.outDir.has_value(), "--out-dir", writesNone);
    refuse(options.force, "--force", writesNone);
    refuse(options.format.has_value(), "--format", writesNone);
    refuse(options.quality.has_value(), "--quality", writesNone);
    refuse(options.roll, "--roll", why);
    refuse(!options.whiteFrames.empty(), "--white-frame", writesNone);
    refuse(!options.blackFrames.empty(), "--black-frame", writesNone);
    refuse(options.frameBlur.has_value(), "--frame-blur", writesNone);
    refuse(options.rollFlagged.has_value(), "--roll-flagged", why);
    const TText ownPoints = Tr("detect finds the points of each picture itself");
    refuse(!options.patches.empty(), "--patch", ownPoints);
    refuse(options.patchesFile.has_value(), "--patches", ownPoints);
    refuse(options.chart.has_value(), "--chart", ownPoints);
    refuse(options.chartAt.has_value(), "--chart-at", ownPoints);
    return;
  }
  const bool patches = !options.patches.empty() || options.patchesFile || options.chart;
  if (options.chart.has_value() != options.chartAt.has_value())
    throw EUsage(options.chart ? Tr("--chart needs --chart-at X,Y,W,H, the chart's place in the picture")
                               : Tr("--chart-at needs --chart REF.cie, the chart's reference values"));
  if (options.command == TCommand::Fit) {
    const TText why = Tr("fit writes no picture");
    refuse(options.outDir.has_value(), "--out-dir", why);
    refuse(options.force, "--force", why);
    refuse(options.format.has_value(), "--format", why);
    refuse(options.quality.has_value(), "--quality", why);
    refuse(options.savePreset.has_value(), "--save-preset",
           Tr("fit corrects no picture; save it with additive or multiplicative"));
  }
  if (patches || options.command == TCommand::Fit) {
    const TText why = Tr("the points come from the fit to the patches");
    refuse(options.white.has_value(), "--white", why);
    refuse(options.black.has_value(), "--black", why);
    refuse(options.clip.has_value(), "--clip", why);
    refuse(options.detect.has_value(), "--detect", why);
  }
  if (options.format && options.output && *options.output != kStandardStream) {
    refuse(true, "--format", Tr("the extension of OUT chooses its format"));
  }
  if (options.command == TCommand::Multiplicative) {
    refuse(options.black.has_value(), "--black", Tr("the multiplicative estimate uses the white point only"));
  }
  if (!options.whiteFrames.empty()) {
    const TText why = Tr("the frames give the points of every pixel");
    refuse(options.white.has_value(), "--white", why);
    refuse(options.black.has_value(), "--black", why);
    refuse(options.clip.has_value(), "--clip", why);
    refuse(options.preset.has_value(), "--preset", why);
    refuse(options.savePreset.has_value(), "--save-preset", why);
    refuse(options.roll, "--roll", Tr("the frames define the cast of every picture"));
  }
  refuse(options.frameBlur && options.whiteFrames.empty(), "--frame-blur", Tr("it smooths the frames (--white-frame)"));
  refuse(!options.blackFrames.empty() && options.whiteFrames.empty(), "--black-frame",
         Tr("it goes with a white frame (--white-frame)"));
  if (options.command == TCommand::Multiplicative) {
    refuse(!options.blackFrames.empty(), "--black-frame", Tr("the multiplicative removal uses the white frame only"));
  }
  if (options.command == TCommand::Additive && !options.whiteFrames.empty() && options.blackFrames.empty()) {
    throw EUsage(
        Tr("additive with --white-frame needs --black-frame too; a white frame alone is the multiplicative removal"));
  }
  refuse(options.rollFlagged && !options.roll, "--roll-flagged", Tr("it says what --roll does with flagged pictures"));
  if (options.model && *options.model != "gamma") {
    const TText gammaOnly = Tr("it belongs to the gamma model (--model gamma)");
    refuse(options.gamma.has_value(), "--gamma", gammaOnly);
    refuse(options.max.has_value(), "--max", gammaOnly);
  }
}

// A whole number from low to high, written in decimal digits only.
int WholeNumber(const std::string& option, const std::string& text, int low, int high) {
  const bool digits = !text.empty() && text.size() <= 9 &&
                      std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
  const int value = digits ? std::stoi(text) : -1;
  if (value < low || value > high) {
    throw EUsage(Tr("%1 takes a whole number from %2 to %3, not \"%4\"", option, low, high, text));
  }
  return value;
}

}  // namespace

TTriple SplitTriple(const std::string& option, const std::string& text) {
  TTriple parts;
  std::size_t start = 0;
  for (int c = 0; c < 3; ++c) {
    const std::size_t end = text.find(',', start);
    if ((c < 2) == (end == std::string::npos)) {
      throw EUsage(Tr("%1 takes three values R,G,B separated by commas, not \"%2\"", option, text));
    }
    parts[c] = text.substr(start, c < 2 ? end - start : std::string::npos);
    start = end + 1;
  }
  return parts;
}

TOptions ParseArguments(const std::vector<std::string>& args) {
  TOptions options;
  std::vector<std::string> positional;
  for (std::size_t k = 0; k < args.size(); ++k) {
    std::string a = args[k];
    // "--name=value" is "--name value".
    std::optional<std::string> attached;
    if (a.rfind("--", 0) == 0) {
      const std::size_t eq = a.find('=');
      if (eq != std::string::npos) {
        attached = a.substr(eq + 1);
        a.resize(eq);
      }
    }
    bool usedValue = false;
    auto value = [&]() -> std::string {
      usedValue = true;
      if (attached) return *attached;
      if (k + 1 >= args.size()) throw EUsage(Tr("%1 needs a value", a));
      return args[++k];
    };
    if (a == "--help") {
      options.help = true;
    } else if (a == "--version") {
      options.version = true;
    } else if (a == "--json") {
      options.json = true;
    } else if (a == "--quiet") {
      options.quiet = true;
    } else if (a == "--force") {
      options.force = true;
    } else if (a == "--stream") {
      // Files are always read a few rows at a time where they can be; kept for older scripts.
    } else if (a == "--model") {
      const std::string m = Lower(value());
      if (m != "auto" && m != "profile" && m != "srgb" && m != "gamma")
        throw EUsage(Tr("--model is auto, profile, srgb or gamma, not \"%1\"", m));
      options.model = m;
    } else if (a == "--gamma") {
      options.gamma = SplitTriple(a, value());
    } else if (a == "--max") {
      options.max = SplitTriple(a, value());
    } else if (a == "--white") {
      options.white = SplitTriple(a, value());
    } else if (a == "--black") {
      options.black = SplitTriple(a, value());
    } else if (a == "--clip") {
      options.clip = value();
    } else if (a == "--detect") {
      const std::string d = Lower(value());
      if (d != "extremes" && d != "robust") throw EUsage(Tr("--detect is extremes or robust, not \"%1\"", d));
      options.detect = d;
    } else if (a == "--patch") {
      options.patches.push_back(value());
    } else if (a == "--patches") {
      options.patchesFile = value();
    } else if (a == "--chart") {
      options.chart = value();
    } else if (a == "--chart-at") {
      options.chartAt = value();
    } else if (a == "--preset") {
      options.preset = value();
    } else if (a == "--save-preset") {
      options.savePreset = value();
    } else if (a == "--out-dir") {
      options.outDir = value();
    } else if (a == "--format") {
      const std::string name = value();
      options.format = formats::ParseFormat(name);
      if (!options.format) {
        throw EUsage(Tr("--format is bmp, png, jpg, jpeg, tif, tiff or webp, not \"%1\"", name));
      }
    } else if (a == "--quality") {
      options.quality = WholeNumber(a, value(), 1, 100);
    } else if (a == "--max-pixels") {
      const std::string text = value();
      const bool digits = !text.empty() && text.size() <= 18 &&
                          std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
      options.maxPixels = digits ? std::stoull(text) : 0;
      if (options.maxPixels == 0) {
        throw EUsage(Tr("--max-pixels takes a whole number of pixels from 1 to 999999999999999999, not \"%1\"", text));
      }
    } else if (a == "--white-frame") {
      options.whiteFrames.push_back(value());
    } else if (a == "--black-frame") {
      options.blackFrames.push_back(value());
    } else if (a == "--frame-blur") {
      options.frameBlur = value();
    } else if (a == "--roll") {
      options.roll = true;
    } else if (a == "--roll-flagged") {
      const std::string what = Lower(value());
      if (what != "pool" && what != "own" && what != "skip")
        throw EUsage(Tr("--roll-flagged is pool, own or skip, not \"%1\"", what));
      options.rollFlagged = what;
    } else if (a == "--jobs") {
      options.jobs = WholeNumber(a, value(), 1, kMaxJobs);
    } else if (a == "--") {
      positional.insert(positional.end(), args.begin() + static_cast<std::ptrdiff_t>(k) + 1, args.end());
      break;
    } else if (a.rfind("--", 0) == 0) {
      throw EUsage(Tr("unknown option %1", a));
    } else if (a.size() > 1 && a[0] == '-') {
      // Short flags, alone or together ("-fq").
      for (std::size_t c = 1; c < a.size(); ++c) {
        switch (a[c]) {
          case 'h':
            options.help = true;
            break;
          case 'f':
            options.force = true;
            break;
          case 'q':
            options.quiet = true;
            break;
          default:
            if (a.size() > 2) throw EUsage(Tr("unknown option -%1 in %2", std::string(1, a[c]), a));
            throw EUsage(Tr("unknown option -%1", std::string(1, a[c])));
        }
      }
    } else {
      positional.push_back(a);
    }
    if (attached && !usedValue) throw EUsage(Tr("%1 takes no value", a));
  }
  if (options.help || options.version) return options;
  if (positional.empty()) throw EUsage(Tr("no command given (detect, additive, multiplicative or fit)"));

  const std::string command = positional.front();
  positional.erase(positional.begin());
  if (command == "detect") {
    options.command = TCommand::Detect;
    options.inputs = positional;
  } else if (command == "additive" || command == "multiplicative") {
    options.command = command == "additive" ? TCommand::Additive : TCommand::Multiplicative;
    if (options.outDir) {
      options.inputs = positional;
    } else {
      if (positional.size() != 2) {
        throw EUsage(
            Tr("%1 takes IN.bmp OUT.bmp (or IN.png OUT.jpg and so on), or inputs with --out-dir DIR", command));
      }
      options.inputs = {positional[0]};
      options.output = positional[1];
    }
  } else if (command == "fit") {
    options.command = TCommand::Fit;
    options.inputs = positional;
  } else {
    throw EUsage(Tr("unknown command \"%1\" (detect, additive, multiplicative or fit)", command));
  }
  if (options.inputs.empty()) throw EUsage(Tr("no input picture given"));
  RefuseUnused(options);
  if (std::count(options.inputs.begin(), options.inputs.end(), kStandardStream) > 1) {
    throw EUsage(Tr("standard input (-) can be read only once"));
  }
  if (options.outDir && std::count(options.inputs.begin(), options.inputs.end(), kStandardStream) != 0) {
    throw EUsage(Tr("standard input (-) has no file name to use in --out-dir; give IN and OUT instead"));
  }
  for (const auto* frames : {&options.whiteFrames, &options.blackFrames}) {
    if (std::count(frames->begin(), frames->end(), kStandardStream) != 0)
      throw EUsage(Tr("a frame is read from a file, not from standard input (-)"));
  }
  if (options.roll && std::count(options.inputs.begin(), options.inputs.end(), kStandardStream) != 0) {
    throw EUsage(Tr("--roll reads each picture twice, and standard input (-) can be read only once"));
  }
  if (options.savePreset && *options.savePreset == kStandardStream) {
    throw EUsage(Tr("--save-preset needs a file name"));
  }
  return options;
}

std::string HelpText() {
  const std::string gamma = std::string(kDefaultGammaTexts[0]) + "," + std::string(kDefaultGammaTexts[1]) + "," +
                            std::string(kDefaultGammaTexts[2]);
  const std::string max = std::string(kDefaultMaxTexts[0]) + "," + std::string(kDefaultMaxTexts[1]) + "," +
                          std::string(kDefaultMaxTexts[2]);
  // One message per section, so that a change to one leaves the others translated.
  const TText sections[] = {
      Tr("detint-cli: find the white and black points of pictures, and remove an additive overlay or a\n"
         "multiplicative filter from them in linear light, with the same results as the detint window.\n"),
      Tr("Usage:\n"
         "  detint-cli detect [options] FILE...\n"
         "  detint-cli additive [options] IN OUT\n"
         "  detint-cli multiplicative [options] IN OUT\n"
         "  detint-cli additive|multiplicative [options] --out-dir DIR IN...\n"
         "  detint-cli fit [options] --patch X,Y,W,H=KIND... IN...\n"
         "\n"
         "  IN - reads the picture from standard input, OUT - writes it to standard output (the results are\n"
         "  then printed on standard error). A pipe or device named as IN, such as <(command) or /dev/stdin,\n"
         "  is read the same way; a pipe named as OUT, such as /dev/stdout or >(command), is written into.\n"
         "  An empty input is a failure: \"empty file: no picture in it\".\n"),
      Tr("Commands:\n"
         "  detect           print the white point (highest level per channel) and the black point (lowest) of each\n"
         "                   picture, as the window's detection button finds them.\n"
         "  additive         remove a tinted transparent sheet: estimate its colour and transparency from the white\n"
         "                   and black points, then correct every pixel.\n"
         "  multiplicative   remove a tinted filter: estimate it from the white point, then correct every pixel.\n"
         "  fit              fit both an overlay and a filter to patches of known colour (--patch, --patches,\n"
         "                   --chart) and print how well each fits, writing no picture.\n"),
      Tr("Options:\n"
         "  --model M            the light each picture is corrected in; any case. auto (default): the light the\n"
         "                       picture's file declares (its ICC profile's curves, else a PNG sRGB or gAMA chunk, "
         "else\n"
         "                       EXIF's Adobe RGB marking), the sRGB curve when it declares none; profile: the light\n"
         "                       it declares, which it must; srgb: the sRGB curve; gamma: the display's measured\n"
         "                       gamma. Example: --model gamma\n"
         "  --gamma R,G,B        measured gamma per channel (gamma model only). Default: %1\n"
         "                       Example: --gamma 2.2,2.2,2.2\n"
         "  --max R,G,B          luminance of level 255 per channel (gamma model only). Default: %2\n"
         "                       Example: --max 80,160,20\n"
         "  --white R,G,B        white point as typed levels; detected from each picture when not given.\n"
         "                       Example: --white 230,220,200\n"
         "  --black R,G,B        black point as typed levels (additive only); detected when not given.\n"
         "                       Example: --black 60,50,40\n"
         "  --clip P             detect the points robustly: ignore the P percent brightest and darkest pixels of\n"
         "                       each channel (0 <= P < 50; default 0, exactly the window's detection).\n"
         "                       Example: --clip 0.1\n"
         "  --detect D           how points are detected. extremes (default): each channel's highest and lowest\n"
         "                       level. robust: the mean colours of the lightest and darkest small areas (a\n"
         "                       square of about a fiftieth of the short side, at least 8 x 8 pixels), chosen by\n"
         "                       their luminance and free of clipped samples where the picture allows, each mean\n"
         "                       without its clipped and stray pixels; the points are reals, printed with the\n"
         "                       two areas. Not with --clip. A picture smaller than the area fails.\n"
         "                       Example: --detect robust\n"
         "  --patch X,Y,W,H=KIND a patch of the picture (columns X.., rows Y.., W x H pixels) and what it is known to\n"
         "                       be: white, black, neutral (a grey of unknown level), a grey level L or a colour\n"
         "                       R,G,B, levels 0..255 of the picture's encoding. Repeat it for more patches (up to\n"
         "                       1000, none overlapping). With patches, additive and multiplicative take their\n"
         "                       points from a least-squares fit to them in linear light: each patch's value is the\n"
         "                       mean of its pixels without clipped and stray ones; a patch whose mean left out more\n"
         "                       than a tenth of its pixels is left out of the fit, and so is one whose residual is\n"
         "                       above 2 levels and 6 times the median residual (after a robust start). Not with\n"
         "                       --white, --black, --clip or --detect. Example: --patch 10,10,40,40=white\n"
         "  --patches FILE       patches from FILE, one X,Y,W,H=KIND a line; \"#\" starts a comment.\n"
         "  --chart REF          a colour chart's reference values (a CGATS file such as ArgyllCMS's .cie, with\n"
         "                       SAMPLE_ID and LAB_ or XYZ_ fields), laid over --chart-at X,Y,W,H in rows and columns\n"
         "                       from the sample ids (A01..D06: four rows of six); each patch is the middle half of\n"
         "                       its cell, its colour the reference converted into the picture's RGB (its ICC\n"
         "                       profile, sRGB without one). Example: --chart ColorChecker.cie --chart-at "
         "100,80,600,400\n"
         "  --out-dir DIR        write each corrected picture into DIR (an existing folder) under its input's name.\n"
         "                       Example: --out-dir corrected/ shoot/*.bmp\n"
         "  --format EXT         with --out-dir or OUT -, write the pictures in this format (bmp, png, jpg, jpeg, "
         "tif,\n"
         "                       tiff or webp) instead of each input's own; --out-dir names get the format's own\n"
         "                       extension (.bmp .png .jpg .tif .webp: jpeg gives .jpg, tiff gives .tif).\n"
         "                       Example: --out-dir corrected/ --format png shoot/*.jpg\n"
         "  --quality Q          quality of JPEG outputs, 1 to 100 (default 95). PNG, TIFF and WebP are lossless.\n"
         "                       Example: --quality 90\n"
         "  --max-pixels N       refuse, before decoding it, a picture of more than N pixels, as that picture's\n"
         "                       failure (default 4294967296, 2^32). A picture read whole (standard input, a pipe,\n"
         "                       BMP output) is also refused when it would not fit the memory available.\n"
         "                       Example: --max-pixels 100000000\n"
         "  --jobs N             correct up to N pictures at once (1 to 64; default: the number of processors).\n"
         "                       Outputs and results are the same as with --jobs 1, printed in input order.\n"
         "                       Example: --jobs 4\n"
         "  -f, --force          replace output files that already exist; without it such a run stops before any "
         "work.\n"
         "                       It also writes an output whose earlier save was interrupted: a file written in\n"
         "                       place is first copied to NAME.detint-backup beside it, and a backup left there by\n"
         "                       a save that was killed is named and kept, never removed or overwritten.\n"
         "  --preset FILE        take the points, model and parameters saved earlier with --save-preset; options\n"
         "                       given on the command line win. Example: --preset cast.preset\n"
         "  --save-preset FILE   save the points, model and parameters used for the first corrected picture, to "
         "correct\n"
         "                       a batch with them later (after a fit, the fitted points unrounded and the patches).\n"
         "                       An existing FILE is replaced only when it is a detint preset.\n"
         "                       Example: detint-cli additive ref.bmp ref-fixed.bmp --save-preset cast.preset\n"
         "  --roll               estimate every input, pool the estimates into one for the whole roll (in linear\n"
         "                       light) and correct every input with it; an input whose own estimate lies far\n"
         "                       from the pool is flagged with its distance (see below).\n"
         "                       Example: --roll --out-dir corrected/ roll/*.jpg\n"
         "  --roll-flagged W     what a flagged input of --roll gets: pool (default) the pooled estimate, own\n"
         "                       its own estimate, skip nothing (it is not written). Example: --roll-flagged own\n"
         "  --white-frame FILE   a picture of a white card under the same cast: with it each pixel gets a white\n"
         "                       point of its own, for a cast that varies across the frame (repeatable: several\n"
         "                       frames are combined per pixel by their median). Example: --white-frame white.tif\n"
         "  --black-frame FILE   the same for a black card, for the additive removal (repeatable).\n"
         "                       Example: --black-frame black.tif\n"
         "  --frame-blur SIGMA   smooth the frames with a Gaussian of SIGMA pixels, so that their noise and dust\n"
         "                       do not print into every picture (default 12; 0 for none). Example: --frame-blur 4\n"
         "  --json               print one JSON object per picture instead of text.\n"
         "  -q, --quiet          print nothing but errors and warnings.\n"
         "  --version            print the version and exit.\n"
         "  -h, --help           this text.\n",
         gamma, max),
      Tr("Values are read the same way on every machine: levels as integers (decimal, or hexadecimal with $ or\n"
         "0x), gammas, luminances and --clip as real numbers with \".\" as the decimal point, the three values of\n"
         "a triple always separated by commas. An option also takes its value as --option=VALUE.\n"),
      Tr("Formats: BMP is read and written by detint itself, byte for byte as the window does. PNG, JPEG, TIFF\n"
         "and WebP are read and written through libvips, GIF only read: an input is recognised by its first\n"
         "bytes (BMP when it starts with \"BM\"), and any other content (PDF, SVG, PSD, ...) fails as \"not a\n"
         "picture format detint reads\", naming what it looks like. An output's format by OUT's extension (.bmp .png "
         ".jpg .jpeg .tif .tiff .webp; an\n"
         "OUT without extension keeps its input's format, PNG for one detint does not write, such as GIF). The\n"
         "alpha channel is carried through unchanged, and so are the ICC profile, EXIF (but its thumbnail) and\n"
         "XMP metadata, where the output format holds them: TIFF holds no EXIF, BMP none of them, with a warning. A "
         "grey\n"
         "picture is corrected and written as RGB with three equal channels, unless corrected in its grey\n"
         "profile's light: then it stays grey with its profile, or becomes RGB with an RGB profile of the grey\n"
         "curve when its result is not grey. A picture written as BMP is turned the right way up by its EXIF\n"
         "orientation. A palette PNG corrected into a PNG\n"
         "keeps its palette, each colour of the table corrected (into another format it is written as RGB). A\n"
         "file of several pages (a multi-page TIFF, an animated WebP) is read as its first page alone, with a\n"
         "warning.\n"),
      Tr("16-bit pictures (PNG, TIFF) are corrected on their own scale: detected points are samples 0..65535,\n"
         "and PNG and TIFF outputs keep 16 bits per sample; JPEG, WebP and BMP outputs get 8 bits, each\n"
         "sample s written as the level s / 257 rounded. Typed points (--white, --black) and presets are\n"
         "levels 0..255, a level L standing for the sample 257 x L, except in a preset saved from a 16-bit\n"
         "picture, which holds samples and says so with the line \"depth = 16\". --json gives \"depth\" and,\n"
         "besides the points on the picture's scale, \"white_levels\" and \"black_levels\": the points as\n"
         "levels 0..255, a sample s as s / 257 rounded to two decimals.\n"),
      Tr("Pictures with a colour table (1, 4 and 8 bits per pixel, run-length encoded ones too) are corrected\n"
         "through their colour table: each colour of the table is corrected, so every pixel gets exactly its\n"
         "corrected colour and the file keeps its format and size. (The window instead writes each corrected\n"
         "pixel as the closest colour of the unchanged table.)\n"),
      Tr("A BMP file whose pixel data ends early is read as the window reads it, with a warning on standard\n"
         "error (and under \"warnings\" in JSON); points detected in it are marked as coming from a damaged file.\n"
         "A PNG, JPEG, TIFF, WebP or GIF file whose data is damaged or ends early fails with the decoder's\n"
         "reason (for JPEG, corrupt entropy data too), and nothing is written.\n"),
      Tr("A roll (--roll): a first pass estimates every input with the points the other options give\n"
         "(detected, clipped or typed). The pool is the median of the inputs' transparencies and of each\n"
         "channel's colour light (as a share of full light), taken again without the flagged inputs; it\n"
         "corrects each input through points that are 16-bit samples in that input's light. An input is\n"
         "compared with the pool by what each cast makes of pure white and of pure black per channel, in\n"
         "robust spreads: 1.4826 x the median absolute deviation of the inputs, never below 0.01 of full\n"
         "light; beyond 3 spreads it is flagged. Each input's report adds its own estimate, distance and\n"
         "flag; the run ends with the pool's points and estimate, which --save-preset saves. A roll of one\n"
         "input is its own estimate.\n"),
      Tr("Frames (--white-frame, --black-frame): each frame is read in its own light (its profile, under\n"
         "--model auto) as shares of full light, combined per pixel by the median, and smoothed (near the\n"
         "borders by a parabola fitted under the same Gaussian weights, so a gradient is kept up to the\n"
         "edge). Each channel of a pixel becomes (light - black) / (white - black) in the picture's light\n"
         "(black 0 for the multiplicative removal), which is the flat-field formula. A pixel whose white\n"
         "is not above its black by 1/512 of full light in some channel is left as it was; how many are is\n"
         "reported. Frames must be the pictures' size. Frames and each picture are read whole: a 6000 x\n"
         "4000 16-bit picture with one white and one black frame takes about 560 MB.\n"),
      Tr("Exit status: 0 when every picture was done, 1 when any picture failed or the preset could not be\n"
         "saved (each failure is printed and the run goes on with the next picture), 2 for a usage error, found\n"
         "before any work: a bad option or value, an existing output without --force, an output whose earlier\n"
         "save was interrupted (its backup NAME.detint-backup is beside it) without --force, an output that is\n"
         "also an input or the preset, an --out-dir that is not a writable folder. An output file is written only "
         "when\n"
         "its picture was corrected to the last pixel.\n"),
  };
  std::string text;
  for (const TText& section : sections) text += (text.empty() ? "" : "\n") + Say(section);
  return text;
}

}  // namespace detint::cli
