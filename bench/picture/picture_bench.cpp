// Times the additive removal and the detection on 6000 x 4000 pictures of 8, 16, 24 and 32 bits
// per pixel, and loading and saving a 6000 x 4000 24-bit file against a plain read and write of
// the same bytes.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "colour/additive.h"
#include "colour/detect.h"
#include "picture/bitmap.h"
#include "picture/bmp_reader.h"
#include "picture/bmp_writer.h"

namespace detint {
namespace {

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;
constexpr TDisplayParams kDisplay{2.02334, 2.126775, 1.970057, 61.3, 147.26, 11.52};
const TPoints kPoints{230, 220, 200, 60, 50, 40};

// One picture of random bytes per format, made once: every level and index occurs.
const TBitmap& Source(int bpp) {
  static std::map<int, std::unique_ptr<TBitmap>> pictures;
  auto& p = pictures[bpp];
  if (!p) {
    p = std::make_unique<TBitmap>(kWidth, kHeight, bpp);
    std::mt19937 random(static_cast<unsigned>(bpp));
    std::uint8_t* bits = p->BitsToFill();
    for (std::size_t k = 0; k < p->PixelBytes(); ++k) bits[k] = static_cast<std::uint8_t>(random());
  }
  return *p;
}

// A destination of the same format whose pages are already its own.
TBitmap& Destination(int bpp) {
  static std::map<int, std::unique_ptr<TBitmap>> pictures;
  auto& p = pictures[bpp];
  if (!p) {
    p = std::make_unique<TBitmap>(kWidth, kHeight, bpp);
    std::fill(p->BitsToFill(), p->BitsToFill() + p->PixelBytes(), 1);
  }
  return *p;
}

void RemoveAdditiveBench(benchmark::State& state) {
  const int bpp = static_cast<int>(state.range(0));
  const TAdditiveEstimate e = EstimateAdditive(kPoints, tmSRGB, kDisplay);
  const TBitmap& src = Source(bpp);
  TBitmap& dest = Destination(bpp);
  for (auto _ : state) {
    RemoveAdditive(src, dest, e, tmSRGB, kDisplay);
    benchmark::ClobberMemory();
  }
  state.SetLabel(std::to_string(bpp) + " bpp");
}

void DetectPointsBench(benchmark::State& state) {
  const int bpp = static_cast<int>(state.range(0));
  const TBitmap& src = Source(bpp);
  for (auto _ : state) benchmark::DoNotOptimize(DetectPoints(src));
  state.SetLabel(std::to_string(bpp) + " bpp");
}

// A fresh folder holding the 24-bit picture saved once, removed at exit.
class TFolder {
 public:
  TFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "detint-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
    SaveBmp(Source(24), path_ + "/source.bmp");
  }
  ~TFolder() { std::filesystem::remove_all(path_); }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

const std::string& Folder() {
  static const TFolder folder;
  return folder.Path();
}

void LoadBmpBench(benchmark::State& state) {
  const std::string path = Folder() + "/source.bmp";
  for (auto _ : state) benchmark::DoNotOptimize(LoadBmp(path));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(std::filesystem::file_size(path)));
}

// The plain way of loading: the file's bytes read into a new buffer.
void PlainReadBench(benchmark::State& state) {
  const std::string path = Folder() + "/source.bmp";
  const std::size_t size = std::filesystem::file_size(path);
  for (auto _ : state) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    std::unique_ptr<std::uint8_t[]> buffer(new std::uint8_t[size]);
    std::size_t done = 0;
    while (done < size) {
      const ssize_t r = ::read(fd, buffer.get() + done, size - done);
      if (r <= 0) std::abort();
      done += static_cast<std::size_t>(r);
    }
    ::close(fd);
    benchmark::DoNotOptimize(buffer.get());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(size));
}

// The pure copy from the page cache: the same read into a buffer already allocated and touched.
void PlainReadWarmBench(benchmark::State& state) {
  const std::string path = Folder() + "/source.bmp";
  const std::size_t size = std::filesystem::file_size(path);
  std::vector<std::uint8_t> buffer(size);
  for (auto _ : state) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    std::size_t done = 0;
    while (done < size) {
      const ssize_t r = ::read(fd, buffer.data() + done, size - done);
      if (r <= 0) std::abort();
      done += static_cast<std::size_t>(r);
    }
    ::close(fd);
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(size));
}

void SaveBmpBench(benchmark::State& state) {
  const std::string path = Folder() + "/saved.bmp";
  const TBitmap& p = Source(24);
  for (auto _ : state) SaveBmp(p, path);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(std::filesystem::file_size(path)));
}

// The floors for saving: the same bytes written over the file, without and with the flush to
// the disk that a safe save needs.
template <bool Flush>
void PlainWriteBench(benchmark::State& state) {
  const std::string path = Folder() + "/plain.bmp";
  const std::vector<std::uint8_t> bytes = EncodeBmp(Source(24));
  for (auto _ : state) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t r = ::write(fd, bytes.data() + done, bytes.size() - done);
      if (r <= 0) std::abort();
      done += static_cast<std::size_t>(r);
    }
    if (Flush) ::fsync(fd);
    ::close(fd);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}

BENCHMARK(RemoveAdditiveBench)
    ->Name("RemoveAdditive")
    ->Arg(24)
    ->Arg(8)
    ->Arg(16)
    ->Arg(32)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(DetectPointsBench)->Name("DetectPoints")->Arg(24)->Arg(8)->Arg(16)->Arg(32)->Unit(benchmark::kMillisecond);
BENCHMARK(LoadBmpBench)->Name("LoadBmp")->Unit(benchmark::kMillisecond);
BENCHMARK(PlainReadBench)->Name("PlainRead")->Unit(benchmark::kMillisecond);
BENCHMARK(PlainReadWarmBench)->Name("PlainReadWarm")->Unit(benchmark::kMillisecond);
BENCHMARK(SaveBmpBench)->Name("SaveBmp")->Unit(benchmark::kMillisecond);
BENCHMARK(PlainWriteBench<false>)->Name("PlainWrite")->Unit(benchmark::kMillisecond);
BENCHMARK(PlainWriteBench<true>)->Name("PlainWriteFlushed")->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace detint
