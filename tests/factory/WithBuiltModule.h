#pragma once

#include <gtest/gtest.h>

#include "public.sdk/source/vst/hosting/module.h"

#include <string>

// A test suite over the bundle of this build, loaded once with the VST3 SDK's own module loader.
template <typename Base>
class WithBuiltModule : public Base
{
protected:
    static void SetUpTestSuite()
    {
        std::string error;
        module = VST3::Hosting::Module::create (VANDEL_BUNDLE_PATH, error);
        ASSERT_NE (module, nullptr) << error;
    }

    static void TearDownTestSuite() { module.reset(); }

    static inline VST3::Hosting::Module::Ptr module;
};
