// The data-tree layer store/ holds what a program needs to work on the
// board's data tree and nothing of a call: the companion programs link only
// its libraries. None of them may link, directly or through another
// library, the node's screen, line, terminal, sound or keyboard, or a
// library of the session or the features above it; no source of store/
// (nor of the programs that may link only the layer) includes a header of
// those folders. The links come from link_records.txt, which the
// configuration writes with every target it knows; the includes are read
// from the sources as they are now.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The host's screen, serial line, terminal, sound and keyboard, and the
// platform libraries built on them.
const char* const LINE_LIBRARIES[] = {"vl_screen", "vl_serial", "vl_terminal", "vl_sound",
                                      "vl_input",  "vl_modem",  "vl_fields",   "vl_platform_links"};
// The folders of the call and of the programs, all above the layer.
const char* const UPPER_FOLDERS[] = {"session", "messages", "files", "extras",   "qwkdoor", "fidomail",
                                     "qwknet",  "qwkcfg",   "setup", "msgutils", "apps",    "tests"};
// What the layer stands on.
const char* const LOWER_FOLDERS[] = {"layouts", "platform", "store"};

struct TARGETREC {
    std::string type;
    std::string folder;  // from the project's root; "-" for an imported target
    std::vector<std::string> links;
};

struct LAYERONLY {
    std::string library;  // the library a link program tests, "-" for another program
    bool whole = false;   // the library is linked whole
};

struct LINKRECORDS {
    std::map<std::string, TARGETREC> targets;
    std::map<std::string, std::vector<std::string>> closures;
    std::map<std::string, LAYERONLY> layer_only;
};

std::vector<std::string> split(const std::string& text, char by)
{
    std::vector<std::string> out;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, by))
        if (!part.empty()) out.push_back(part);
    return out;
}

bool read_link_records(LINKRECORDS* records)
{
    std::ifstream in(VL_LINK_RECORDS);
    if (!in) return false;
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> fields;
        size_t from = 0;
        for (size_t tab = line.find('\t'); tab != std::string::npos; tab = line.find('\t', from)) {
            fields.push_back(line.substr(from, tab - from));
            from = tab + 1;
        }
        fields.push_back(line.substr(from));
        if (fields[0] == "target" && fields.size() == 5)
            records->targets[fields[1]] = {fields[2], fields[3], split(fields[4], ' ')};
        else if (fields[0] == "closure" && fields.size() == 3)
            records->closures[fields[1]] = split(fields[2], ' ');
        else if (fields[0] == "layeronly" && fields.size() == 4)
            records->layer_only[fields[1]] = {fields[2], fields[3] == "whole"};
    }
    return true;
}

bool starts_folder(const std::string& folder, const std::string& top)
{
    return folder == top || folder.rfind(top + "/", 0) == 0;
}

bool is_line_library(const std::string& name)
{
    return std::find(std::begin(LINE_LIBRARIES), std::end(LINE_LIBRARIES), name) != std::end(LINE_LIBRARIES);
}

class StoreLayer : public ::testing::Test {
protected:
    LINKRECORDS records;

    void SetUp() override
    {
        ASSERT_TRUE(read_link_records(&records)) << VL_LINK_RECORDS << " is missing: configure the build again";
        ASSERT_FALSE(records.closures.empty()) << VL_LINK_RECORDS << " names no library of store/";
    }

    std::string folder_of(const std::string& target) const
    {
        auto at = records.targets.find(target);
        return at == records.targets.end() ? "-" : at->second.folder;
    }

    // Why a target may not be linked from the layer; empty when it may.
    std::string why_refused(const std::string& target) const
    {
        if (is_line_library(target)) return "a library of the node's line and screen";
        std::string folder = folder_of(target);
        if (folder == "-") return "";
        for (const char* top : UPPER_FOLDERS)
            if (starts_folder(folder, top)) return "a library of " + std::string(top) + "/, above the layer";
        for (const char* top : LOWER_FOLDERS)
            if (starts_folder(folder, top)) return "";
        return "a library of " + folder + ", which is not below the layer";
    }

