// Whether libvips is there, and starting it: the library behind every format but BMP.
#pragma once

namespace detint::formats {

// True when the program was built with libvips, so that formats other than BMP can be read and
// written.
bool Available();

// Starts libvips, once per process; a no-op without libvips. Every call here that needs libvips
// starts it first, so that a run on BMP files alone never loads its modules. Throws EFormatError
// when libvips cannot start.
void Start();

// How many threads libvips gives one picture; 0 for its own choice (one per processor). When
// several pictures are corrected at once, each gets one thread, so the pictures share the
// processors instead of each picture's threads competing for them.
void SetThreadsPerPicture(int threads);

}  // namespace detint::formats
