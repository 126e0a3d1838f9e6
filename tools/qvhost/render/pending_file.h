#pragma once

#include <string>
#include "tools/common/command_error.h"

// A file written beside its target under a name of its own (made unique,
// so two pending files never share one) and renamed over the target by
// commit(): the target is never left half written or changed by a failed
// run. Without a commit, the temporary file goes with this object.
class PendingFile {
public:
    // Throws CommandError, naming the target, when nothing can be created beside it.
    explicit PendingFile(std::string target);
    ~PendingFile();
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    // Where to write.
    const std::string& path() const { return temporary; }
    const std::string& target() const { return targetPath; }
    // Throws CommandError, naming the target, when the rename fails.
    void commit();

private:
    std::string targetPath;
    std::string temporary;
    bool committed = false;
};
