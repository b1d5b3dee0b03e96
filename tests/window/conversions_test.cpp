// Tests of the field conversions.
#include "window/conversions.h"

#include <gtest/gtest.h>
