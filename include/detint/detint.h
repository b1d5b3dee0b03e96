// detint as a library: detection, estimates and removals on pixels in memory, picture files, and
// files corrected exactly as detint-cli corrects them. Every call is safe on several threads.
#pragma once

#include "detint/error.h"
#include "detint/files.h"
#include "detint/image.h"
#include "detint/light.h"
#include "detint/removal.h"
#include "detint/version.h"
