// Every include of a program source names the folder it reaches into; a folder may reach
// only into the folders below it, so the tree shows what may use what.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// What each folder of src/ may include besides itself.
const std::map<std::string, std::set<std::string>> kMayUse = {
    {"image", {}},
    {"settings", {}},
    {"plan", {"settings"}},
    {"capture", {"image", "plan", "settings"}},
    {"restore", {"image", "plan", "settings"}},
    {"movie", {"restore", "image", "plan", "settings"}},
    {"app", {"capture", "movie", "restore", "image", "plan", "settings"}},
    {"update", {"app", "capture", "movie", "restore", "image", "plan", "settings"}},
    {"gui", {"update", "app", "capture", "movie", "restore", "image", "plan", "settings"}},
    {"cli", {"update", "app", "capture", "movie", "restore", "image", "plan", "settings"}},
    {"program", {"gui", "update", "app", "capture", "movie", "restore", "image", "plan", "settings"}},
};

// Inside src/gui, what each folder may include besides itself. The pages (plan, capture,
// movie) never include each other and reach the main window only through the interface in
// common, which includes no page; update and calibration are flows a page may run.
const std::map<std::string, std::set<std::string>> kGuiMayUse = {
    {"common", {}},
    {"update", {"common"}},
    {"calibration", {"common"}},
    {"plan", {"common", "update", "calibration"}},
    {"capture", {"common", "update", "calibration"}},
    {"movie", {"common", "update", "calibration"}},
    {"main", {"common", "plan", "capture", "movie", "update", "calibration"}},
};

// The three page folders; TheGuiTableKeepsPagesApart checks their separation against kGuiMayUse.
const std::set<std::string> kPages = {"plan", "capture", "movie"};

// One quoted include: the file's path relative to the scanned root, its 1-based line number and
// the text between the quotes.
struct Include {
    std::string file;
    int line;
    std::string target;
};

// Scans every .h and .cpp below root line by line. A line counts only if, after leading spaces and
// tabs, it starts exactly with #include and a double quote, so angle-bracket includes, "# include"
// and includes with no closing quote are skipped.
std::vector<Include> QuotedIncludes(const fs::path& root)
{
    std::vector<Include> out;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const std::string ext = entry.path().extension().string();
        if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp"))
            continue;
        std::ifstream in(entry.path());
        std::string text;
        for (int line = 1; std::getline(in, text); ++line) {
            const auto start = text.find_first_not_of(" \t");
            if (start == std::string::npos || text.compare(start, 10, "#include \"") != 0)
                continue;
            // 10 is the length of the #include prefix with its space and opening quote, so open
            // points at the first character of the path.
            const auto open = start + 10;
            const auto close = text.find('"', open);
            if (close != std::string::npos)
                out.push_back({fs::relative(entry.path(), root).string(), line, text.substr(open, close - open)});
        }
    }
    return out;
}

