#pragma once

#include <string>

namespace vandel::test
{
// A home folder of the test run's own, removed at the end: the update checker keeps its settings
// file under the home folder, and no test may touch the real one. Requests to 127.0.0.1 bypass any
// proxy the environment names.
class ScopedTestHome
{
public:
    ScopedTestHome();
    ~ScopedTestHome();

    ScopedTestHome (const ScopedTestHome&) = delete;
    ScopedTestHome& operator= (const ScopedTestHome&) = delete;

private:
    std::string folder;
};
} // namespace vandel::test
