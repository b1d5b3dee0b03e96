// The files of a run, checked before any work: nothing is overwritten by a slip of the keyboard.
#include "cli/run_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>

#include "cli/preset.h"
#include "files/safe_file.h"
#include "formats/errors.h"
#include "formats/file_format.h"
#include "formats/sample_raster.h"
#include "formats/vips/vips_client.h"

namespace detint::cli {

namespace {

namespace fs = std::filesystem;

// A file as the system sees it: its device and inode where it exists, otherwise the absolute
// path it would be created at, with every link on the way resolved.
struct TFileId {
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
  std::string path;

  bool operator==(const TFileId& other) const {
    if (exists != other.exists) return false;
    return exists ? device == other.device && inode == other.inode : path == other.path;
  }
};

TFileId Identify(const std::string& name) {
  TFileId id;
  struct stat st;
  if (::stat(name.c_str(), &st) == 0) {
    id.exists = true;
    id.device = st.st_dev;
    id.inode = st.st_ino;
    return id;
  }
  // A link whose target does not exist yet still decides where a save lands.
  std::error_code ec;
  fs::path path = fs::absolute(name, ec);
  for (int hop = 0; hop < 40 && fs::is_symlink(fs::symlink_status(path, ec)); ++hop) {
    const fs::path target = fs::read_symlink(path, ec);
    if (ec) break;
    path = target.is_absolute() ? target : path.parent_path() / target;
  }
  id.path = fs::weakly_canonical(path, ec).string();
  if (ec) id.path = path.lexically_normal().string();
  return id;
}

std::string Quoted(const std::string& name) { return "\"" + name + "\""; }

void CheckWritableFolder(const std::string& folder, const TText& what) {
  struct stat st;
  if (::stat(folder.c_str(), &st) != 0) {
    throw EUsage(Tr("%1 %2: %3", what, Quoted(folder), std::strerror(errno)));
  }
  if (!S_ISDIR(st.st_mode)) throw EUsage(Tr("%1 %2 is not a folder", what, Quoted(folder)));
  if (::access(folder.c_str(), W_OK | X_OK) != 0) {
    throw EUsage(Tr("%1 %2 is not writable: %3", what, Quoted(folder), std::strerror(errno)));
  }
}

// The folder an output is created in must exist: checked before any picture is read.
void CheckFolder(const std::string& folder, const std::string& output) {
  struct stat st;
  if (::stat(folder.c_str(), &st) != 0) {
    throw EUsage(Tr("the folder of the output %1: %2", Quoted(output), std::strerror(errno)));
  }
  if (!S_ISDIR(st.st_mode)) throw EUsage(Tr("the folder of the output %1 is not a folder", Quoted(output)));
}

std::string FolderOf(const std::string& name) {
  const fs::path parent = fs::path(name).parent_path();
  return parent.empty() ? "." : parent.string();
}

// An in-place save cut short by SIGKILL or a power cut leaves the file half-written and what it
// held in a backup beside it: the user is told where, before anything else is written into it.
void CheckNoLeftoverBackup(const std::string& output) {
  const std::string where = LeftoverBackupsOf(output);
  if (where.empty()) return;
  throw EUsage(
      Tr("an earlier save into %1 was interrupted; what it held before is in %2; add --force (-f) to write it "
         "anyway (the backup is kept)",
         Quoted(output), where));
}

}  // namespace

std::string LeftoverBackupsOf(const std::string& output) {
  std::string where;
  for (const std::string& backup : LeftoverBackups(output)) where += (where.empty() ? "" : ", ") + Quoted(backup);
  return where;
}

std::vector<std::string> PlanOutputs(const TOptions& options) {
  if (options.command == TCommand::Detect || options.command == TCommand::Fit) return {};
  if (options.outDir) CheckWritableFolder(*options.outDir, TText::Literal("--out-dir"));

  std::vector<std::string> outputs;
  for (const std::string& input : options.inputs) {
    fs::path name = fs::path(input).filename();
    if (options.format) name.replace_extension(formats::ExtensionOf(*options.format));
    outputs.push_back(options.output ? *options.output : (fs::path(*options.outDir) / name).string());
  }
  // Everything the run reads, with the name to show.
  std::vector<std::pair<TFileId, std::string>> read;
  for (const std::string& input : options.inputs) {
    if (input != kStandardStream) read.emplace_back(Identify(input), input);
  }
  if (options.preset) read.emplace_back(Identify(*options.preset), *options.preset);
  for (const std::string& frame : options.whiteFrames) read.emplace_back(Identify(frame), frame);
  for (const std::string& frame : options.blackFrames) read.emplace_back(Identify(frame), frame);

  std::vector<std::pair<TFileId, std::string>> written;
  for (const std::string& output : outputs) {
    if (output == kStandardStream) continue;
    const TFileId id = Identify(output);
    for (const auto& [other, name] : read) {
      if (id == other) {
        if (options.preset && name == *options.preset) {
          throw EUsage(Tr("the output %1 is the preset %2; write the corrected picture elsewhere", Quoted(output),
                          Quoted(name)));
        }
        throw EUsage(
            Tr("the output %1 is the input %2; write the corrected picture elsewhere", Quoted(output), Quoted(name)));
      }
    }
    for (const auto& [other, name] : written) {
      if (id == other) throw EUsage(Tr("two pictures would be written to %1", Quoted(output)));
    }
    // A picture read and corrected for a folder that is not there would be lost work.
    CheckFolder(FolderOf(output), output);
    if (!options.force) CheckNoLeftoverBackup(output);
    struct stat st;
    if (!options.force && ::stat(output.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
      throw EUsage(Tr("the output %1 exists; add --force (-f) to replace it", Quoted(output)));
    }
    written.emplace_back(id, output);
  }

  // A named OUT's extension must be a format this program writes.
  if (options.output && *options.output != kStandardStream) {
    try {
      const auto format = formats::FormatOfName(*options.output);
      if (format && *format != formats::TFileFormat::Bmp && !formats::BuiltWithLibvips()) {
        throw EUsage(Tr("cannot write %1: this detint-cli was built without libvips and writes BMP pictures only",
                        Quoted(*options.output)));
      }
    } catch (const formats::EFormatError& e) {
      throw EUsage(Tr("the output %1: %2", Quoted(*options.output), e.Text()));
    }
  }
  if (options.format && *options.format != formats::TFileFormat::Bmp && !formats::BuiltWithLibvips()) {
    throw EUsage(Tr("--format %1: this detint-cli was built without libvips and writes BMP pictures only",
                    std::string(formats::ExtensionOf(*options.format))));
  }

  if (options.savePreset) {
    const std::string& preset = *options.savePreset;
    const TFileId id = Identify(preset);
    for (const auto& [other, name] : read) {
      // Saving over the preset the run reads only brings it up to date.
      if (id == other && !(options.preset && name == *options.preset)) {
        throw EUsage(Tr("--save-preset %1 is the input %2", Quoted(preset), Quoted(name)));
      }
    }
    for (const auto& [other, name] : written) {
      if (id == other) throw EUsage(Tr("--save-preset %1 is the output %2", Quoted(preset), Quoted(name)));
    }
    struct stat st;
    if (::stat(preset.c_str(), &st) == 0) {
      if (!S_ISREG(st.st_mode) || !IsPresetFile(preset)) {
        throw EUsage(Tr("--save-preset %1 is not a detint preset; it is not replaced", Quoted(preset)));
      }
    }
    CheckWritableFolder(FolderOf(preset), Tr("the folder of --save-preset"));
  }
  return outputs;
}

}  // namespace detint::cli
