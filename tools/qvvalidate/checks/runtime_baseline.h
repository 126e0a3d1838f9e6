#pragma once

#include <string>
#include <vector>

// The C and C++ runtimes a Linux module may count on finding on a host's
// machine, by the newest symbol version of each family (GLIBC_, GLIBCXX_,
// CXXABI_, GCC_). A module that needs a newer one does not load there.
struct RuntimeBaseline {
    std::vector<std::string> versions; // one a family

    // Debian 12's runtimes, which the kit builds on: glibc 2.36 and GCC 12's
    // libstdc++ and libgcc_s.
    static RuntimeBaseline standard();
    // "GLIBC_2.31,GLIBCXX_3.4.28": each replaces the standard one of its
    // family. Throws UsageError for anything else.
    static RuntimeBaseline parse(const std::string& text);

    // "GLIBC_2.36, GLIBCXX_3.4.30, ..."
    std::string describe() const;
    // Whether `version` is newer than the baseline's of its family; a family
    // the baseline does not name is not judged.
    bool exceededBy(const std::string& version) const;
};
