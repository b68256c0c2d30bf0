/*
 * Runs small real programs through runtool and checks what the ToolResult says about each run,
 * then checks ToolFile, which puts text in a file for a tool to read. A ToolRun carries the
 * arguments, input, directory, environment, time limit and cancel descriptor in; the status,
 * merged output, timedout flag and error text come back. describe turns the pair into one line for
 * a person to read. The tools are ordinary system commands, so the tests need a POSIX host, and
 * the descriptor test needs /proc.
 */
#include "toolrun.h"

#include "tempdir.h"

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

using namespace host;

TEST(ToolRun, InputGoesInOnStandardInputAndTheOutputComesBackWithItsStatus) {
    ToolRun run;
    // An argument with shell syntax in it is one argument: no shell sees it.
    run.argv = {"/bin/sh", "-c", "cat; echo \"$1\"; echo to-stderr >&2; exit 3", "sh",
                "a;id>x $(id)"};
    run.input = "line one\nline two\n";
    const ToolResult r = runtool(run);
    ASSERT_TRUE(r.ran) << r.error;
    EXPECT_EQ(r.status, 3);
    EXPECT_FALSE(r.timedout);
    EXPECT_FALSE(r.ok());
    // Standard error lands in the same string as standard output, in the order the shell wrote
    // them.
    EXPECT_EQ(r.output, "line one\nline two\na;id>x $(id)\nto-stderr\n");
    // The tool goes by the last part of its path, and line ends in its output become spaces, with
    // none left at the end.
    EXPECT_EQ(describe(run, r),
              "sh exited with status 3: line one line two a;id>x $(id) to-stderr");
}

TEST(ToolRun, RunsInTheDirectoryGivenWithAFixedEnvironment) {
    TempDir tmp;
    ToolRun run;
    run.argv = {"/bin/sh", "-c", "pwd; echo \"$SECRET|$EXTRA\""};
    run.cwd = tmp.path();
    run.env = {"EXTRA=given"};
    ::setenv("SECRET", "leaked", 1);
    const ToolResult r = runtool(run);
    ::unsetenv("SECRET");
    ASSERT_TRUE(r.ok()) << r.error;
    // Nothing before the bar shows that SECRET, though set in this process, did not reach the
    // tool; only the entry in run.env did.
    EXPECT_EQ(r.output, std::filesystem::canonical(tmp.root()).string() + "\n|given\n");
}

TEST(ToolRun, AMissingToolIsAFailureThatSaysSo) {
    ToolRun run;
    run.argv = {"/nonexistent/wwivutil", "email", "add"};
    const ToolResult r = runtool(run);
    EXPECT_FALSE(r.ok());
    EXPECT_NE(describe(run, r).find("wwivutil"), std::string::npos) << describe(run, r);
}

TEST(ToolRun, AHangUpEndsTheWaitAndTheToolAtOnce) {
    int hangup[2];
    ASSERT_EQ(::pipe(hangup), 0);
    ASSERT_EQ(::write(hangup[1], "x", 1), 1); // the hang-up has already come
    ToolRun run;
    run.argv = {"/bin/sleep", "600"};
    run.limitms = 600000;
    run.cancelfd = hangup[0];
    const ToolResult r = runtool(run);
    // A cancelled run still counts as one that ran, and it sets timedout just as a passed limit
    // does.
    EXPECT_TRUE(r.ran);
    EXPECT_TRUE(r.timedout);
    EXPECT_FALSE(r.ok());
    ::close(hangup[0]);
    ::close(hangup[1]);
}

TEST(ToolRun, AToolPastItsLimitIsStopped) {
    ToolRun run;
    run.argv = {"/bin/sleep", "600"};
    run.limitms = 0; // no time at all: stopped at the first wait
    const ToolResult r = runtool(run);
    EXPECT_TRUE(r.timedout);
    EXPECT_NE(r.error.find("did not end"), std::string::npos) << r.error;
}

TEST(ToolRun, OutputIsKeptToItsBound) {
    ToolRun run;
    run.argv = {"/bin/sh", "-c", "head -c 300000 /dev/zero | tr '\\0' y"};
    const ToolResult r = runtool(run);
    // Success here means tr could write all 300000 bytes: the excess has to be read and dropped,
    // as a pipe closed early would make tr fail.
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.output.size(), tooloutputlimit);
}

TEST(ToolRun, TheToolGetsNoneOfOurOtherDescriptors) {
    // A descriptor without close-on-exec, as the caller's socket is when
    // the drop file hands it over: the tool must not inherit it.
    const int open = ::open("/dev/null", O_RDONLY);
    // Numbers 0 to 2 are the tool's own standard streams and would be open in it anyway.
    ASSERT_GE(open, 3);
    ToolRun run;
    run.argv = {"/bin/sh", "-c", "if [ -e /proc/self/fd/$1 ]; then echo open; else echo closed; fi",
                "sh", std::to_string(open)};
    const ToolResult r = runtool(run);
    ::close(open);
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.output, "closed\n");
}

TEST(ToolFile, HoldsTheTextWhileItLastsAndNeverWritesThroughASymlink) {
    TempDir tmp;
    const std::string path = tmp.path("mail.txt");
    // With no mask bits, the 0600 checked below can come only from the mode ToolFile itself asks
    // for.
    const mode_t was = ::umask(0);
    {
        ToolFile file;
        std::string error;
        ASSERT_TRUE(file.write(path, "Line one\nLine two\n", &error)) << error;
        std::ifstream in(path);
        const std::string text((std::istreambuf_iterator<char>(in)), {});
        EXPECT_EQ(text, "Line one\nLine two\n");
        struct stat st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u); // whatever the umask
    }
    ::umask(was);
    EXPECT_FALSE(std::filesystem::exists(path)); // gone with the ToolFile

    // A symlink planted at the name: refused, and its target untouched.
    tmp.write("target", "keep");
    std::filesystem::create_symlink(tmp.path("target"), path);
    ToolFile file;
    std::string error;
    EXPECT_FALSE(file.write(path, "x", &error));
    // rfind from position 0 matches only at the start, so the message must begin with these words
    // and the path.
    EXPECT_EQ(error.rfind("cannot write " + path + ": ", 0), 0u) << error;
    std::ifstream in(tmp.path("target"));
    const std::string kept((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(kept, "keep");
}
