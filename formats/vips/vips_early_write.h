// A picture decoded into memory of its own and counted, while its correcting pass is written from
// the rows decoded so far, as the counts of those rows give it, in the module: the decode and the
// encode of a correction with detected points overlap, as they do when the points are typed,
// whenever the counts settle before the last row.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>
#include <vips/vips8>

#include "formats/sample_counts.h"
#include "formats/vips/file_passes.h"

namespace detint::formats {

// Correcting passes into JPEG of a picture being decoded into held, each run on a thread of its
// own, reading only the rows decoded so far; each pass begun stops the one before it.
class TEarlyWrites {
 public:
  explicit TEarlyWrites(vips::VImage held) : held_(std::move(held)) {}
  TEarlyWrites(const TEarlyWrites&) = delete;
  TEarlyWrites& operator=(const TEarlyWrites&) = delete;
  // Stops every pass and waits for them.
  ~TEarlyWrites();

  // The first `rows` rows of held are decoded and will not change.
  void Decoded(int rows);
  // Stops every pass: the decode failed, or no pass of it will be asked for.
  void Stop();
  // Begins a pass of write, stopping the one before, unless the last pass begun is of the same.
  void Begin(const std::shared_ptr<const TMappedWrite>& write);
  // What Take did with a pass's file.
  enum class TTaken {
    kNone,     // no pass of the write asked for: nothing written
    kWritten,  // the whole file written
    kFailed,   // the pass or a write into the file failed, part of the file perhaps written
  };
  // Writes into fd the JPEG file that the last pass begun makes, if that pass is of exactly write:
  // what it has made so far at once, the rest as it is made, until it ends. Every pass is stopped
  // after, and every pass's thread waited for.
  TTaken Take(const TMappedWrite& write, int fd);

 private:
  struct TPass {
    std::shared_ptr<const TMappedWrite> write;
    bool stopped = false, ended = false, made = false;  // under the passes' lock
    std::thread thread;
    std::mutex out;  // held for the file, and for where it goes:
    std::vector<std::uint8_t> file;
    int fd = -1;           // the file it is written into once Take gives it
    std::size_t sent = 0;  // the bytes of file written there
    int error = 0;         // errno of a write that failed
  };
  struct TGate;

  void Run(TPass& pass);
  // Writes what the pass's file holds beyond what was sent, with its out lock held.
  static void Send(TPass& pass);
  static gint64 Append(VipsTargetCustom* target, gpointer data, gint64 length, gpointer pass);
  // Waits until the rows above bottom are decoded: false when the pass is to stop instead.
  bool WaitForRows(const TPass& pass, int bottom);
  void StopLocked();
  void JoinAll();
  static int Generate(VipsRegion* out, void* seq, void* gate, void* unused, gboolean* stop);

  const vips::VImage held_;
  std::mutex lock_;
  std::condition_variable changed_;
  int rows_ = 0;
  bool failed_ = false;
  std::vector<std::unique_ptr<TPass>> passes_;
};

// A picture decoded into memory and counted.
struct THeldDecode {
  vips::VImage held;  // the samples in memory of their own, with loaded's header and metadata
  TSampleCounts counts;
  std::shared_ptr<TEarlyWrites> early;  // the passes guess began; null without guess
};

// Decodes loaded (8- or 16-bit, 1 to 4 bands) into memory, counting its samples as TSampleCounter
// counts them: each region on the thread of libvips' that decoded it, its counts joining those of
// the rows above once all of those are counted. With guess, those counts are given to it every few
// rows, from the top down, and the pass it names is begun (TEarlyWrites::Begin), on 8-bit
// pictures written as JPEG. Throws vips::VError when libvips fails; the early passes are then
// stopped.
THeldDecode DecodeHeld(const vips::VImage& loaded, const TWriteGuess& guess);

}  // namespace detint::formats
