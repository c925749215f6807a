// A fresh directory under the system's temporary directory for one test,
// removed with everything in it when the test ends.
#ifndef QLCS_TESTS_OS_TEMP_DIR_H
#define QLCS_TESTS_OS_TEMP_DIR_H

#include <stdlib.h>

#include <filesystem>
#include <string>

class TempDir {
public:
    TempDir()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "qlcs-os-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr)
            path_ = pattern;
    }
    ~TempDir()
    {
        std::error_code ignored;
        if (!path_.empty())
            std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    bool ok() const { return !path_.empty(); }
    const std::string &path() const { return path_; }
    std::string file(const std::string &name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Any non-null value: a trailing reserved argument must change nothing.
inline void *const kJunkReserved = reinterpret_cast<void *>(static_cast<uintptr_t>(0x5a5a5a5a));

#endif
