// The command-line programs tests use as oracles, run through the shell.
// A test whose tool is missing skips (GTEST_SKIP) rather than fails.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace vxtest {

inline bool HaveTool(const std::string& name) {
    std::string command = "command -v ";
    command += name;
    command += " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

// The command's exit status; -1 when it did not exit normally.
inline int Shell(const std::string& command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// What the command printed on its standard output.
inline std::string RunOutput(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0)
            out.append(buffer, n);
        pclose(p);
    }
    return out;
}

} // namespace vxtest
