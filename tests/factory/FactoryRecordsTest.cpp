#include <gtest/gtest.h>

#include "public.sdk/source/vst/hosting/module.h"

TEST (FactoryRecords, Placeholder) { SUCCEED(); }
