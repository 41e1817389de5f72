#include "app/config.h"

#include <cerrno>
#include <system_error>

#include <gtest/gtest.h>

#include "temp_dir.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

class ConfigTest : public ::testing::Test {
protected:
    // Two missing levels above the configuration directory, so a first write
    // has to create the whole chain.
    fs::path config_dir() const { return tmp_.path() / "home" / "config" / "velmora"; }
    fs::path settings() const { return config_dir() / "desktop.json"; }
    fs::path temp_file() const { return config_dir() / "desktop.json.tmp"; }
    ConfigDirLookup lookup() const {
        return [dir = config_dir()]() -> shell::Result<fs::path> { return dir; };
    }
    void put_settings(const std::string& bytes) {
        fs::create_directories(config_dir());
        write_file(settings(), bytes);
    }

    TempDir tmp_;
};

TEST_F(ConfigTest, ConfigFileJoinsDirectoryAndTouchesNothing) {
    auto path = config_file(lookup());
    ASSERT_TRUE(path) << path.error();
    EXPECT_EQ(*path, settings());
    EXPECT_FALSE(fs::exists(tmp_.path() / "home"));

    ConfigDirLookup no_home = []() -> shell::Result<fs::path> { return shell::fail("no home directory"); };
    auto missing = config_file(no_home);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "Не удалось получить каталог настроек: no home directory");
}

