/*
 * Feeds the engine's tests with scripts and files and turns what comes out into plain strings to
 * compare. The loaders assert inside void functions, so a failed load ends the helper alone and
 * its caller runs on. Files from write_temp_file go on one list for the process, and are removed
 * from disk at exit, while the environment and the working directory are put back by destructors;
 * guards on the same state must therefore nest.
 */
#include "test_support.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "interp/engine.h"
#include "script/codes.h"
#include "script/loader.h"

std::string coded(std::string text) {
    decode_script_line(text.data());
    // The decoding works in the string's own buffer, which does not change its size; cutting at
    // the first zero byte makes the length match the text again.
    text.resize(std::strlen(text.c_str()));
    return text;
}

std::string fixture(const char* name) {
    return std::string(FIXTURE_DIR) + "/" + name;
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string value_of(const char* name) {
    const char* value = get_var(name);
    return value ? value : "<none>";
}

std::string screen_text(const MemoryConsole& screen) {
    std::string text = screen.text();
    // For "ab\n\n" the last other character is at 1, so erasing starts at 2. With nothing but
    // newlines the search gives npos, and npos + 1 wraps to 0, so the whole text goes.
    text.erase(text.find_last_not_of('\n') + 1);
    return text;
}

bool shows(const MemoryConsole& screen, const std::string& text) {
    return screen.text().find(text) != std::string::npos;
}

namespace {

// The files write_temp_file made, removed as the test program ends, whatever
// its tests did with them; a forked child that exits leaves them.
class temp_files {
   public:
    ~temp_files() {
        if (getpid() != owner_) return;
        std::error_code ignored;
        for (const std::string& path : paths_) std::filesystem::remove(path, ignored);
    }
    void add(const std::string& path) { paths_.push_back(path); }

   private:
    pid_t owner_ = getpid();
    std::vector<std::string> paths_;
};

temp_files& made_temp_files() {
    static temp_files files;
    return files;
}

}  // namespace

std::string write_temp_file(const std::string& stem, const std::string& bytes,
                            const std::string& suffix) {
    static int serial = 0;
    const std::string path = ::testing::TempDir() + stem + "_" + std::to_string(getpid()) + "_" +
                             std::to_string(serial++) + suffix;
    made_temp_files().add(path);
    // The unnamed stream is destroyed at the end of this statement, so the file is closed before
    // its path is handed out.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

void write_file(const std::filesystem::path& path, const std::string& bytes) {
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

program_result run_in_directory(const std::filesystem::path& dir, const std::string& command,
                                const std::string& input) {
    write_file(dir / ".in", input);
    const std::string line = "cd '" + dir.string() + "' && (" + command + " <.in 2>.err)";
    program_result result{-1, "", ""};
    FILE* pipe = popen(line.c_str(), "r");
    if (!pipe) return result;
    char chunk[512];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) result.out.append(chunk, n);
    // Output has been read to its end before this, so the command cannot block on a full pipe; the
    // wait also means .err is complete when it is read below.
    const int status = pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.err = read_file((dir / ".err").string());
    return result;
}

void load_script_file(const std::string& path, const APP_FUNC* apps) {
    MENU_RUN run{nullptr, 0, nullptr};
    ASSERT_EQ(load_menu_file(path.c_str(), &run, apps), 0) << path;
}

void load_text(const std::string& text, const APP_FUNC* apps) {
    MENU_RUN run{nullptr, 0, nullptr};
    ASSERT_EQ(load_menu_text(text.data(), text.size(), &run, apps), 0) << text;
}

void load_fresh_text(const std::string& text) {
    reset_engine();
    load_text(text);
}

namespace {

std::string field(const char* text) {
    return text == NO_TEXT ? "<none>" : std::string(text);
}

}  // namespace

std::string table_records(const MENU_TABLE& table) {
    std::string out;
    for (int i = 0; i < table.count; ++i) {
        const MENU& s = *decoded_section(table.menus[i]);
        out += field(s.name) + " type=" + std::to_string(s.type) +
               " count=" + std::to_string(s.count) + " choosable=" + std::to_string(s.choosable) +
               "\n";
        for (int k = 0; k < s.count; ++k) {
            const MENU_ITEM& item = s.items[k];
            out += "  " + field(item.text) + " | " + field(item.keys) + " | " + field(item.action) +
                   " size=" + std::to_string(item.size) + "\n";
        }
    }
    return out;
}

scoped_env::scoped_env(const char* name, const char* value) : name_(name) {
    const char* old = std::getenv(name);
    had_ = old != nullptr;
    // Copied before the change below, since setenv and unsetenv may invalidate what getenv
    // returned; had_ tells a variable that was empty from one that was not set.
    if (had_) old_ = old;
    if (value)
        setenv(name, value, 1);
    else
        unsetenv(name);
}

scoped_env::~scoped_env() {
    if (had_)
        setenv(name_.c_str(), old_.c_str(), 1);
    else
        unsetenv(name_.c_str());
}

scratch_directory::scratch_directory(const std::string& stem) {
    previous_ = std::filesystem::current_path().string();
    std::string pattern = ::testing::TempDir() + stem + "_XXXXXX";
    if (!mkdtemp(pattern.data()) || chdir(pattern.c_str()) != 0) {
        ADD_FAILURE() << "no scratch directory " << pattern;
        return;
    }
    path_ = pattern;
}

scratch_directory::~scratch_directory() {
    // Steps out first, so that the directory being removed is not the working one; path_ is empty
    // when the constructor failed, and then nothing is removed.
    EXPECT_EQ(0, chdir(previous_.c_str()));
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}
