// One run of detint-cli: options in, pictures detected or corrected, results printed.
#include "cli/run.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <locale>
#include <mutex>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cli/fit.h"
#include "cli/frames.h"
#include "cli/help.h"
#include "cli/options.h"
#include "cli/outcome.h"
#include "cli/preset.h"
#include "cli/process.h"
#include "cli/report.h"
#include "cli/roll.h"
#include "cli/run_files.h"
#include "cli/settings.h"
#include "cli/utf8.h"
#include "detint_version.h"
#include "formats/read_limits.h"
#include "formats/sample_raster.h"
#include "formats/vips/vips_client.h"

namespace detint::cli {

namespace {

// The fitted points unrounded and the patches they were fitted to.
void KeepFit(const TSettings& settings, const TPointLight& light, TPreset& p) {
  const auto texts = [](const std::array<double, 3>& v) {
    TTriple t;
    for (int c = 0; c < 3; ++c) {
      std::ostringstream s;
      s.imbue(std::locale::classic());
      s.precision(17);
      s << v[c];
      t[c] = s.str();
    }
    return t;
  };
  p.fitWhite = TPresetValue<TTriple>{texts(light.white), ""};
  p.fitBlack = TPresetValue<TTriple>{texts(light.black), ""};
  for (const std::string& patch : settings.patches.typed) p.patches.push_back({patch, ""});
  if (settings.patches.chart) p.chart = TPresetValue<std::string>{*settings.patches.chart, ""};
  if (settings.patches.chartAt) p.chartAt = TPresetValue<std::string>{*settings.patches.chartAt, ""};
}

// Saves the model, display and points that corrected the picture of outcome, for --save-preset.
void SaveUsedPreset(const TSettings& settings, const TOutcome& outcome, const std::string& path) {
  TPreset p;
  p.model = TPresetValue<std::string>{settings.modelName, ""};
  p.gamma = TPresetValue<TTriple>{settings.gammaText, ""};
  p.max = TPresetValue<TTriple>{settings.maxText, ""};
  p.white = TPresetValue<TTriple>{LevelTexts(outcome.white), ""};
  p.black = TPresetValue<TTriple>{LevelTexts(outcome.black), ""};
  // Points of a 16-bit picture are kept as its samples; the mark tells them from levels.
  if (outcome.depth == 16) p.depth = TPresetValue<int>{16, ""};
  if (settings.robust) p.detect = TPresetValue<std::string>{"robust", ""};
  if (outcome.fit && outcome.fit->used)
    KeepFit(settings, outcome.fit->light, p);
  else if (settings.fittedLight)
    KeepFit(settings, *settings.fittedLight, p);
  SavePreset(p, path);
}

bool IsStandardOutput(const std::string& output) {
  if (output == kStandardStream) return true;
  struct stat named, stdoutStatus;
  return ::stat(output.c_str(), &named) == 0 && ::fstat(STDOUT_FILENO, &stdoutStatus) == 0 && !S_ISCHR(named.st_mode) &&
         named.st_dev == stdoutStatus.st_dev && named.st_ino == stdoutStatus.st_ino;
}

int DefaultJobs() {
  const unsigned processors = std::thread::hardware_concurrency();
  return processors == 0 ? 1 : std::min<int>(static_cast<int>(processors), kMaxJobs);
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
    CheckPatchesInsideInputs(settings, options.inputs);
  } catch (const EUsage& e) {
    err << "detint-cli: " << ForTerminal(Say(e.Text())) << "\n"
        << Say(Tr("(detint-cli --help lists the commands and options)")) << "\n";
    return 2;
  }

  // When the picture goes to standard output, the results go to standard error: for "-", and for
  // an OUT that is standard output's pipe or file under another name (/dev/stdout). A device such
  // as /dev/null or a terminal is shared by too much to tell.
  const bool pictureToStdout = options.output && IsStandardOutput(*options.output);
  std::ostream& report = pictureToStdout ? err : out;
  const bool progress = showProgress && !options.quiet && !pictureToStdout && options.inputs.size() > 1;

  int failed = 0;
  bool presetSaved = false, presetFailed = false;
  // The preset of the estimate that corrected used, saved once; a failure is said and not tried again.
  const auto savePreset = [&](const TOutcome& used) {
    try {
      SaveUsedPreset(settings, used, *options.savePreset);
      presetSaved = true;
    } catch (const Exception& e) {
      presetFailed = true;
      err << "detint-cli: "
          << Say(Tr("the preset was not saved: %1: %2", ForTerminal(*options.savePreset), ForTerminal(Describe(e))))
          << "\n";
    }
  };
  const std::size_t n = options.inputs.size();
  std::vector<TOutcome> outcomes(n);
  for (std::size_t k = 0; k < n; ++k) {
    outcomes[k].input = options.inputs[k];
    outcomes[k].errorFile = outcomes[k].input;
    if (!outputs.empty()) outcomes[k].output = outputs[k];
    // Only --force gets here with such a backup; it stays, and the user hears of it again.
    if (!outputs.empty() && outputs[k] != kStandardStream) {
      const std::string backups = LeftoverBackupsOf(outputs[k]);
      if (!backups.empty()) {
        outcomes[k].warnings.push_back(
            Say(Tr("an earlier save into the output was interrupted; what it held before stays in %1", backups)));
      }
    }
  }