TEST_F(ConfigTest, ReadsFileContents) {
    const std::optional<std::string> none;
    struct Case {
        const char* name;
        std::string bytes;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"address", R"({"server_url": "https://mail.example.com"})", "https://mail.example.com"},
        {"as written", "{\n  \"server_url\": \"https://mail.example.com\"\n}", "https://mail.example.com"},
        {"whitespace around", " \r\n\t{\"server_url\":\"https://a.example\"}\n\n", "https://a.example"},
        {"null", R"({"server_url": null})", none},
        {"empty object", "{}", none},
        {"empty string kept", R"({"server_url": ""})", ""},
        {"taken unchanged", R"({"server_url": "HTTPS://Пример.рф/a\/b?x#y "})", "HTTPS://Пример.рф/a/b?x#y "},
        {"extra keys ignored", R"({"theme": {"server_url": 5}, "server_url": "https://a", "x": [1, null]})",
         "https://a"},
        {"other duplicate keys ignored", R"({"x": 1, "x": 2, "server_url": "https://a"})", "https://a"},
        {"duplicate key", R"({"server_url": "https://a", "server_url": "https://b"})", none},
        {"duplicate key, null first", R"({"server_url": null, "server_url": "https://b"})", none},
        {"duplicate key, escaped", R"({"server_url": "https://a", "server\u005furl": "https://b"})", none},
        {"number", R"({"server_url": 5})", none},
        {"boolean", R"({"server_url": true})", none},
        {"object", R"({"server_url": {"url": "https://a"}})", none},
        {"top-level string", R"("https://a")", none},
        {"top-level null", "null", none},
        {"top-level number", "1", none},
        {"one-element array", R"(["https://a"])", none},
        {"trailing text", R"({"server_url": "https://a"} x)", none},
        {"second value", R"({"server_url": "https://a"}{})", none},
        {"comment", "// saved\n{\"server_url\": \"https://a\"}", none},
        {"truncated", R"({"server_url": "https://a")", none},
        {"empty file", "", none},
        {"byte-order mark", "\xEF\xBB\xBF{\"server_url\": \"https://a\"}", none},
        {"invalid UTF-8 in the address", "{\"server_url\": \"https://a\xFF\"}", none},
        {"invalid UTF-8 in another key", "{\"x\": \"\xC3\x28\", \"server_url\": \"https://a\"}", none},
        {"overlong encoding", "{\"x\": \"\xC0\xAF\", \"server_url\": \"https://a\"}", none},
        {"encoded surrogate", "{\"x\": \"\xED\xA0\x80\", \"server_url\": \"https://a\"}", none},
        {"NUL byte", std::string(R"({"server_url": "https://a"})") + '\0', none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        put_settings(c.bytes);
        EXPECT_EQ(read_config(lookup()).server_url, c.expected);
        EXPECT_EQ(read_file(settings()), c.bytes) << "the reader leaves the file alone";
    }
}

TEST_F(ConfigTest, UnreachableFileReadsAsNoAddress) {
    EXPECT_EQ(read_config(lookup()), DesktopConfig{}) << "missing file";

    fs::create_directories(settings());
    EXPECT_EQ(read_config(lookup()), DesktopConfig{}) << "directory at desktop.json";

    ConfigDirLookup no_home = []() -> shell::Result<fs::path> { return shell::fail("no home directory"); };
    EXPECT_EQ(read_config(no_home), DesktopConfig{});
}

TEST_F(ConfigTest, WritesExactText) {
    struct Case {
        std::optional<std::string> url;
        std::string bytes;
    };
    const Case cases[] = {
        {"https://mail.example.com", "{\n  \"server_url\": \"https://mail.example.com\"\n}"},
        {std::nullopt, "{\n  \"server_url\": null\n}"},
        {"", "{\n  \"server_url\": \"\"\n}"},
        // Quotation mark, backslash and control characters escaped; "/",
        // non-ASCII and DEL as they are.
        {"a\"b\\c/d\xC3\xA9\x01\n\t\x1F\x7F",
         "{\n  \"server_url\": \"a\\\"b\\\\c/d\xC3\xA9\\u0001\\n\\t\\u001f\x7F\"\n}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        auto written = write_config(lookup(), DesktopConfig{c.url});
        ASSERT_TRUE(written) << written.error();
        EXPECT_EQ(read_file(settings()), c.bytes);
        EXPECT_FALSE(fs::exists(temp_file()));
        EXPECT_EQ(read_config(lookup()).server_url, c.url) << "round trip";
    }
}

TEST_F(ConfigTest, FirstWriteCreatesDirectoryChain) {
    auto written = write_config(lookup(), DesktopConfig{"https://a.example"});
    ASSERT_TRUE(written) << written.error();
    EXPECT_TRUE(fs::is_directory(config_dir()));
    EXPECT_EQ(read_config(lookup()).server_url, "https://a.example");
}

TEST_F(ConfigTest, StaleTempFileIsTruncatedAndReused) {
    put_settings(R"({"server_url": "https://old.example"})");
    write_file(temp_file(), std::string(500, 'x'));
    auto written = write_config(lookup(), DesktopConfig{"https://new.example"});
    ASSERT_TRUE(written) << written.error();
    EXPECT_EQ(read_file(settings()), "{\n  \"server_url\": \"https://new.example\"\n}");
    EXPECT_FALSE(fs::exists(temp_file()));
}

TEST_F(ConfigTest, InvalidUtf8GivesSerialisationMessage) {
    const std::string old = R"({"server_url": "https://old.example"})";
    put_settings(old);
    auto written = write_config(lookup(), DesktopConfig{"https://a\xFF"});
    ASSERT_FALSE(written);
    const std::string prefix = "Не удалось сериализовать настройки: ";
    EXPECT_TRUE(written.error().starts_with(prefix)) << written.error();
    EXPECT_GT(written.error().size(), prefix.size()) << "the writer's own text follows";
    EXPECT_EQ(read_file(settings()), old);
    EXPECT_FALSE(fs::exists(temp_file()));
}

TEST_F(ConfigTest, DirectoryLookupFailureIsReported) {
    ConfigDirLookup no_home = []() -> shell::Result<fs::path> { return shell::fail("no home directory"); };
    auto written = write_config(no_home, DesktopConfig{"https://a.example"});
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error(), "Не удалось получить каталог настроек: no home directory");
}

// Tests may run as root, so each fault is something a mode bit cannot lift.
TEST_F(ConfigTest, PlainFileWhereDirectoryShouldBe) {
    fs::create_directories(config_dir().parent_path());
    const std::string blocker = R"({"server_url": "https://old.example"})";
    write_file(config_dir(), blocker);

    auto written = write_config(lookup(), DesktopConfig{"https://new.example"});
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error(), "Не удалось создать каталог настроек: " + std::generic_category().message(ENOTDIR));
    EXPECT_TRUE(fs::is_regular_file(config_dir()));
    EXPECT_EQ(read_file(config_dir()), blocker);
}

TEST_F(ConfigTest, DirectoryAtTempFileFailsWriteStep) {
    const std::string old = R"({"server_url": "https://old.example"})";
    put_settings(old);
    fs::create_directory(temp_file());

    auto written = write_config(lookup(), DesktopConfig{"https://new.example"});
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error(), "Не удалось записать настройки: " + std::generic_category().message(EISDIR));
    EXPECT_EQ(read_file(settings()), old);
}

TEST_F(ConfigTest, DirectoryAtSettingsPathFailsRenameStep) {
    fs::create_directories(settings());
    write_file(settings() / "keep", "kept");

    auto written = write_config(lookup(), DesktopConfig{"https://new.example"});
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error(), "Не удалось сохранить настройки: " + std::generic_category().message(EISDIR));
    EXPECT_TRUE(fs::is_directory(settings()));
    EXPECT_EQ(read_file(settings() / "keep"), "kept");
    // The complete temporary file stays for the next write to reuse.
    EXPECT_EQ(read_file(temp_file()), "{\n  \"server_url\": \"https://new.example\"\n}");
}

}  // namespace
}  // namespace velmora
