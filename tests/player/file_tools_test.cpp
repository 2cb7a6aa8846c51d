#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "player/LKFileTools.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using lk::LKFileTools;
using lk::test::readFile;
using lk::test::TempDir;

// The working directory is saved when the fixture is built and restored in TearDown, which runs
// before the members are destroyed, so the process has left the temporary folder by the time it
// goes.
class ZipTools : public ::testing::Test {
protected:
    TempDir folder;
    fs::path savedDirectory = fs::current_path();

    void TearDown() override { fs::current_path(savedDirectory); }
    fs::path at(const std::string& name) const { return folder.path() / name; }
};

// The trailing slash on the source makes no difference: game.zip lands beside the folder, and its
// entries begin with game/, so they come out below out/game.
TEST_F(ZipTools, ZipsAFolderAndUnzipsIt) {
    folder.write("game/levels/one.xml", "<level/>");
    folder.write("game/readme.txt", "read me");
    // A relative archive path is taken from the source's folder.
    EXPECT_TRUE(LKFileTools::zipItemAtPath(at("game").string() + "/", "game.zip"));
    ASSERT_TRUE(fs::exists(at("game.zip")));

    EXPECT_TRUE(LKFileTools::unzipItemAtPath(at("game.zip").string(), at("out").string()));
    EXPECT_EQ(readFile(at("out/game/levels/one.xml").string()), "<level/>");
    EXPECT_EQ(readFile(at("out/game/readme.txt").string()), "read me");
}

// The data/ part of the path is not stored, so the file comes out directly in restored.
TEST_F(ZipTools, ZipsASingleFileUnderItsOwnName) {
    folder.write("data/save.txt", "42");
    EXPECT_TRUE(LKFileTools::zipItemAtPath(at("data/save.txt").string(), at("one.zip").string()));
    fs::current_path(folder.path());
    // The destination is relative to the current working directory.
    EXPECT_TRUE(LKFileTools::unzipItemAtPath("one.zip", "restored"));
    EXPECT_EQ(readFile(at("restored/save.txt").string()), "42");
}

TEST_F(ZipTools, OperandsStartingWithADashAreNotOptions) {
    // Unprotected, "-v" makes zip print its version, and "-l.zip" makes unzip list.
    folder.write("-v/inside.txt", "dash");
    // Makes the bare names below relative to the temporary folder, since a full path would not
    // start with a dash.
    fs::current_path(folder.path());
    EXPECT_TRUE(LKFileTools::zipItemAtPath("-v", "-l.zip"));
    ASSERT_TRUE(fs::exists(at("-l.zip")));
    EXPECT_TRUE(LKFileTools::unzipItemAtPath("-l.zip", "-d"));
    EXPECT_EQ(readFile(at("-d/-v/inside.txt").string()), "dash");
}

// True does not mean that the archive or the files exist; a caller that needs to know must look
// for them, as this test does.
TEST_F(ZipTools, FailedRunsStillAnswerTrue) {
    EXPECT_TRUE(LKFileTools::zipItemAtPath(at("missing").string(), at("x.zip").string()));
    EXPECT_FALSE(fs::exists(at("x.zip")));
    EXPECT_TRUE(LKFileTools::unzipItemAtPath(at("missing.zip").string(), at("out").string()));
    EXPECT_FALSE(fs::exists(at("out")));
    EXPECT_TRUE(LKFileTools::zipItemAtPath(at("no/such/folder/item").string(), "x.zip"));
}

// By default unzip asks before it overwrites a file, which would leave the test waiting for input.
TEST_F(ZipTools, UnzipOverExistingFilesDoesNotWaitForAnAnswer) {
    folder.write("src/f.txt", "new");
    LKFileTools::zipItemAtPath(at("src").string(), at("a.zip").string());
    folder.write("out/src/f.txt", "old");
    // unzip asks before replacing; its input is empty, so it answers "none" at once.
    EXPECT_TRUE(LKFileTools::unzipItemAtPath(at("a.zip").string(), at("out").string()));
    EXPECT_EQ(readFile(at("out/src/f.txt").string()), "old");
}

