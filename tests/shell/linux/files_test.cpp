// What the shell asks of Linux about files: which file a name stands for,
// what the file system allows, new files that never replace anything, files
// open in a process; and file: URIs as GLib spelled them.
#include "shell/platform_files.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <glib.h>

#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "shell/notice.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class Files : public ::testing::Test {
protected:
    // Must stay declared before dir_, whose initializer reads it: members are initialized in
    // declaration order.
    velmora::testing::TempDir temp_;
    const fs::path dir_ = temp_.path();
};

TEST_F(Files, FactsTellTheFileALinkOrWhatItLeadsToAndNothingForNothing) {
    std::ofstream(dir_ / "a.bin") << "12345";
    // A hard link is a second name for the same inode, so its identity must equal that of a.bin,
    // while the symlink made next has an inode of its own.
    fs::create_hard_link(dir_ / "a.bin", dir_ / "same.bin");
    fs::create_symlink(dir_ / "a.bin", dir_ / "link");
    ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0600), 0);

    const auto file = shell::file_facts(dir_ / "a.bin");
    ASSERT_TRUE(file);
    EXPECT_EQ(file->type, fs::file_type::regular);
    EXPECT_EQ(file->size, 5u);
    EXPECT_EQ(shell::file_facts(dir_ / "same.bin")->identity, file->identity);

    const auto link = shell::file_facts(dir_ / "link");
    ASSERT_TRUE(link);
    EXPECT_EQ(link->type, fs::file_type::symlink);
    EXPECT_NE(link->identity, file->identity);
    const auto through = shell::file_facts(dir_ / "link", /*through_link=*/true);
    ASSERT_TRUE(through);
    EXPECT_EQ(through->type, fs::file_type::regular);
    EXPECT_EQ(through->identity, file->identity);

    // Opening a FIFO for plain reading blocks until a writer comes, and there is none here, so a
    // lookup that did so would hang the test.
    EXPECT_EQ(shell::file_facts(dir_ / "fifo")->type, fs::file_type::fifo);
    EXPECT_EQ(shell::file_facts(dir_)->type, fs::file_type::directory);
    EXPECT_FALSE(shell::file_facts(dir_ / "absent"));
    // A missing parent gives the same empty result as a missing file.
    EXPECT_FALSE(shell::file_facts(dir_ / "absent" / "deeper"));

    // Finer than a second: a file written later is seen as later.
    std::this_thread::sleep_for(20ms);
    // The pause before this write outlasts the coarse clock tick that Linux may stamp files with;
    // without it both files could carry the same time.
    std::ofstream(dir_ / "b.bin") << "x";
    EXPECT_GT(shell::file_facts(dir_ / "b.bin")->modified, file->modified);
}

TEST_F(Files, TheLongestNameIsTheFileSystemsOwn) {
    EXPECT_EQ(shell::longest_file_name(dir_), static_cast<std::size_t>(::pathconf(dir_.c_str(), _PC_NAME_MAX)));
    EXPECT_FALSE(shell::longest_file_name(dir_ / "absent"));
}

TEST_F(Files, ANewFileIsMadeOnlyWhereNothingStands) {
    const auto made = shell::create_new_file(dir_ / "new", fs::perms(0640));
    ASSERT_TRUE(made.ok()) << made.error();
    EXPECT_EQ(*made, shell::NewFile::Made);
    EXPECT_TRUE(fs::is_regular_file(dir_ / "new"));
    EXPECT_EQ(fs::file_size(dir_ / "new"), 0u);
    struct stat st {};
    ASSERT_EQ(::stat((dir_ / "new").c_str(), &st), 0);
    // The umask may take bits away, so the test looks only for extra ones: 0600 passes, while 0644
    // would leave 0004 and fail.
    EXPECT_EQ(st.st_mode & 0777 & ~0640u, 0u) << "no more than asked for";

    std::ofstream(dir_ / "taken") << "mine";
    // The target does not exist, so a check that followed the link would find the name free, and a
    // plain creating open would make the target.
    fs::create_symlink(dir_ / "target", dir_ / "dangling");
    for (const char* name : {"new", "taken", "dangling"}) {
        // A name already in use is a successful call with the answer Taken; an error is kept for
        // failures such as the missing parent directory below.
        const auto again = shell::create_new_file(dir_ / name, fs::perms(0666));
        ASSERT_TRUE(again.ok()) << name;
        EXPECT_EQ(*again, shell::NewFile::Taken) << name;
    }
    EXPECT_EQ(velmora::testing::read_file(dir_ / "taken"), "mine");
    EXPECT_FALSE(fs::exists(dir_ / "target")) << "a link is never followed";

    const auto nowhere = shell::create_new_file(dir_ / "absent" / "file", fs::perms(0666));
    ASSERT_FALSE(nowhere.ok());
    EXPECT_FALSE(nowhere.error().empty());
}

TEST_F(Files, AFileOpenInAProcessIsSeenAsOpen) {
    // The temporary stream closes at the end of this statement, so nothing holds the file when it
    // is first asked about.
    std::ofstream(dir_ / "a.bin") << "x";
    EXPECT_FALSE(shell::open_in_any_process(dir_ / "a.bin"));
    // Stays open to the end of the test, which shows that the calling process itself counts.
    std::ifstream held(dir_ / "a.bin");
    EXPECT_TRUE(shell::open_in_any_process(dir_ / "a.bin"));
    EXPECT_FALSE(shell::open_in_any_process(dir_ / "absent"));
}

// shell::file_uri spells every path as GLib's g_filename_to_uri, which the
// shell used before, does.
TEST(FileUri, AsGLibSpellsIt) {
    // The last two are not absolute paths: GLib returns null for them, and the expected URI
    // becomes an empty string.
    std::vector<std::string> paths = {"/", "/home/u/Downloads/отчёт 1.pdf", "/a/../b//c", "relative", ""};
    // Tries each byte value but zero, which would end the C string handed to GLib. Values from 128
    // up are not valid UTF-8 on their own here.
    for (int c = 1; c < 256; ++c) paths.push_back("/x" + std::string(1, static_cast<char>(c)) + "y");
    for (const std::string& path : paths) {
        std::unique_ptr<gchar, decltype(&g_free)> expected(g_filename_to_uri(path.c_str(), nullptr, nullptr),
                                                           g_free);
        EXPECT_EQ(shell::file_uri(path), expected ? std::string(expected.get()) : std::string()) << path;
    }
}

}  // namespace
