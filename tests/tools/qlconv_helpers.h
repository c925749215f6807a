// Running qlconv in tests: the binary, the samples, scratch directories and
// glibc's iconv as the peer.
#ifndef QLCS_TESTS_TOOLS_QLCONV_HELPERS_H
#define QLCS_TESTS_TOOLS_QLCONV_HELPERS_H

#include "run_process.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace qlconv_test {

// Each tool runs as a child process through RunProcess, and a test compares the status and bytes
// that come back. Inputs are samples, fixtures or files written into a Scratch, whose full paths
// go on the command line. A Scratch must outlive the runs that use its paths, because its
// destructor deletes the tree.
inline const std::string kQlconv = QLCONV_PATH;
inline const std::string kSamples = std::string(QLCS_SOURCE_DIR) + "/samples/";
inline const std::string kFixtures = std::string(QLCS_SOURCE_DIR) + "/tests/tools/fixtures/";

inline std::string ReadFile(const std::string &path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

inline void WriteFile(const std::string &path, const std::string &bytes)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << bytes;
}

inline ProcessResult Qlconv(std::vector<std::string> args, const std::string &input = std::string())
{
    args.insert(args.begin(), kQlconv);
    return RunProcess(args, input);
}

inline std::string Iconv(const std::string &from, const std::string &to, const std::string &path)
{
    // EXPECT records a failed run but still returns whatever iconv wrote, so the caller's
    // comparison goes on.
    const ProcessResult result = RunProcess({"/usr/bin/iconv", "-f", from, "-t", to, path});
    EXPECT_EQ(result.status, 0) << "iconv -f " << from << " -t " << to << " " << path << ": " << result.err;
    return result.out;
}

inline const char *Utf16Name()
{
    // A little-endian machine stores 1 as the bytes 01 00, so the first byte reads 1. Naming the
    // byte order also keeps iconv from writing a byte order mark.
    const uint16_t one = 1;
    return *reinterpret_cast<const uint8_t *>(&one) == 1 ? "UTF-16LE" : "UTF-16BE";
}

// A scratch directory, removed with everything in it.
class Scratch {
public:
    Scratch()
    {
        // mkdtemp overwrites the X's in place, so this must be a writable array.
        char pattern[] = "/tmp/qlconv-test-XXXXXX";
        path_ = mkdtemp(pattern);
    }
    ~Scratch() { RunProcess({"/bin/rm", "-rf", path_}); }
    std::string File(const std::string &name, const std::string &bytes) const
    {
        const std::string path = path_ + "/" + name;
        WriteFile(path, bytes);
        return path;
    }
    const std::string &path() const { return path_; }
    std::vector<std::string> Entries() const
    {
        std::vector<std::string> names;
        DIR *directory = opendir(path_.c_str());
        while (dirent *entry = readdir(directory)) {
            // Hidden files count too, so a leftover temporary file with a leading dot still shows.
            if (entry->d_name[0] != '.' || (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0)) {
                names.push_back(entry->d_name);
            }
        }
        closedir(directory);
        return names;
    }

private:
    std::string path_;
};

} // namespace qlconv_test

#endif
