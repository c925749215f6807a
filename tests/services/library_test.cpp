// What qlutil.so exports: its factory and nothing else.
#include <gtest/gtest.h>

#include <stdio.h>

#include <string>
#include <vector>

namespace {

// Runs the command through the shell and collects its non-blank output lines without their line
// ends; if popen fails, the result is empty.
std::vector<std::string> CommandLines(const std::string &command)
{
    std::vector<std::string> lines;
    FILE *pipe = popen(command.c_str(), "r");
    if (!pipe)
        return lines;
    char line[4096];
    while (fgets(line, sizeof line, pipe)) {
        std::string text(line);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.pop_back();
        if (!text.empty())
            lines.push_back(text);
    }
    pclose(pipe);
    return lines;
}

TEST(ServicesLibrary, ExportsOnlyTheFactory)
{
    // nm prints address, type and name, so awk keeps the third field; sed cuts a version suffix,
    // turning name@@V1 into name.
    const std::vector<std::string> exported =
        CommandLines(std::string("nm -D --defined-only ") + QLUTIL_PATH + " | awk '{print $3}' | sed 's/@.*//'");
    EXPECT_EQ(exported, std::vector<std::string>{"QLSACreateYAPIServicesEx"});
}

} // namespace
