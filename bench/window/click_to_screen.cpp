// Times a click on an X display to the first change on screen of a watched square of 64 x 64
// pixels: the press and release come through the XTEST extension, then the square is read back
// until it differs.
// Usage: click_to_screen CLICK_X CLICK_Y WATCH_X WATCH_Y [TIMEOUT_MS]   (root window coordinates of
// the click and of the square's top left corner)
// Prints the milliseconds from the release to the change, or fails when nothing changed in time.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr int kSide = 64;

std::vector<unsigned long> SquareAt(Display* display, int x, int y) {
  std::vector<unsigned long> pixels;
  XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, kSide, kSide, AllPlanes, ZPixmap);
  if (image == nullptr) return pixels;
  for (int j = 0; j < kSide; ++j) {
    for (int i = 0; i < kSide; ++i) pixels.push_back(XGetPixel(image, i, j));
  }
  XDestroyImage(image);
  return pixels;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: %s CLICK_X CLICK_Y WATCH_X WATCH_Y [TIMEOUT_MS]\n", argv[0]);
    return 2;
  }
  const int clickX = std::atoi(argv[1]), clickY = std::atoi(argv[2]);
  const int watchX = std::atoi(argv[3]), watchY = std::atoi(argv[4]);
  const double timeoutMs = argc > 5 ? std::atof(argv[5]) : 5000;
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "cannot open the display\n");
    return 2;
  }
  const std::vector<unsigned long> before = SquareAt(display, watchX, watchY);
  XTestFakeMotionEvent(display, -1, clickX, clickY, CurrentTime);
  XTestFakeButtonEvent(display, 1, True, CurrentTime);
  XTestFakeButtonEvent(display, 1, False, CurrentTime);
  XSync(display, False);
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (SquareAt(display, watchX, watchY) != before) {
      std::printf("%.1f\n", ms);
      break;
    }
    if (ms > timeoutMs) {
      std::fprintf(stderr, "no change within %.0f ms\n", timeoutMs);
      XCloseDisplay(display);
      return 1;
    }
  }
  XCloseDisplay(display);
  return 0;
}
