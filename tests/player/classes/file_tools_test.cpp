#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "player/classes/LKFileTools.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using lk::LKFileTools;
using lk::test::readFile;
using lk::test::TempDir;

class ZipTools : public ::testing::Test {
protected:
    TempDir folder;
    fs::path savedDirectory = fs::current_path();

    void TearDown() override { fs::current_path(savedDirectory); }
    fs::path at(const std::string& name) const { return folder.path() / name; }
};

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
    fs::current_path(folder.path());
    EXPECT_TRUE(LKFileTools::zipItemAtPath("-v", "-l.zip"));
    ASSERT_TRUE(fs::exists(at("-l.zip")));
    EXPECT_TRUE(LKFileTools::unzipItemAtPath("-l.zip", "-d"));
    EXPECT_EQ(readFile(at("-d/-v/inside.txt").string()), "dash");
}

TEST_F(ZipTools, FailedRunsStillAnswerTrue) {
    EXPECT_TRUE(LKFileTools::zipItemAtPath(at("missing").string(), at("x.zip").string()));
    EXPECT_FALSE(fs::exists(at("x.zip")));
    EXPECT_TRUE(LKFileTools::unzipItemAtPath(at("missing.zip").string(), at("out").string()));
    EXPECT_FALSE(fs::exists(at("out")));
    EXPECT_TRUE(LKFileTools::zipItemAtPath(at("no/such/folder/item").string(), "x.zip"));
}

TEST_F(ZipTools, UnzipOverExistingFilesDoesNotWaitForAnAnswer) {
    folder.write("src/f.txt", "new");
    LKFileTools::zipItemAtPath(at("src").string(), at("a.zip").string());
    folder.write("out/src/f.txt", "old");
    // Files already at the destination are kept.
    EXPECT_TRUE(LKFileTools::unzipItemAtPath(at("a.zip").string(), at("out").string()));
    EXPECT_EQ(readFile(at("out/src/f.txt").string()), "old");
}

// zip -y stores links as links, the way an archive made elsewhere can hold them.
void zipWithLinks(const fs::path& folder, const fs::path& archive) {
    ASSERT_EQ(
        LKFileTools::runProgram("/usr/bin/zip", {"-q", "-y", "-r", archive.string(), "."}, folder.string()),
        0);
}

TEST_F(ZipTools, UnzipNeitherRestoresNorFollowsLinks) {
    const fs::path outside = at("outside");
    folder.write("outside/target.txt", "untouched");
    folder.write("plant/kept/plain.txt", "plain");
    fs::create_directory_symlink(outside, at("plant/lnk"));
    fs::create_symlink(outside / "target.txt", at("plant/file-link"));
    zipWithLinks(at("plant"), at("plant.zip"));
    for (const char* name :
         {"follow/lnk/file", "follow/file-link", "follow/planted/file", "follow/planted-file"})
        folder.write(name, "escaped");
    zipWithLinks(at("follow"), at("follow.zip"));
    const fs::path out = at("out");
    fs::create_directories(out);
    // Links already in the destination, made by other means.
    fs::create_directory_symlink(outside, out / "planted");
    fs::create_symlink(outside / "target.txt", out / "planted-file");

    // unzip's private folder goes below TMPDIR: one of this test's own, so that other
    // processes' folders are not counted.
    const fs::path privateTemp = at("tmp");
    fs::create_directories(privateTemp);
    const char* savedTemp = std::getenv("TMPDIR");
    std::string restoreTemp = savedTemp != nullptr ? savedTemp : "";
    setenv("TMPDIR", privateTemp.c_str(), 1);
    EXPECT_TRUE(LKFileTools::unzipItemAtPath(at("plant.zip").string(), out.string()));
    EXPECT_TRUE(LKFileTools::unzipItemAtPath(at("follow.zip").string(), out.string()));
    if (savedTemp != nullptr)
        setenv("TMPDIR", restoreTemp.c_str(), 1);
    else
        unsetenv("TMPDIR");

    EXPECT_EQ(readFile((out / "kept/plain.txt").string()), "plain");
    EXPECT_FALSE(fs::is_symlink(out / "lnk"));
    EXPECT_EQ(readFile((out / "lnk/file").string()), "escaped"); // a real folder now
    EXPECT_FALSE(fs::is_symlink(out / "file-link"));
    EXPECT_EQ(readFile((outside / "target.txt").string()), "untouched");
    std::vector<fs::path> outsideEntries(fs::directory_iterator(outside), fs::directory_iterator{});
    EXPECT_EQ(outsideEntries.size(), 1u);
    // Nothing is left in the private folder unzip wrote to.
    EXPECT_TRUE(fs::is_empty(privateTemp));
}

