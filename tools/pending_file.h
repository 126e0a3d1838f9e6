#pragma once

#include <string>

// A file written beside its target under a temporary name and renamed over
// it by commit(): the target is never left half written. Without a commit,
// the temporary file goes with this object.
class PendingFile {
public:
    explicit PendingFile(std::string target);
    ~PendingFile();
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    // Where to write.
    const std::string& path() const { return temporary; }
    // Throws HostError, naming the target, when the rename fails.
    void commit();

private:
    std::string target;
    std::string temporary;
    bool committed = false;
};
