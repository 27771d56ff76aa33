// layers_test.cpp: the include lines of the source tree keep the layers.
//
// foundation/ <- console/ <- render/ <- app/: a file includes headers of its own layer and
// of the layers below. The one way up is the application state record: a console/ or
// render/ source file whose functions act on GlobalAppState may include app/app_state.h.
// host/ sees the system only through the boundary headers.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/types.h"

namespace {

namespace fs = std::filesystem;

// Lowest first.
const char *const Layers[] = {"foundation", "console", "render", "app"};

// What the host may include of the system: the records both sides exchange.
const char *const BoundaryHeaders[] = {"foundation/types.h", "console/host_records.h",
                                       "app/app_interface.h"};

const char *const StateHeader = "app/app_state.h";

// The source files that may include the state record, and what of theirs needs it.
struct StateUser
{
    const char *file;
    const char *needs;
};

const StateUser StateUsers[] = {
    {"console/com_port.cpp", "RefreshComPortList, OpenComPort"},
    {"console/line_list.cpp", "ClearConsole"},
    {"console/regex_list.cpp", "the compiled forms RegexMatches keeps with the entries"},
    {"console/selection_text.cpp", "GetSelectionText"},
    {"console/status_log.cpp", "PostStatusMessage"},
};

struct Include
{
    std::string file;    // "console/line_list.cpp"
    std::string target;  // "app/app_state.h"
};

int LayerOf(const std::string &path)
{
    std::string folder = path.substr(0, path.find('/'));
    for (int i = 0; i < (int)ArrayCount(Layers); i++)
    {
        if (folder == Layers[i])
            return i;
    }
    return -1;
}

bool IsStateUser(const std::string &file)
{
    for (const StateUser &user : StateUsers)
    {
        if (file == user.file)
            return true;
    }
    return false;
}

// What is wrong with one include line, or "" when it keeps the layers.
std::string Violation(const Include &include)
{
    int from = LayerOf(include.file);
    int to = LayerOf(include.target);
    bool toSystem = to >= 0;
    std::string folder = include.file.substr(0, include.file.find('/'));
    if (folder == "host")
    {
        bool boundary = std::find(std::begin(BoundaryHeaders), std::end(BoundaryHeaders),
                                  include.target) != std::end(BoundaryHeaders);
        if (toSystem && !boundary)
            return "the host sees the system only through its boundary headers";
        return "";
    }
    if (from < 0)
        return "";
    if (!toSystem)
    {
        // Same-folder and system headers are written without a folder.
        if (include.target.find('/') == std::string::npos)
            return "";
        return "the system includes nothing outside its four layers";
    }
    if (to <= from)
        return "";
    if (include.target == StateHeader && IsStateUser(include.file))
        return "";
    return std::string("includes a higher layer (") + Layers[to] + ")";
}

std::vector<Include> IncludesOf(const fs::path &root, const fs::path &file)
{
    std::vector<Include> includes;
    std::ifstream in(file);
    std::string line;
    std::string name = fs::relative(file, root).generic_string();
    while (std::getline(in, line))
    {
        size_t at = line.find_first_not_of(" \t");
        if (at == std::string::npos || line[at] != '#')
            continue;
        at = line.find_first_not_of(" \t", at + 1);
        if (at == std::string::npos || line.compare(at, 7, "include") != 0)
            continue;
        size_t open = line.find('"', at);
        size_t close = open == std::string::npos ? open : line.find('"', open + 1);
        if (close != std::string::npos)
            includes.push_back({name, line.substr(open + 1, close - open - 1)});
    }
    return includes;
}

std::vector<Include> SourceTreeIncludes()
{
    fs::path root = QB_SOURCE_DIR;
    std::vector<Include> includes;
    for (const char *folder : {"foundation", "console", "render", "app", "host"})
    {
        for (const fs::directory_entry &entry : fs::recursive_directory_iterator(root / folder))
        {
            std::string extension = entry.path().extension().string();
            if (entry.is_regular_file() && (extension == ".h" || extension == ".cpp"))
            {
                std::vector<Include> more = IncludesOf(root, entry.path());
                includes.insert(includes.end(), more.begin(), more.end());
            }
        }
    }
    return includes;
}

TEST(Layers, NoIncludeRunsUpwardsButTheStateRecordWhereAllowed)
{
    std::vector<Include> includes = SourceTreeIncludes();
    ASSERT_GT(includes.size(), 100u) << "the source tree was not found at " << QB_SOURCE_DIR;
    for (const Include &include : includes)
    {
        std::string why = Violation(include);
        EXPECT_EQ(why, "") << include.file << " includes \"" << include.target << "\"";
    }
}

// An allowance that is no longer needed is taken back, so the list stays the truth.
TEST(Layers, EachFileAllowedTheStateRecordStillActsOnIt)
{
    fs::path root = QB_SOURCE_DIR;
    for (const StateUser &user : StateUsers)
    {
        SCOPED_TRACE(user.file);
        std::ifstream in(root / user.file);
        ASSERT_TRUE(in) << "no such file";
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_NE(text.find("#include \"app/app_state.h\""), std::string::npos);
        EXPECT_NE(text.find("GlobalAppState"), std::string::npos) << "for " << user.needs;
    }
}

TEST(Layers, TheRulesRefuseWhatTheyShould)
{
    struct Case
    {
        Include include;
        bool allowed;
    } cases[] = {
        {{"console/line_list.cpp", "app/app_state.h"}, true},
        {{"console/line_list.h", "app/app_state.h"}, false},
        {{"console/json.cpp", "app/app_state.h"}, false},
        {{"console/com_port.cpp", "app/view.h"}, false},
        {{"render/text.cpp", "console/global_config.h"}, true},
        {{"render/text.cpp", "app/app_state.h"}, false},
        {{"foundation/list.h", "console/line_list.h"}, false},
        {{"app/view.h", "console/line_list.h"}, true},
        {{"console/platform.h", "host/host_platform.h"}, false},
        {{"host/serial_port.cpp", "console/host_records.h"}, true},
        {{"host/host_input.h", "app/app_interface.h"}, true},
        {{"host/serial_port.cpp", "console/com_port.h"}, false},
        {{"host/host_app.cpp", "app/app_state.h"}, false},
        {{"host/serial.h", "host/serial_port.h"}, true},
    };
    for (const Case &c : cases)
    {
        EXPECT_EQ(Violation(c.include) == "", c.allowed)
            << c.include.file << " including " << c.include.target;
    }
}

}  // namespace