// An exit status is passed through as it is, and -1 marks a program that could not be started, a
// value no exit status takes.
TEST(RunProgram, ReportsExitStatusAndUnstartablePrograms) {
    EXPECT_EQ(LKFileTools::runProgram("/bin/sh", {"-c", "exit 3"}), 3);
    EXPECT_EQ(LKFileTools::runProgram("/no/such/program", {}), -1);
    TempDir folder;
    // The shell takes the argument after the script as $0. The script compares it with pwd -P,
    // which resolves links, so the expected path is made canonical too.
    EXPECT_EQ(LKFileTools::runProgram(
                  "/bin/sh", {"-c", "test \"$(pwd -P)\" = \"$0\"", fs::canonical(folder.path()).string()},
                  folder.path().string()),
              0);
}

struct PathCase {
    const char* path;
    const char* last;
    const char* folder;
};

class PathComponents : public ::testing::TestWithParam<PathCase> {};

TEST_P(PathComponents, SplitLikeThePlatform) {
    EXPECT_EQ(LKFileTools::lastPathComponent(GetParam().path), GetParam().last);
    EXPECT_EQ(LKFileTools::deletingLastPathComponent(GetParam().path), GetParam().folder);
}

// Trailing slashes are ignored and a run of slashes counts as one: "/a/b/" splits into "/a" and
// "b", "a//b" into "a" and "b". A bare name has an empty folder, and "/" is both its own last part
// and its own folder.
INSTANTIATE_TEST_SUITE_P(Cases, PathComponents,
                         ::testing::Values(PathCase{"/a/b/c", "c", "/a/b"}, PathCase{"/a/b/", "b", "/a"},
                                           PathCase{"/a", "a", "/"}, PathCase{"/", "/", "/"},
                                           PathCase{"name", "name", ""}, PathCase{"a//b", "b", "a"},
                                           PathCase{"", "", ""}));

// "./-rf" names the same file as "-rf" but can't be read as an option. Names without a leading
// dash, absolute ones included, stay as they are.
TEST(SafeOperand, PrefixesOnlyDashes) {
    EXPECT_EQ(LKFileTools::safeOperand("-rf"), "./-rf");
    EXPECT_EQ(LKFileTools::safeOperand("--help"), "./--help");
    EXPECT_EQ(LKFileTools::safeOperand("a-b"), "a-b");
    EXPECT_EQ(LKFileTools::safeOperand("/abs"), "/abs");
}

// True means that this call made the folder, so a folder that already exists gives false, just
// like a failure.
TEST(CreateDirectory, CreatesOnlyWhereNothingIs) {
    TempDir folder;
    std::string path = folder.pathOf("new");
    EXPECT_TRUE(LKFileTools::createDirectoryIfNotExists(path));
    EXPECT_TRUE(fs::is_directory(path));
    EXPECT_FALSE(LKFileTools::createDirectoryIfNotExists(path));

    std::string file = folder.write("file.txt", "keep");
    EXPECT_FALSE(LKFileTools::createDirectoryIfNotExists(file));
    EXPECT_EQ(readFile(file), "keep");

    // Only the last part of the path is created; a missing parent is not filled in.
    EXPECT_FALSE(LKFileTools::createDirectoryIfNotExists(folder.pathOf("missing/parent")));
    EXPECT_FALSE(fs::exists(folder.pathOf("missing")));

    // A link to nowhere looks absent to a test that follows links, but its name is taken, so the
    // answer must be false.
    fs::create_symlink(folder.pathOf("nowhere"), folder.pathOf("dangling"));
    EXPECT_FALSE(LKFileTools::createDirectoryIfNotExists(folder.pathOf("dangling")));
}

} // namespace
