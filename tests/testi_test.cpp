// The test driver as a program: its whole output and exit status.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace {

TEST(Testi, PrintsItsOneLineAndSucceeds) {
    FILE* p = popen(BIN_DIR "/testi", "r");
    ASSERT_NE(p, nullptr);
    std::string output;
    char buf[256];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) output.append(buf, n);
    int status = pclose(p);
    EXPECT_EQ(output, "| kIssa, ,iStuu, |\n");
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