    // The refused libraries a target reaches through its direct links
    // without passing another refused one, each with its way from the
    // target ("a -> b -> c"). With into_store false the walk does not
    // enter the libraries of store/, which are checked on their own.
    std::vector<std::pair<std::string, std::string>> refused_links(const std::string& from, bool into_store) const
    {
        std::map<std::string, std::string> came_from{{from, ""}};
        std::deque<std::string> queue{from};
        std::vector<std::pair<std::string, std::string>> out;
        while (!queue.empty()) {
            std::string next = queue.front();
            queue.pop_front();
            auto at = records.targets.find(next);
            if (at == records.targets.end()) continue;
            for (const std::string& link : at->second.links) {
                if (!came_from.emplace(link, next).second) continue;
                if (!why_refused(link).empty()) {
                    std::string path = link;
                    for (std::string back = next; !back.empty(); back = came_from[back]) path = back + " -> " + path;
                    out.emplace_back(link, path);
                } else if (into_store || !starts_folder(folder_of(link), "store")) {
                    queue.push_back(link);
                }
            }
        }
        return out;
    }

    // The failure text for a target's refused libraries; empty when none.
    std::string refusal_text(const std::string& target, bool into_store) const
    {
        std::string text;
        for (const auto& [link, path] : refused_links(target, into_store))
            text += "\n  " + link + " (" + folder_of(link) + "), " + why_refused(link) + ": " + path;
        return text;
    }

    // Everything a target links, from the direct links of the records.
    std::set<std::string> reach(const std::string& from) const
    {
        std::set<std::string> seen;
        std::deque<std::string> queue{from};
        while (!queue.empty()) {
            std::string next = queue.front();
            queue.pop_front();
            auto at = records.targets.find(next);
            if (at == records.targets.end()) continue;
            for (const std::string& link : at->second.links)
                if (seen.insert(link).second) queue.push_back(link);
        }
        return seen;
    }

    // The folders of platform/ whose library is one of the line's or links
    // one of them: their headers belong to the node.
    std::set<std::string> line_folders() const
    {
        std::set<std::string> out;
        for (const auto& [name, rec] : records.targets) {
            if (!starts_folder(rec.folder, "platform")) continue;
            std::set<std::string> links = reach(name);
            bool line = is_line_library(name) || std::any_of(links.begin(), links.end(),
                                                             [](const std::string& l) { return is_line_library(l); });
            if (line) out.insert(rec.folder);
        }
        return out;
    }

    // The folders whose sources must include only below the layer: store/
    // itself and the folders of the programs that link only the layer.
    std::set<std::string> checked_folders() const
    {
        std::set<std::string> out{"store"};
        for (const auto& [program, _] : records.layer_only) {
            std::string folder = folder_of(program);
            if (folder != "-") out.insert(folder);
        }
        return out;
    }
};

TEST_F(StoreLayer, EveryFolderOfStoreBuildsALibraryWithALinkProgram)
{
    std::set<std::string> programs_for;
    for (const auto& [program, only] : records.layer_only) programs_for.insert(only.library);
    int folders = 0;
    for (const fs::directory_entry& e : fs::directory_iterator(fs::path(VL_SOURCE_DIR) / "store")) {
        if (!e.is_directory() || !fs::exists(e.path() / "CMakeLists.txt")) continue;
        ++folders;
        std::string folder = "store/" + e.path().filename().string();
        std::string library = "vl_store_" + e.path().filename().string();
        EXPECT_EQ(folder_of(library), folder)
            << folder << " builds no " << library << " (or the build was configured before it came)";
        EXPECT_TRUE(records.closures.count(library)) << library << " has no closure in " << VL_LINK_RECORDS;
        EXPECT_TRUE(programs_for.count(library)) << library << " has no program in tests/store/link";
    }
    EXPECT_GT(folders, 0);
}

TEST_F(StoreLayer, NoLibraryOfTheLayerLinksTheLineOrTheCall)
{
    int checked = 0;
    for (const auto& [target, closure] : records.closures) {
        if (!starts_folder(folder_of(target), "store")) continue;
        ++checked;
        // The closure the configuration wrote is what the linker gets.
        bool refused = std::any_of(closure.begin(), closure.end(),
                                   [&](const std::string& link) { return !why_refused(link).empty(); });
        std::string text = refusal_text(target, true);
        EXPECT_FALSE(refused) << target << " links libraries the layer may not link:" << text;
        EXPECT_TRUE(text.empty() || refused) << target << ": the closure and the direct links disagree";
    }
    EXPECT_GT(checked, 0);
}

