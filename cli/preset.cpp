// Presets: the points, model and display parameters of one estimate, kept in a small text file.
#include "cli/preset.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "cli/options.h"
#include "colour/errors.h"

namespace detint::cli {

namespace {

std::string Trim(const std::string& s) {
  const std::size_t a = s.find_first_not_of(" \t\r");
  if (a == std::string::npos) return "";
  const std::size_t b = s.find_last_not_of(" \t\r");
  return s.substr(a, b - a + 1);
}

std::string Join(const std::array<std::string, 3>& t) { return t[0] + ";" + t[1] + ";" + t[2]; }

}  // namespace

TPreset LoadPreset(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw EUsage("cannot read preset " + path + ": " + std::strerror(errno));
  TPreset p;
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    line = Trim(line);
    if (line.empty() || line[0] == '#') continue;
    const std::size_t eq = line.find('=');
    const std::string where = path + ":" + std::to_string(number);
    if (eq == std::string::npos) throw EUsage(where + ": expected key = value");
    const std::string key = Trim(line.substr(0, eq));
    const std::string value = Trim(line.substr(eq + 1));
    if (key == "model") {
      if (value != "srgb" && value != "gamma") throw EUsage(where + ": model is srgb or gamma");
      p.model = value;
    } else if (key == "gamma" || key == "max" || key == "white" || key == "black") {
      std::array<std::string, 3> t;
      try {
        t = SplitTriple(key, value);
      } catch (const EUsage& e) {
        throw EUsage(where + ": " + e.what());
      }
      for (std::string& s : t) s = Trim(s);
      (key == "gamma" ? p.gamma : key == "max" ? p.max : key == "white" ? p.white : p.black) = t;
    } else {
      throw EUsage(where + ": unknown key \"" + key + "\"");
    }
  }
  return p;
}

void SavePreset(const TPreset& preset, const std::string& path) {
  std::ostringstream text;
  text << "# detint preset: the estimate's transfer model, display parameters and points\n";
  if (preset.model) text << "model = " << *preset.model << "\n";
  if (preset.gamma) text << "gamma = " << Join(*preset.gamma) << "\n";
  if (preset.max) text << "max = " << Join(*preset.max) << "\n";
  if (preset.white) text << "white = " << Join(*preset.white) << "\n";
  if (preset.black) text << "black = " << Join(*preset.black) << "\n";
  const std::string data = text.str();

  const std::string temporary = path + ".tmp-" + std::to_string(::getpid());
  std::FILE* f = std::fopen(temporary.c_str(), "wb");
  if (f == nullptr) throw Exception("cannot write preset " + path + ": " + std::strerror(errno));
  const bool written = std::fwrite(data.data(), 1, data.size(), f) == data.size();
  const bool flushed = std::fflush(f) == 0 && ::fsync(::fileno(f)) == 0;
  const bool closed = std::fclose(f) == 0;
  if (!written || !flushed || !closed || std::rename(temporary.c_str(), path.c_str()) != 0) {
    const int error = errno;
    std::remove(temporary.c_str());
    throw Exception("cannot write preset " + path + ": " + std::strerror(error));
  }
}

}  // namespace detint::cli
