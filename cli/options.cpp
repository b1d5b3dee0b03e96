// The command line of detint-cli: what a run asks for, parsed from its arguments.
#include "cli/options.h"

namespace detint::cli {

TTriple SplitTriple(const std::string& option, const std::string& text) {
  const char separator = text.find(';') != std::string::npos ? ';' : ',';
  TTriple parts;
  std::size_t start = 0;
  for (int c = 0; c < 3; ++c) {
    const std::size_t end = text.find(separator, start);
    if ((c < 2) == (end == std::string::npos)) {
      throw EUsage(option + " takes three values R,G,B (or R;G;B), not \"" + text + "\"");
    }
    parts[c] = text.substr(start, c < 2 ? end - start : std::string::npos);
    start = end + 1;
  }
  return parts;
}

TOptions ParseArguments(const std::vector<std::string>& args) {
  TOptions o;
  std::vector<std::string> positional;
  for (std::size_t k = 0; k < args.size(); ++k) {
    const std::string& a = args[k];
    auto value = [&]() -> const std::string& {
      if (k + 1 >= args.size()) throw EUsage(a + " needs a value");
      return args[++k];
    };
    if (a == "--help" || a == "-h") {
      o.help = true;
    } else if (a == "--json") {
      o.json = true;
    } else if (a == "--model") {
      const std::string& m = value();
      if (m != "srgb" && m != "gamma") throw EUsage("--model is srgb or gamma, not \"" + m + "\"");
      o.model = m;
    } else if (a == "--gamma") {
      o.gamma = SplitTriple(a, value());
    } else if (a == "--max") {
      o.max = SplitTriple(a, value());
    } else if (a == "--white") {
      o.white = SplitTriple(a, value());
    } else if (a == "--black") {
      o.black = SplitTriple(a, value());
    } else if (a == "--clip") {
      o.clip = value();
    } else if (a == "--preset") {
      o.preset = value();
    } else if (a == "--save-preset") {
      o.savePreset = value();
    } else if (a == "--out-dir") {
      o.outDir = value();
    } else if (a == "--") {
      positional.insert(positional.end(), args.begin() + static_cast<std::ptrdiff_t>(k) + 1, args.end());
      break;
    } else if (a.size() > 1 && a[0] == '-' && a[1] == '-') {
      throw EUsage("unknown option " + a);
    } else {
      positional.push_back(a);
    }
  }
  if (o.help) return o;
  if (positional.empty()) throw EUsage("no command given (detect, additive or multiplicative)");

  const std::string command = positional.front();
  positional.erase(positional.begin());
  if (command == "detect") {
    o.command = TCommand::Detect;
    if (o.outDir) throw EUsage("detect writes no pictures: --out-dir does not apply");
    o.inputs = positional;
  } else if (command == "additive" || command == "multiplicative") {
    o.command = command == "additive" ? TCommand::Additive : TCommand::Multiplicative;
    if (o.outDir) {
      o.inputs = positional;
    } else {
      if (positional.size() != 2) {
        throw EUsage(command + " takes IN.bmp OUT.bmp, or inputs with --out-dir DIR");
      }
      o.inputs = {positional[0]};
      o.output = positional[1];
    }
  } else {
    throw EUsage("unknown command \"" + command + "\" (detect, additive or multiplicative)");
  }
  if (o.inputs.empty()) throw EUsage("no input picture given");
  return o;
}

std::string HelpText() {
  return R"(detint-cli: find the white and black points of BMP pictures, and remove an additive overlay or a
multiplicative filter from them in linear light, with the same results as the detint window.

Usage:
  detint-cli detect FILE...
  detint-cli additive IN.bmp OUT.bmp [options]
  detint-cli multiplicative IN.bmp OUT.bmp [options]
  detint-cli additive|multiplicative --out-dir DIR IN.bmp... [options]

Commands:
  detect           print the white point (highest level per channel) and the black point (lowest) of each
                   picture, as the window's detection button finds them.
  additive         remove a tinted transparent sheet: estimate its colour and transparency from the white
                   and black points, then correct every pixel.
  multiplicative   remove a tinted filter: estimate it from the white point, then correct every pixel.

Options:
  --model srgb|gamma   transfer model: the sRGB curve (default) or the display's measured gamma.
                       Example: --model gamma
  --gamma R,G,B        measured gamma per channel (gamma model). Default: 2.02334,2.126775,1.970057
                       Example: --gamma 2.2,2.2,2.2
  --max R,G,B          luminance of level 255 per channel (gamma model). Default: 61.3,147.26,11.52
                       Example: --max 80,160,20
  --white R,G,B        white point as typed levels; detected from each picture when not given.
                       Example: --white 230,220,200
  --black R,G,B        black point as typed levels; detected from each picture when not given.
                       Example: --black 60,50,40
  --clip P             detect the points robustly: ignore the P percent brightest and darkest pixels of
                       each channel (0 <= P < 50; default 0, exactly the window's detection).
                       Example: --clip 0.1
  --out-dir DIR        write each corrected picture into DIR under its input's name.
                       Example: --out-dir corrected/ shoot/*.bmp
  --preset FILE        take the points, model and parameters saved earlier with --save-preset; options
                       given on the command line win. Example: --preset cast.preset
  --save-preset FILE   save the points, model and parameters used for the first picture, to correct a
                       batch with them later. Example: detint-cli additive ref.bmp ref-fixed.bmp --save-preset cast.preset
  --json               print one JSON object per picture instead of text.
  --help               this text.

Values are read like the window's fields: levels as integers (decimal, or hexadecimal with $ or 0x),
gammas and luminances as real numbers with your locale's decimal separator. Where that separator is a
comma, separate the three values with semicolons: --gamma "2,2;2,2;2,2".

Exit status: 0 when every picture was done, 1 when any picture failed (each failure is printed and the
run goes on with the next picture), 2 for a usage error. An output file is written only when its
picture was corrected to the last pixel; an input is never overwritten unless OUT names it.
)";
}

}  // namespace detint::cli
