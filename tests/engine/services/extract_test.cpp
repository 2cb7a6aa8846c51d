#include <gtest/gtest.h>

#include <minizip/zip.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "engine/services/LKExtract.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using lk::test::readFile;
using lk::test::TempDir;

// An entry name and its data; a name ending in "/" is a folder entry.
using Entry = std::pair<std::string, std::string>;

// Writes a zip archive with minizip's writer; deflate compresses unless stored is set.
void writeArchive(const std::string& path, const std::vector<Entry>& entries, bool stored = false) {
    zipFile archive = zipOpen(path.c_str(), APPEND_STATUS_CREATE);
    ASSERT_NE(archive, nullptr);
    for (const auto& [name, data] : entries) {
        zip_fileinfo info{};
        ASSERT_EQ(zipOpenNewFileInZip(archive, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                      stored ? 0 : Z_DEFLATED, stored ? 0 : Z_DEFAULT_COMPRESSION),
                  ZIP_OK);
        if (!data.empty()) {
            ASSERT_EQ(zipWriteInFileInZip(archive, data.data(), static_cast<unsigned>(data.size())), ZIP_OK);
        }
        ASSERT_EQ(zipCloseFileInZip(archive), ZIP_OK);
    }
    ASSERT_EQ(zipClose(archive, nullptr), ZIP_OK);
}

// Extraction writes below the working directory: each test extracts into dest/
// of its own folder and puts the working directory back afterwards.
class Extraction : public ::testing::Test {
protected:
    TempDir folder;
    fs::path dest = folder.path() / "dest";
    fs::path archive = folder.path() / "game.zip";
    fs::path savedDirectory = fs::current_path();

    void SetUp() override {
        fs::create_directory(dest);
        fs::current_path(dest);
    }
    void TearDown() override { fs::current_path(savedDirectory); }

    int extract() { return LK_ExtractGameAtPath(archive.c_str()); }
    std::string contentsOf(const std::string& name) const { return readFile((dest / name).string()); }
};

TEST_F(Extraction, FolderEntryThenFile) {
    writeArchive(archive, {{"a/", ""}, {"a/b.txt", "hello"}});
    EXPECT_EQ(extract(), 0);
    EXPECT_TRUE(fs::is_directory(dest / "a"));
    EXPECT_EQ(contentsOf("a/b.txt"), "hello");
}

TEST_F(Extraction, MissingFoldersAreCreated) {
    writeArchive(archive, {{"a/b/c.txt", "deep"}, {"top.txt", "top"}, {"x/y/", ""}});
    EXPECT_EQ(extract(), 0);
    EXPECT_EQ(contentsOf("a/b/c.txt"), "deep");
    EXPECT_EQ(contentsOf("top.txt"), "top");
    // A folder entry makes one level only.
    EXPECT_FALSE(fs::exists(dest / "x"));
}

// The separator before the file name may be a "\": it is not part of the folders made.
TEST_F(Extraction, FoldersStopBeforeABackslashBeforeTheFileName) {
    writeArchive(archive, {{"x/a\\b.txt", "data"}});
    EXPECT_EQ(extract(), 0);
    EXPECT_TRUE(fs::is_directory(dest / "x/a"));
    EXPECT_EQ(contentsOf("x/a\\b.txt"), "data");
    std::vector<std::string> made;
    for (const auto& item : fs::directory_iterator(dest / "x")) made.push_back(item.path().filename());
    std::sort(made.begin(), made.end());
    EXPECT_EQ(made, (std::vector<std::string>{"a", "a\\b.txt"}));
}

TEST_F(Extraction, NamesLeavingTheDestinationAreSkipped) {
    TempDir outside;
    std::string absolute = (outside.path() / "abs.txt").string();
    writeArchive(archive, {{"../up.txt", "x"},
                           {absolute, "x"},
                           {"a/../../up2.txt", "x"},
                           {"..\\up3.txt", "x"},
                           {"a\\..\\..\\up4.txt", "x"},
                           {"\\up5.txt", "x"},
                           {"..", "x"},
                           {"..name/ok.txt", "fine"},
                           {"after.txt", "after"}});
    EXPECT_EQ(extract(), 0);
    EXPECT_FALSE(fs::exists(absolute));
    for (const auto& item : fs::directory_iterator(folder.path())) {
        EXPECT_TRUE(item.path() == dest || item.path() == archive) << item.path();
    }
    EXPECT_EQ(contentsOf("..name/ok.txt"), "fine");
    EXPECT_EQ(contentsOf("after.txt"), "after");
}

TEST_F(Extraction, DataAroundTheCopyBufferSizeIsCopiedWhole) {
    std::vector<Entry> entries;
    for (size_t size :
         {size_t{0}, size_t{1}, size_t{8191}, size_t{8192}, size_t{8193}, size_t{3 * 8192 + 5}}) {
        std::string data(size, '\0');
        for (size_t i = 0; i < size; ++i) data[i] = static_cast<char>((i * 131 + size) % 251);
        entries.emplace_back("f" + std::to_string(size), data);
    }
    writeArchive(archive, entries);
    EXPECT_EQ(extract(), 0);
    for (const auto& [name, data] : entries) EXPECT_EQ(contentsOf(name), data) << name;
}

TEST_F(Extraction, SecondExtractionReplacesTheFiles) {
    writeArchive(archive, {{"a/b.txt", "first version"}});
    extract();
    std::ofstream((dest / "a/b.txt").string()) << "changed locally, and longer than before";
    writeArchive(archive, {{"a/b.txt", "second"}});
    EXPECT_EQ(extract(), 0);
    EXPECT_EQ(contentsOf("a/b.txt"), "second");
}

TEST_F(Extraction, LongNamesAreCutTo255Bytes) {
    std::string name = "d/" + std::string(300, 'n');
    writeArchive(archive, {{name, "long"}});
    extract();
    EXPECT_EQ(contentsOf(name.substr(0, 255)), "long");
}

TEST_F(Extraction, MissingOrBrokenArchiveExtractsNothing) {
    EXPECT_EQ(extract(), 0);
    std::ofstream(archive.string()) << "this is not a zip archive";
    EXPECT_EQ(extract(), 0);
    EXPECT_TRUE(fs::is_empty(dest));
}

TEST_F(Extraction, FirstFailingEntryEndsTheExtraction) {
    writeArchive(archive, {{"one.txt", "first"}, {"two.txt", "MARKER-data"}, {"three.txt", "third"}}, true);
    // Corrupt the stored data of the second entry so that its checksum fails.
    std::string bytes = readFile(archive.string());
    size_t at = bytes.find("MARKER");
    ASSERT_NE(at, std::string::npos);
    bytes[at] = 'X';
    std::ofstream(archive.string(), std::ios::binary) << bytes;

    EXPECT_EQ(extract(), 0);
    EXPECT_EQ(contentsOf("one.txt"), "first");
    EXPECT_FALSE(fs::exists(dest / "three.txt"));
}

TEST_F(Extraction, UnwritableOutputIsSkipped) {
    // A folder in the way of the file: it cannot be opened, so the entry is passed over.
    fs::create_directories(dest / "blocked.txt");
    writeArchive(archive, {{"blocked.txt", "x"}, {"next.txt", "next"}});
    EXPECT_EQ(extract(), 0);
    EXPECT_TRUE(fs::is_directory(dest / "blocked.txt"));
    EXPECT_EQ(contentsOf("next.txt"), "next");
}

} // namespace
