// What the library shows to programs that link it: the calls marked DETINT_API, nothing else.
#pragma once

#define DETINT_API __attribute__((visibility("default")))