// Returns the text before the first slash; a path with no slash gives an empty string.
std::string FirstFolder(const std::string& path)
{
    const auto slash = path.find('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// "gui/plan/PanelPlan.h" -> "plan"; empty outside gui or for a file directly in gui.
std::string GuiFolder(const std::string& path)
{
    if (FirstFolder(path) != "gui")
        return std::string();
    // Dropping the four characters of "gui/" leaves the rest of the path, whose first folder is
    // the page; a file directly in gui has no slash left, so the result is empty.
    return FirstFolder(path.substr(4));
}

TEST(FolderDependencyTest, EveryFolderIsKnown)
{
    const fs::path src = fs::path(KADRIX_SOURCE_DIR) / "src";
    for (const auto& entry : fs::directory_iterator(src)) {
        if (!entry.is_directory())
            continue;
        // Only the direct subfolders of src are checked; a new folder needs a row in kMayUse
        // before any include rule can apply to it.
        EXPECT_TRUE(kMayUse.count(entry.path().filename().string()))
            << entry.path().filename() << " is a new folder: say what it may include";
    }
}

TEST(FolderDependencyTest, IncludesNameTheirFolderAndPointDownwards)
{
    const fs::path src = fs::path(KADRIX_SOURCE_DIR) / "src";
    const std::vector<Include> includes = QuotedIncludes(src);
    // An empty scan, for example from a wrong source path, would pass every check, so it fails
    // here instead.
    ASSERT_FALSE(includes.empty());
    for (const Include& include : includes) {
        const std::string from = FirstFolder(include.file);
        const std::string where = include.file + ":" + std::to_string(include.line) + " includes \"" + include.target + "\"";
        if (include.target == "ILenscore.h")
            continue;  // the header shared with the library
        const std::string to = FirstFolder(include.target);
        // A target without a folder fails at once, because no rule could be looked up for it.
        ASSERT_FALSE(to.empty()) << where << ": name the folder";
        EXPECT_TRUE(fs::exists(src / include.target)) << where << ": no such file below src/";
        if (to == from)
            continue;
        // The including file's folder must have a row in kMayUse; a file directly in src has an
        // empty folder and fails here.
        const auto allowed = kMayUse.find(from);
        ASSERT_NE(allowed, kMayUse.end()) << where;
        EXPECT_TRUE(allowed->second.count(to)) << where << ": " << from << " may not use " << to;
    }
}

TEST(FolderDependencyTest, EveryGuiFolderIsKnown)
{
    const fs::path gui = fs::path(KADRIX_SOURCE_DIR) / "src" / "gui";
    for (const auto& entry : fs::directory_iterator(gui)) {
        if (entry.is_directory())
            EXPECT_TRUE(kGuiMayUse.count(entry.path().filename().string()))
                << "gui/" << entry.path().filename().string() << " is a new folder: say what it may include";
        else if (entry.path().extension() == ".h" || entry.path().extension() == ".cpp")
            ADD_FAILURE() << entry.path().filename() << " lies directly in gui: put it in the folder of its page";
    }
}

// The rules the table stands for, so that widening it is a visible decision.
TEST(FolderDependencyTest, TheGuiTableKeepsPagesApart)
{
    for (const std::string& page : kPages) {
        EXPECT_FALSE(kGuiMayUse.at("common").count(page)) << "common includes no page";
        EXPECT_FALSE(kGuiMayUse.at(page).count("main")) << page << " reaches the main window through common";
        // This loop pairs each page with itself too, so a row that lists its own folder would also
        // fail.
        for (const std::string& other : kPages)
            EXPECT_FALSE(kGuiMayUse.at(page).count(other)) << page << " includes " << other;
        for (const char* flow : {"update", "calibration"}) {
            EXPECT_TRUE(kGuiMayUse.at(page).count(flow)) << page << " may run " << flow;
            EXPECT_FALSE(kGuiMayUse.at(flow).count(page)) << flow << " includes " << page;
        }
    }
}

TEST(FolderDependencyTest, GuiIncludesFollowThePages)
{
    const fs::path src = fs::path(KADRIX_SOURCE_DIR) / "src";
    int checked = 0;
    // The scan is rooted at src/gui, so include.file starts with the gui subfolder, while each
    // target is a full path from src. Targets outside gui, or loose in gui, give an empty folder
    // and are skipped.
    for (const Include& include : QuotedIncludes(src / "gui")) {
        const std::string from = FirstFolder(include.file);
        const std::string to = GuiFolder(include.target);
        if (to.empty() || to == from)
            continue;
        ++checked;
        const auto allowed = kGuiMayUse.find(from);
        ASSERT_NE(allowed, kGuiMayUse.end()) << "gui/" << include.file;
        EXPECT_TRUE(allowed->second.count(to))
            << "gui/" << include.file << ":" << include.line << " includes \"" << include.target << "\": gui/" << from
            << " may not use gui/" << to;
    }
    // At least one cross-folder gui include must have been checked; otherwise the test would pass
    // on nothing.
    EXPECT_GT(checked, 0);
}

}  // namespace
