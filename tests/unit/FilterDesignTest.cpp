#include <gtest/gtest.h>
#include "FilterDesign.h"

TEST (FilterDesign, Placeholder) { EXPECT_NEAR (biquadResponseDb ({}, 1000.0, 48000.0), 0.0, 1e-12); }
