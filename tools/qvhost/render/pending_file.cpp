/*
 * Creates a uniquely named file in the target's own directory, which callers then write by path.
 * Only a successful rename sets the flag that stops the destructor from deleting it.
 */
#include "tools/qvhost/render/pending_file.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <sys/stat.h>
#include <unistd.h>

#include "tools/common/command_error.h"

namespace fs = std::filesystem;

PendingFile::PendingFile(std::string target) : targetPath(std::move(target)) {
    const fs::path where(targetPath);
    const fs::path directory = where.has_parent_path() ? where.parent_path() : fs::path(".");
    // For out/song.mid this is out/.song.mid.qvhost-XXXXXX. mkstemp replaces the X's in place, so
    // the name is kept only after the call.
    std::string pattern = (directory / ("." + where.filename().string() + ".qvhost-XXXXXX")).string();
    const int descriptor = ::mkstemp(pattern.data());
    if (descriptor < 0) {
        throw CommandError(targetPath + ": cannot be written (" + std::strerror(errno) + ")");
    }
    // mkstemp makes the file private; an output gets the usual permissions.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(descriptor, 0666 & ~mask);
    ::close(descriptor);
    temporary = pattern;
}

PendingFile::~PendingFile() {
    if (!committed) {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ignored;
        fs::remove(temporary, ignored);
    }
}

void PendingFile::commit() {
    std::error_code error;
    fs::rename(temporary, targetPath, error);
    if (error) {
        throw CommandError(targetPath + ": " + error.message());
    }
    committed = true;
}
