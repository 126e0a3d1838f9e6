/*
 * Ties the temporary file's life to a flag that only a successful rename sets.
 */
#include "tools/pending_file.h"

#include <filesystem>
#include <system_error>

#include "host/host_error.h"

// Reads the member, not the moved-from parameter; this needs `target` declared before `temporary`.
PendingFile::PendingFile(std::string target) : target(std::move(target)), temporary(this->target + ".partial") {}

PendingFile::~PendingFile() {
    if (!committed) {
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
    }
}

void PendingFile::commit() {
    std::error_code error;
    std::filesystem::rename(temporary, target, error);
    if (error) {
        throw HostError(target + ": " + error.message());
    }
    committed = true;
}