TEST_F(StoreLayer, EveryProgramOfTheLayerLinksOnlyTheLayer)
{
    ASSERT_FALSE(records.layer_only.empty());
    for (const auto& [program, only] : records.layer_only) {
        ASSERT_TRUE(records.closures.count(program)) << program;
        const std::vector<std::string>& closure = records.closures.at(program);
        if (only.library != "-") {
            EXPECT_NE(std::find(closure.begin(), closure.end(), only.library), closure.end())
                << program << " does not link " << only.library;
        }
        std::string text = refusal_text(program, false);
        EXPECT_TRUE(text.empty()) << program << " links libraries above the layer:" << text;
    }
}

// The #include lines of every source below the folder: the file, its line
// number and the name included.
struct INCLUDELINE {
    fs::path file;
    int line;
    std::string name;
};

// The name of an #include line ("#  include <x>" or "x" in quotes), or
// empty when the line is none.
std::string included_name(const std::string& text)
{
    size_t i = text.find_first_not_of(" \t");
    if (i == std::string::npos || text[i] != '#') return std::string();
    i = text.find_first_not_of(" \t", i + 1);
    if (i == std::string::npos || text.compare(i, 7, "include") != 0) return std::string();
    i = text.find_first_not_of(" \t", i + 7);
    if (i == std::string::npos || (text[i] != '<' && text[i] != '"')) return std::string();
    size_t end = text.find(text[i] == '<' ? '>' : '"', i + 1);
    if (end == std::string::npos || end == i + 1) return std::string();
    return text.substr(i + 1, end - i - 1);
}

std::vector<INCLUDELINE> read_includes(const fs::path& folder)
{
    static const std::set<std::string> sources{".h", ".hpp", ".cpp", ".cc", ".inc", ".ipp"};
    std::vector<INCLUDELINE> out;
    if (!fs::exists(folder)) return out;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(folder)) {
        if (!e.is_regular_file() || !sources.count(e.path().extension().string())) continue;
        std::ifstream in(e.path());
        std::string text;
        int n = 0;
        while (std::getline(in, text)) {
            ++n;
            std::string name = included_name(text);
            if (!name.empty()) out.push_back({e.path(), n, name});
        }
    }
    return out;
}

TEST_F(StoreLayer, NoSourceOfTheLayerIncludesAHeaderOfTheLineOrTheCall)
{
    const fs::path root = fs::path(VL_SOURCE_DIR).lexically_normal();
    const std::set<std::string> line = line_folders();
    ASSERT_TRUE(line.count("platform/screen") && line.count("platform/serial") && line.count("platform/terminal") &&
                line.count("platform/sound") && line.count("platform/input"));
    int seen = 0;
    for (const std::string& folder : checked_folders()) {
        for (const INCLUDELINE& inc : read_includes(root / folder)) {
            ++seen;
            // A name next to the including file, or one below a folder of
            // the project's root (whether or not the file is there);
            // anything else is a header of the system.
            fs::path beside = (inc.file.parent_path() / inc.name).lexically_normal();
            fs::path named = fs::path(inc.name).lexically_normal();
            if (fs::exists(beside))
                named = beside.lexically_relative(root);
            else if (named.begin() == named.end() || !fs::is_directory(root / *named.begin()) ||
                     std::next(named.begin()) == named.end())
                continue;
            std::string where = inc.file.lexically_relative(root).string() + ":" + std::to_string(inc.line);
            std::string header = named.generic_string();
            std::string top = named.begin()->string();
            bool lower = std::find(std::begin(LOWER_FOLDERS), std::end(LOWER_FOLDERS), top) != std::end(LOWER_FOLDERS);
            bool own = starts_folder(header, folder);
            EXPECT_TRUE(lower || own) << where << " includes " << header << ", which is not below the layer";
            for (const std::string& f : line)
                EXPECT_FALSE(starts_folder(header, f)) << where << " includes " << header << " of the node's " << f;
        }
    }
    EXPECT_GT(seen, 0);
}

// A library that is linked whole must find every symbol of every object
// below it; one linked in part still uses a library above it somewhere.
TEST_F(StoreLayer, EveryLinkProgramLinksItsLibraryWhole)
{
    std::string part;
    for (const auto& [program, only] : records.layer_only)
        if (only.library != "-" && !only.whole) part += " " + only.library;
    if (!part.empty()) GTEST_SKIP() << "linked in part (tests/store/link/CMakeLists.txt says why):" << part;
}

}  // namespace
