#pragma once

#include <cstdint>
#include <string>
#include <sys/types.h>
#include <unordered_map>

// What a file system keeps of the fields asked: those it cannot give at all (a FAT disk has
// no owners, ramfs no extended attributes), why, and the coarsest time it keeps.
struct FileSystemFields {
    unsigned lacking = 0;
    int reason = 0; // the system's error number for them
    std::int64_t timeUnitNs = 1;
};

// Asked of the folder at path (followed): its file system's type and whether it answers
// for an attribute that no entry holds.
FileSystemFields fileSystemFields(const char* path, unsigned fields);

// The same, asked once per device met below a root: an entry on a device of its own
// (something mounted there) may lie on a file system that keeps less.
class FileSystemsMet {
public:
    explicit FileSystemsMet(unsigned fields = 0) : fields_(fields) {}
    // Of the root, on its device.
    const FileSystemFields& root(const std::string& path);
    // Of an entry on dev, whose path (a std::string) is made only for a device not met.
    template <typename Path> const FileSystemFields& at(dev_t dev, Path path) {
        if (dev == rootDev_) return root_;
        const auto [it, first] = others_.try_emplace(dev);
        if (first) it->second = fileSystemFields(path().c_str(), fields_);
        return it->second;
    }

private:
    unsigned fields_;
    dev_t rootDev_ = 0;
    FileSystemFields root_;
    std::unordered_map<dev_t, FileSystemFields> others_;
};