  // With more than one job, workers take the pictures in input order and this thread reports
  // each as soon as it and all before it are done, so the output is the same as with one job.
  const std::size_t jobs =
      std::min<std::size_t>(n, static_cast<std::size_t>(options.jobs > 0 ? options.jobs : DefaultJobs()));
  std::mutex lock;
  std::condition_variable doneChanged;
  std::vector<char> done(n, 0);
  std::size_t next = 0;
  std::vector<std::thread> workers;
  formats::SetThreadsPerPicture(jobs > 1 ? 1 : 0);
  formats::TReadLimits limits = ReadLimits(settings);
  limits.picturesAtOnce = jobs;
  formats::SetReadLimits(limits);
  // Frames are read once, before any picture: a frame that cannot serve ends the run.
  std::optional<TFrames> frames;
  if (!options.whiteFrames.empty()) {
    std::vector<std::string> frameWarnings;
    try {
      const unsigned processors = std::max(1u, std::thread::hardware_concurrency());
      frames.emplace(settings, options, jobs > 1 ? 1 : static_cast<int>(std::min(processors, 16u)), frameWarnings);
    } catch (const Exception& e) {
      for (const std::string& warning : frameWarnings) err << "detint-cli: " << ForTerminal(warning) << "\n";
      err << "detint-cli: " << Say(Tr("%1; no picture is corrected", ForTerminal(Describe(e)))) << "\n";
      return 1;
    }
    for (const std::string& warning : frameWarnings) err << "detint-cli: " << ForTerminal(warning) << "\n";
  }
  // A roll estimates every picture first; the pass below then corrects each as the roll says.
  std::optional<TRoll> roll;
  if (options.roll) roll.emplace(settings, ParseRollFlagged(options.rollFlagged), outcomes, jobs);
  const auto attempt = [&](std::size_t k) {
    if (frames)
      frames->Attempt(settings, outcomes[k], out);
    else if (roll)
      roll->Attempt(k, outcomes[k], out);
    else
      Attempt(settings, outcomes[k], out);
  };
  if (jobs > 1) {
    for (std::size_t w = 0; w < jobs; ++w) {
      workers.emplace_back([&] {
        for (;;) {
          std::size_t k;
          {
            std::lock_guard<std::mutex> guard(lock);
            if (next == n) return;
            k = next++;
          }
          attempt(k);
          std::lock_guard<std::mutex> guard(lock);
          done[k] = 1;
          doneChanged.notify_all();
        }
      });
    }
  }

  for (std::size_t k = 0; k < n; ++k) {
    TOutcome& outcome = outcomes[k];
    if (progress)
      err << "\r\x1b[K" << Say(Tr("picture %1 of %2: %3", k + 1, n, ForTerminal(outcome.input))) << std::flush;
    if (jobs > 1) {
      std::unique_lock<std::mutex> guard(lock);
      doneChanged.wait(guard, [&] { return done[k] != 0; });
    } else {
      attempt(k);
    }
    if (progress) err << "\r\x1b[K" << std::flush;
    if (outcome.error) ++failed;
    for (const std::string& warning : outcome.warnings)
      err << ForTerminal(outcome.input) << ": " << ForTerminal(warning) << "\n";
    if (!options.quiet) {
      if (frames && options.json) {
        frames->PrintJson(settings, outcome, report);
      } else if (frames) {
        frames->PrintText(outcome, report);
      } else if (options.json) {
        PrintJson(settings, outcome, report, roll ? roll->JsonFields(k) : std::string());
      } else {
        PrintText(settings, outcome, report);
        if (roll) roll->PrintText(k, report);
      }
      report.flush();
    }
    if (outcome.error) err << ForTerminal(outcome.errorFile) << ": " << ForTerminal(*outcome.error) << "\n";

    if (options.savePreset && !roll && !presetSaved && !presetFailed && outcome.written) savePreset(outcome);
  }
  for (std::thread& worker : workers) worker.join();
  if (roll) {
    for (const std::string& warning : roll->Warnings()) err << "detint-cli: " << warning << "\n";
    if (!options.quiet) {
      if (options.json)
        roll->PrintSummaryJson(report);
      else
        roll->PrintSummaryText(report);
    }
    // The roll's preset is the pool: what corrected the roll, whichever picture was written first.
    const std::optional<TOutcome> pooled = roll->PooledOutcome();
    const bool anyWritten = std::any_of(outcomes.begin(), outcomes.end(), [](const TOutcome& o) { return o.written; });
    if (options.savePreset && pooled && anyWritten) savePreset(*pooled);
  }
  if (options.savePreset && !presetSaved && !presetFailed) {
    presetFailed = true;
    err << "detint-cli: "
        << Say(Tr("the preset was not saved: %1: %2", ForTerminal(*options.savePreset), Tr("no picture was corrected")))
        << "\n";
  }

  errno = 0;
  out.flush();
  if (!out) {
    const int error = errno;
    err << "detint-cli: "
        << Say(error ? Tr("cannot write to standard output: %1", std::strerror(error))
                     : Tr("cannot write to standard output"))
        << "\n";
    return 1;
  }
  return failed || presetFailed ? 1 : 0;
}

}  // namespace detint::cli
