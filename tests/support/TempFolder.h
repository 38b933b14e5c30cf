// A fresh folder under the system's temporary folder for a test or a benchmark, removed with
// everything in it when the object goes. The one temporary-folder helper of the tests and benchmarks.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/String.h"

class TempFolder {
public:
    // The folder is named "<prefix>-XXXXXX". A folder that cannot be made stops the process: a test
    // that went on would write beside the temporary folder instead of inside it.
    explicit TempFolder(const std::string& prefix = "qv-test") {
        std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
        if (!mkdtemp(pattern.data())) {
            std::perror(("cannot make a temporary folder " + pattern).c_str());
            std::abort();
        }
        path_ = pattern;
    }
    ~TempFolder() {
        std::error_code ignored;
        // A test may have taken the write permission away to see a write fail.
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ignored);
        std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& Path() const { return path_; }
    // A path inside the folder, in the file system's form.
    std::string operator/(const std::string& relative) const { return path_ + "/" + relative; }
    // The folder as the program's code takes it (for SetProgramFolderForTesting).
    CString Wide() const { return CString::FromUtf8(path_); }

    // Writes a file, making its folders as needed.
    void Write(const std::string& relative, const std::string& bytes) const {
        std::filesystem::path file = std::filesystem::path(path_) / relative;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
    }
    std::string Read(const std::string& relative) const {
        std::ifstream file(std::filesystem::path(path_) / relative, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    }
    bool Exists(const std::string& relative) const {
        return std::filesystem::exists(std::filesystem::path(path_) / relative);
    }
    void MakeFolder(const std::string& relative) const {
        std::filesystem::create_directories(std::filesystem::path(path_) / relative);
    }

private:
    std::string path_;
};
