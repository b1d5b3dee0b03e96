// The library's interface in C++: its removals give detint-cli's pixels, and it refuses what it
// cannot take.
#include <detint/detint.h>
#include <gtest/gtest.h>
