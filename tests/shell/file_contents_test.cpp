// Small files of the app's own, read and written whole: a FIFO or a file too
// large is never read, and a file is replaced whole or not at all.
#include "shell/file_contents.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <iterator>

#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;
using velmora::testing::read_file;

class FileContents : public ::testing::Test {
protected:
    velmora::testing::TempDir temp_;
    const fs::path dir_ = temp_.path();
};

TEST_F(FileContents, OnlyARegularFileWithinTheLimitIsRead) {
    const std::string text("[\"a\",\0\"b\"]\n", 12);
    std::ofstream(dir_ / "list.json", std::ios::binary) << text;
    EXPECT_EQ(shell::read_small_file(dir_ / "list.json", 12), text);
    EXPECT_EQ(shell::read_small_file(dir_ / "list.json", 11), std::nullopt);
    fs::create_symlink(dir_ / "list.json", dir_ / "link");
    EXPECT_EQ(shell::read_small_file(dir_ / "link", 64), text);
    std::ofstream(dir_ / "empty");
    EXPECT_EQ(shell::read_small_file(dir_ / "empty", 64), "");

    EXPECT_EQ(shell::read_small_file(dir_ / "absent", 64), std::nullopt);
    EXPECT_EQ(shell::read_small_file(dir_, 1 << 20), std::nullopt);
    // A FIFO would hold the reader for ever: never opened.
    ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0600), 0);
    EXPECT_EQ(shell::read_small_file(dir_ / "fifo", 64), std::nullopt);
}

TEST_F(FileContents, AFileIsReplacedWholeAndNothingIsLeftBeside) {
    const fs::path file = dir_ / "list.json";
    ASSERT_TRUE(shell::replace_file(file, "first\n"));
    EXPECT_EQ(read_file(file), "first\n");
    ASSERT_TRUE(shell::replace_file(file, std::string("sec\0nd", 6)));
    EXPECT_EQ(read_file(file), std::string("sec\0nd", 6));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);

    // A folder in its place: the system's reason, and nothing left behind.
    fs::create_directories(dir_ / "folder" / "inside");
    const auto refused = shell::replace_file(dir_ / "folder", "text");
    ASSERT_FALSE(refused.ok());
    EXPECT_FALSE(refused.error().empty());
    EXPECT_TRUE(fs::is_directory(dir_ / "folder" / "inside"));
    EXPECT_FALSE(fs::exists(dir_ / "folder.new"));

    const auto nowhere = shell::replace_file(dir_ / "absent" / "list.json", "text");
    ASSERT_FALSE(nowhere.ok());
    EXPECT_FALSE(nowhere.error().empty());
}

}  // namespace
