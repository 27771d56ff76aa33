#include <gtest/gtest.h>
#include <stdio.h>

#include <set>
#include <string>

// The library must export the six entry points and nothing else: a stray weak or unique
// symbol pins the image in memory and a reload would silently keep running old code.
TEST(Exports, OnlyTheSixEntryPointsAreExported)
{
    std::string command = std::string("nm -D --defined-only --extern-only --format=posix '") +
                          QB_LIBRARY_PATH + "'";
    FILE *pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::set<std::string> names;
    char line[1024];
    while (fgets(line, sizeof(line), pipe))
    {
        std::string text(line);
        names.insert(text.substr(0, text.find(' ')));
    }
    ASSERT_EQ(pclose(pipe), 0) << command;
    std::set<std::string> expected = {"App_GetVersion",      "App_Initialize", "App_Reloaded",
                                      "App_Update",          "App_GetSoundSamples",
                                      "App_Closing"};
    EXPECT_EQ(names, expected);
}
