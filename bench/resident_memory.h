#pragma once

#include <fstream>
#include <string>

namespace tovik::bench {

// The process's resident set (VmRSS) in KiB; 0 where /proc does not tell.
inline long residentKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::stol(line.substr(6));
        }
    }
    return 0;
}

} // namespace tovik::bench
