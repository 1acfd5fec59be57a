// What a restricted menu is built on: the fixed environment of its
// commands, and the test that its script is nobody's but the
// administrator's.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "console/command_environment.h"
#include "console/trusted_file.h"

namespace {

// Checks what the commands of a restricted menu are given as environment, and whether the user
// running it could change a given file. The first is one comparison of lists. For the second, root
// builds a small tree of directories, files and links, and a forked child that has given up root
// asks about one path, since the answer depends on who asks. The answer comes back through a pipe
// as a sentence, or as an empty string when there is nothing to tell. The tree test is skipped
// without root or without a directory under /.
TEST(RestrictedEnvironment, IsTheFixedListAndTheCallersLocaleAndNames) {
    const char* caller[] = {"PATH=/home/u/bin:/usr/bin",
                            "LD_PRELOAD=/tmp/x.so",
                            "BASH_ENV=/tmp/rc",
                            "ENV=/tmp/rc",
                            "LESSOPEN=|/tmp/x %s",
                            "PAGER=/tmp/pager",
                            "HOME=/home/u",
                            "USER=u",
                            "LOGNAME=u",
                            "TERM=xterm",
                            "LANG=fi_FI.UTF-8",
                            "LC_ALL=C.UTF-8",
                            "LC_TIME=fi_FI",
                            "LCX=1",
                            "TZ=Europe/Helsinki",
                            "SHELL=/bin/bash",
                            "EDITOR=vim",
                            "VALIKKO_VALUE_1=old",
                            "NOEQUALS",
                            nullptr};
    // The lists are compared in order: the fixed entries first, then what is kept of the caller's.
    // A fixed name wins over the caller's value, as PATH and PAGER show. LCX is dropped although
    // it begins with LC, while LC_ALL and LC_TIME stay; NOEQUALS, which has no value, is dropped
    // too.
    const std::vector<std::string> expected = {"PATH=/usr/local/bin:/usr/bin:/bin",
                                               "SHELL=/bin/false",
                                               "LESSSECURE=1",
                                               "PAGER=less",
                                               "MANPAGER=less",
                                               "SYSTEMD_PAGERSECURE=1",
                                               "EDITOR=/bin/false",
                                               "VISUAL=/bin/false",
                                               "HOME=/home/u",
                                               "USER=u",
                                               "LOGNAME=u",
                                               "TERM=xterm",
                                               "LANG=fi_FI.UTF-8",
                                               "LC_ALL=C.UTF-8",
                                               "LC_TIME=fi_FI",
                                               "TZ=Europe/Helsinki"};
    EXPECT_EQ(expected, restricted_environment(const_cast<char* const*>(caller)));
}

// Asked as another user than root, in a child of its own.
std::string asked_as_nobody(const std::string& path) {
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) return "no pipe";
    const pid_t child = fork();
    if (child == 0) {
        close(pipe_fds[0]);
        // The group goes first: once the user is no longer root, the group can't be changed.
        // Setting real, effective and saved ids together leaves no way back to root.
        if (setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0) _exit(2);
        const std::string why = writable_by_user(path);
        (void)!write(pipe_fds[1], why.data(), why.size());
        // Leaves without returning into the test program, which would otherwise go on running the
        // tests a second time in the child.
        _exit(0);
    }
    // The read below ends only when no write end is open; with the parent's own left open it would
    // wait forever.
    close(pipe_fds[1]);
    std::string out;
    char buffer[256];
    for (ssize_t n; (n = read(pipe_fds[0], buffer, sizeof buffer)) > 0;)
        out.append(buffer, static_cast<std::size_t>(n));
    close(pipe_fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    // An empty answer means a good file, so a child that failed must give a text of its own, or
    // its silence would pass for one.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? out : "the child could not ask";
}

// A directory of the test's own right under /, so that no directory above
// it is one everybody may write (as the system's temporary directory is).
class root_directory {
   public:
    // mkdtemp fills in the X's in place and makes the directory 0700; 0755 lets the other user
    // pass through it. On failure path_ stays empty, which the test takes as a reason to skip.
    root_directory() {
        char pattern[] = "/valikko_trusted_XXXXXX";
        if (mkdtemp(pattern) && chmod(pattern, 0755) == 0) path_ = pattern;
    }
    ~root_directory() {
        if (!path_.empty()) std::filesystem::remove_all(path_);
    }
    const std::string& path() const { return path_; }

   private:
    std::string path_;
};

TEST(TrustedFile, AFileTheUserOrADirectoryAboveCouldChangeIsTold) {
    if (getuid() != 0) GTEST_SKIP() << "needs root to ask as another user";
    root_directory dir;
    if (dir.path().empty()) GTEST_SKIP() << "cannot make a directory under /";
    const std::string at = dir.path();
    ASSERT_EQ(0, mkdir((at + "/safe").c_str(), 0755));
    ASSERT_EQ(0, mkdir((at + "/open").c_str(), 0777));
    // The mode given to mkdir is cut by the umask, so 0777 may become 0755; chmod sets it exactly.
    ASSERT_EQ(0, chmod((at + "/open").c_str(), 0777));
    ASSERT_EQ(0, mkdir((at + "/theirs").c_str(), 0755));
    for (const char* name : {"/safe/menu.mnu", "/safe/open.mnu", "/safe/theirs.mnu",
                             "/open/menu.mnu", "/theirs/menu.mnu"})
        close(open((at + name).c_str(), O_CREAT | O_WRONLY, 0644));
    ASSERT_EQ(0, chmod((at + "/safe/open.mnu").c_str(), 0666));
    // Read-only, but the user's own: they may chmod it and change it.
    ASSERT_EQ(0, chown((at + "/safe/theirs.mnu").c_str(), 65534, 65534));
    ASSERT_EQ(0, chmod((at + "/safe/theirs.mnu").c_str(), 0444));
    ASSERT_EQ(0, chown((at + "/theirs").c_str(), 65534, 65534));
    ASSERT_EQ(0, chmod((at + "/theirs").c_str(), 0555));
    ASSERT_EQ(0, symlink((at + "/safe/menu.mnu").c_str(), (at + "/open/link.mnu").c_str()));
    ASSERT_EQ(0, symlink((at + "/open/menu.mnu").c_str(), (at + "/safe/link.mnu").c_str()));

    EXPECT_EQ("", asked_as_nobody(at + "/safe/menu.mnu"));
    EXPECT_EQ("the file can be written by the user running the menu",
              asked_as_nobody(at + "/safe/open.mnu"));
    // The file itself is root's and 0644. The directory decides here, since whoever may write it
    // can put another file in its place.
    EXPECT_EQ("the directory '" + dir.path() +
                  "/open' above it can be written by the user running the menu",
              asked_as_nobody(at + "/open/menu.mnu"));
    EXPECT_EQ("the file belongs to the user running the menu",
              asked_as_nobody(at + "/safe/theirs.mnu"));
    EXPECT_EQ(
        "the directory '" + dir.path() + "/theirs' above it belongs to the user running the menu",
        asked_as_nobody(at + "/theirs/menu.mnu"));
    // A link in an open directory could be pointed elsewhere; a link to a
    // file in one leads there.
    EXPECT_NE("", asked_as_nobody(at + "/open/link.mnu"));
    EXPECT_NE("", asked_as_nobody(at + "/safe/link.mnu"));
    // Asked in this process, still root: the path that gave a message above gives none.
    EXPECT_EQ("", writable_by_user(at + "/open/menu.mnu")) << "root is excepted";
}

}  // namespace
