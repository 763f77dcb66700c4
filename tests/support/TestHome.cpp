#include "TestHome.h"

#include <cstdlib>
#include <filesystem>

namespace vandel::test
{
// Creates a fresh temporary home folder and points HOME at it; the destructor removes the folder.
ScopedTestHome::ScopedTestHome()
{
    folder = (std::filesystem::temp_directory_path() / "vandel-home-XXXXXX").string();

    // mkdtemp replaces the six X's in place, so folder then holds the path it created.
    if (mkdtemp (folder.data()) == nullptr)
        std::abort();

    setenv ("HOME", folder.c_str(), 1);
    setenv ("no_proxy", "127.0.0.1", 1);
    setenv ("NO_PROXY", "127.0.0.1", 1);
}

ScopedTestHome::~ScopedTestHome()
{
    std::error_code ignored;
    // Errors are ignored, so the destructor never throws.
    std::filesystem::remove_all (folder, ignored);
}
} // namespace vandel::test