TEST_F(ZipTools, UnzipKeepsModesAndEntersLockedFolders) {
    folder.write("src/locked/inner.txt", "inner");
    folder.write("src/run.sh", "#!/bin/sh\n");
    fs::permissions(at("src/run.sh"), fs::perms(0755));
    LKFileTools::zipItemAtPath(at("src").string(), at("m.zip").string());
    fs::permissions(at("src/locked"), fs::perms(0500));
    LKFileTools::zipItemAtPath(at("src").string(), at("m.zip").string());
    EXPECT_TRUE(LKFileTools::unzipItemAtPath(at("m.zip").string(), at("out").string()));
    EXPECT_EQ(readFile(at("out/src/locked/inner.txt").string()), "inner");
    EXPECT_EQ(fs::status(at("out/src/run.sh")).permissions() & fs::perms::owner_exec, fs::perms::owner_exec);
    fs::permissions(at("src/locked"), fs::perms(0700));
}

TEST(RunProgram, ReportsExitStatusAndUnstartablePrograms) {
    EXPECT_EQ(LKFileTools::runProgram("/bin/sh", {"-c", "exit 3"}), 3);
    EXPECT_EQ(LKFileTools::runProgram("/no/such/program", {}), -1);
    TempDir folder;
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

INSTANTIATE_TEST_SUITE_P(Cases, PathComponents,
                         ::testing::Values(PathCase{"/a/b/c", "c", "/a/b"}, PathCase{"/a/b/", "b", "/a"},
                                           PathCase{"/a", "a", "/"}, PathCase{"/", "/", "/"},
                                           PathCase{"name", "name", ""}, PathCase{"a//b", "b", "a"},
                                           PathCase{"", "", ""}));

TEST(SafeOperand, PrefixesOnlyDashes) {
    EXPECT_EQ(LKFileTools::safeOperand("-rf"), "./-rf");
    EXPECT_EQ(LKFileTools::safeOperand("--help"), "./--help");
    EXPECT_EQ(LKFileTools::safeOperand("a-b"), "a-b");
    EXPECT_EQ(LKFileTools::safeOperand("/abs"), "/abs");
}

TEST(CreateDirectory, CreatesOnlyWhereNothingIs) {
    TempDir folder;
    std::string path = folder.pathOf("new");
    EXPECT_TRUE(LKFileTools::createDirectoryIfNotExists(path));
    EXPECT_TRUE(fs::is_directory(path));
    EXPECT_FALSE(LKFileTools::createDirectoryIfNotExists(path));

    std::string file = folder.write("file.txt", "keep");
    EXPECT_FALSE(LKFileTools::createDirectoryIfNotExists(file));
    EXPECT_EQ(readFile(file), "keep");

    EXPECT_FALSE(LKFileTools::createDirectoryIfNotExists(folder.pathOf("missing/parent")));
    EXPECT_FALSE(fs::exists(folder.pathOf("missing")));

    fs::create_symlink(folder.pathOf("nowhere"), folder.pathOf("dangling"));
    EXPECT_FALSE(LKFileTools::createDirectoryIfNotExists(folder.pathOf("dangling")));
}

} // namespace
