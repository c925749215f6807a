// The distinct non-empty lines a shell command prints, for the tests that
// read a built library's symbols with nm or readelf.
#ifndef QLCS_TESTS_SUPPORT_COMMAND_LINES_H
#define QLCS_TESTS_SUPPORT_COMMAND_LINES_H

#include <stdio.h>

#include <set>
#include <string>

inline std::set<std::string> CommandLines(const std::string &command)
{
    std::set<std::string> lines;
    FILE *pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return lines;
    }
    char line[4096];
    while (fgets(line, sizeof line, pipe) != nullptr) {
        std::string text(line);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
            text.pop_back();
        }
        if (!text.empty()) {
            lines.insert(text);
        }
    }
    pclose(pipe);
    return lines;
}

#endif // QLCS_TESTS_SUPPORT_COMMAND_LINES_H
