/*
 * Covers how desktop.json is found, read, written and replaced, using real files in a temporary
 * tree. Reading never reports an error: whatever cannot be used ends as an absent address or an
 * empty list, so the tests separate the cases by what is on disk. A company file is consulted for
 * the address only when the user has none, while the sign-in servers come from company files
 * alone. Writing goes through a temporary file with a drawn suffix, which is locked while in use
 * and then renamed over the target. Failed writes return a message naming the failed step, and the
 * tests check that existing files survive.
 */
#include "app/config.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <functional>
#include <set>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

#include "temp_dir.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

// Gives each test its own tree, initially without the configuration directory. Reader tests create
// it through put_settings or by hand; writer tests may leave that to the code under test.
class ConfigTest : public ::testing::Test {
protected:
    // Two missing levels above the configuration directory, so a first write
    // has to create the whole chain.
    fs::path config_dir() const { return tmp_.path() / "home" / "config" / "velmora"; }
    fs::path settings() const { return config_dir() / "desktop.json"; }
    // The writer does not use this fixed name. Tests put something there to show that it is left
    // alone.
    fs::path temp_file() const { return config_dir() / "desktop.json.tmp"; }
    ConfigDirLookup lookup() const {
        // The path is copied into the lambda, so the lookup does not depend on the fixture's
        // temporaries.
        return [dir = config_dir()]() -> shell::Result<fs::path> { return dir; };
    }
    void put_settings(const std::string& bytes) {
        fs::create_directories(config_dir());
        write_file(settings(), bytes);
    }
    // What the configuration directory holds: the writer leaves no litter.
    std::vector<std::string> entries() const {
        // Directory iteration has no defined order, hence the sort: callers compare against sorted
        // lists. The iterator throws if the directory does not exist, so call this only once it
        // has been created.
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(config_dir())) names.push_back(entry.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }

    TempDir tmp_;
};

TEST_F(ConfigTest, ConfigFileJoinsDirectoryAndTouchesNothing) {
    auto path = config_file(lookup());
    ASSERT_TRUE(path) << path.error();
    EXPECT_EQ(*path, settings());
    EXPECT_FALSE(fs::exists(tmp_.path() / "home"));

    // The lookup's own text has to follow the fixed prefix, so that the user sees the cause and
    // not only the failed step.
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
        // Each row overwrites the same file, so a result depends on that row's bytes alone.
        put_settings(c.bytes);
        EXPECT_EQ(read_config(lookup()).server_url, c.expected);
        EXPECT_EQ(read_file(settings()), c.bytes) << "the reader leaves the file alone";
    }
}

// Lowers the address-space limit for its lifetime, so that a reader taking in
// an endless file fails the test with bad_alloc instead of eating the
// machine's memory.
class AddressSpaceCap {
public:
    // Takes the bytes the process may still map on top of what it has mapped already.
    explicit AddressSpaceCap(rlim_t headroom) {
        ::getrlimit(RLIMIT_AS, &saved_);
        // The limit covers the whole address space, not just new allocations, so the current size
        // has to be known first. The first number in statm is that size, in pages.
        rlim_t pages = 0;
        std::ifstream("/proc/self/statm") >> pages;
        rlimit cap = saved_;
        // With 10,000 pages of 4,096 bytes and a headroom of 536,870,912 the cap is 577,830,912
        // bytes. It is held to the hard limit because setrlimit refuses a soft limit above it.
        // Only the soft limit changes, so the destructor can raise it again without privileges.
        cap.rlim_cur = std::min(saved_.rlim_max, pages * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) + headroom);
        ::setrlimit(RLIMIT_AS, &cap);
    }
    ~AddressSpaceCap() { ::setrlimit(RLIMIT_AS, &saved_); }

private:
    rlimit saved_{};
};

TEST_F(ConfigTest, OnlyASmallRegularFileIsRead) {
    const std::string valid = R"({"server_url": "https://a.example"})";
    const std::optional<std::string> none;
    // Spaces after the object are valid JSON, so only the size can decide the outcome: the 35
    // bytes of the object plus 65,501 spaces make exactly 64 KiB. The size must not be below that
    // of the object, or the unsigned subtraction wraps.
    auto padded = [&valid](size_t size) { return valid + std::string(size - valid.size(), ' '); };
    struct Case {
        const char* name;
        // Puts the thing to be read at the given path. An ASSERT inside leaves only the lambda,
        // not the test.
        std::function<void(const fs::path&)> make;
        std::optional<std::string> expected;
    };
    // Links are followed before the kind of file is judged, so a link to a regular file is read
    // and one to a device is not. The limit is inclusive: 65,536 bytes are read, 65,537 are not.
    const Case cases[] = {
        {"missing", [](const fs::path&) {}, none},
        {"directory", [](const fs::path& p) { fs::create_directory(p); }, none},
        // Nobody ever opens the writing end: a reader that opens this FIFO
        // for reading the ordinary way waits forever.
        {"FIFO", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, none},
        {"link to /dev/zero", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }, none},
        {"64 KiB", [&](const fs::path& p) { write_file(p, padded(64 * 1024)); }, "https://a.example"},
        {"one byte over 64 KiB", [&](const fs::path& p) { write_file(p, padded(64 * 1024 + 1)); }, none},
        {"link to a regular file",
         [&](const fs::path& p) {
             write_file(tmp_.path() / "elsewhere.json", valid);
             fs::create_symlink(tmp_.path() / "elsewhere.json", p);
         },
         "https://a.example"},
    };
    fs::create_directories(config_dir());
    // Set before the loop and kept until the test ends, so that it covers the link to /dev/zero.
    // The headroom of 512 MiB is ample for a file of 64 KiB.
    AddressSpaceCap cap(512 << 20);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes a link itself, not what it points to, so the /dev/zero row does no harm and the
        // next row starts with nothing at the path.
        fs::remove_all(settings());
        c.make(settings());
        EXPECT_EQ(read_config(lookup()).server_url, c.expected);
    }

    ConfigDirLookup no_home = []() -> shell::Result<fs::path> { return shell::fail("no home directory"); };
    // A failed lookup reads as the default configuration. Its message is dropped here, whereas
    // config_file returns it.
    EXPECT_EQ(read_config(no_home), DesktopConfig{});
}

// The company's default, as an administrator leaves it for every user of a
// machine, counts only while the user has no file of their own.
TEST_F(ConfigTest, CompanyDefaultCountsOnlyWithoutAUserFile) {
    const fs::path first = tmp_.path() / "etc" / "first", second = tmp_.path() / "etc" / "second";
    // The first directory listed is never created, so in each case the search has to step over a
    // missing directory before it reaches the other two.
    const CompanyDirsLookup company = [missing = tmp_.path() / "etc" / "none", first, second] {
        return std::vector<fs::path>{missing, first, second};
    };
    using Make = std::function<void(const fs::path&)>;
    auto holding = [](std::string bytes) { return [bytes](const fs::path& p) { write_file(p, bytes); }; };
    const Make absent = [](const fs::path&) {};
    const std::optional<std::string> none;
    struct Case {
        const char* name;
        Make user, company_first, company_second;
        std::optional<std::string> expected;
    };
    // Found and usable are different things: a company file that is garbage, refused or a FIFO
    // still ends the search, so the good second file must not be used. The same goes for the
    // user's side, where even a dangling link counts as a file. Unlike the user's address, the
    // company's is normalised and checked on reading. The ELF literal is split because "\x7fE"
    // would be read as one longer hexadecimal escape.
    const Case cases[] = {
        {"company default", absent, holding(R"({"server_url": "https://corp.example"})"), absent,
         "https://corp.example"},
        {"only the first company file found counts", absent, absent,
         holding(R"({"server_url": "https://second.example"})"), "https://second.example"},
        {"hand-written address in normalised form", absent, holding(R"({"server_url": " HTTPS://Corp.Example/ "})"),
         absent, "https://corp.example"},
        {"address the rules refuse", absent, holding(R"({"server_url": "corp.example"})"),
         holding(R"({"server_url": "https://second.example"})"), none},
        {"garbage", absent, holding("\x7f" "ELF garbage"), holding(R"({"server_url": "https://second.example"})"),
         none},
        {"FIFO, never opened for reading",
         absent, [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
         holding(R"({"server_url": "https://second.example"})"), none},
        {"huge", absent,
         [](const fs::path& p) { std::ofstream(p) << std::string(1 << 20, ' ') << R"({"server_url": "https://a"})"; },
         absent, none},
        {"user's address rules", holding(R"({"server_url": "https://mine.example"})"),
         holding(R"({"server_url": "https://corp.example"})"), absent, "https://mine.example"},
        {"user's reset rules", holding(R"({"server_url": null})"), holding(R"({"server_url": "https://corp.example"})"),
         absent, none},
        {"user's broken file rules", holding("{"), holding(R"({"server_url": "https://corp.example"})"), absent, none},
        {"user's dangling link rules", [](const fs::path& p) { fs::create_symlink("nowhere", p); },
         holding(R"({"server_url": "https://corp.example"})"), absent, none},
        {"neither", absent, absent, absent, none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both trees are rebuilt for each case, as a link or FIFO left by the previous one would
        // change what the next finds.
        fs::remove_all(tmp_.path() / "home");
        fs::remove_all(tmp_.path() / "etc");
        fs::create_directories(config_dir());
        fs::create_directories(first);
        fs::create_directories(second);
        c.user(settings());
        c.company_first(first / "desktop.json");
        c.company_second(second / "desktop.json");
        EXPECT_EQ(read_effective_config(lookup(), company).server_url, c.expected);
    }

    // No configuration directory of the user's: no file of the user's either.
    fs::remove_all(tmp_.path() / "etc");
    fs::create_directories(first);
    write_file(first / "desktop.json", R"({"server_url": "https://corp.example"})");
    ConfigDirLookup no_home = []() -> shell::Result<fs::path> { return shell::fail("no home directory"); };
    // A failed lookup of the user's directory does not block the company default; it counts as
    // having no user file.
    EXPECT_EQ(read_effective_config(no_home, company).server_url, "https://corp.example");
    // An empty function in place of the lookup is allowed and means that there are no company
    // directories.
    EXPECT_EQ(read_effective_config(lookup(), {}).server_url, std::nullopt) << "no company directories";
    EXPECT_EQ(read_config(lookup()).server_url, std::nullopt) << "the plain reader reads the user's file alone";
}

// The servers a company lets sign its users in with their Kerberos ticket:
// only whole http or https origins count, each entry judged on its own.
TEST(NegotiateServers, OnlyWholeHttpOrHttpsOriginsCount) {
    struct Case {
        const char* entry;
        std::optional<std::string> origin;
    } cases[] = {
        {"http://mail.company.ru", "http://mail.company.ru"},
        {"https://mail.company.ru", "https://mail.company.ru"},
        {"HTTP://Mail.Company.RU/", "http://mail.company.ru"},
        {"http://mail.company.ru:80", "http://mail.company.ru"},  // the scheme's own port is no port
        {"http://mail.company.ru:8080", "http://mail.company.ru:8080"},
        {"http://127.0.0.1:8080", "http://127.0.0.1:8080"},
        {"http://[::1]", "http://[::1]"},
        {"http://почта.рф", "http://xn--80a1acny.xn--p1ai"},
        {"mail.company.ru", std::nullopt},
        {"ftp://mail.company.ru", std::nullopt},
        {"ws://mail.company.ru", std::nullopt},
        {"http:mail.company.ru", std::nullopt},  // what the address parser would mend
        {"http:\\\\mail.company.ru", std::nullopt},
        {" http://mail.company.ru", std::nullopt},
        {"http://mail.company.ru ", std::nullopt},
        {"http://mail .company.ru", std::nullopt},
        {"http://user@mail.company.ru", std::nullopt},
        {"http://mail.company.ru/owa", std::nullopt},
        {"http://mail.company.ru/.", std::nullopt},
        {"http://mail.company.ru//", std::nullopt},
        {"http://mail.company.ru/?", std::nullopt},
        {"http://mail.company.ru#", std::nullopt},
        {"http://", std::nullopt},
        {"http://*.company.ru", std::nullopt},
        {"http://a.ru,http://b.ru", std::nullopt},  // one entry naming two, in the engine's list syntax
        {"http://a.ru,b.ru", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(negotiate_origin(c.entry), c.origin) << c.entry;
}

TEST(NegotiateServers, AMalformedListGivesNothingAMalformedEntryOnlyItself) {
    struct Case {
        const char* text;
        std::vector<std::string> servers;
    } cases[] = {
        {R"({"server_url": "http://mail.company.ru", "negotiate_servers": ["http://mail.company.ru"]})",
         {"http://mail.company.ru"}},
        {R"({"negotiate_servers": ["http://a.ru", 7, "a.ru", null, "HTTP://A.RU/", "https://sso.a.ru"]})",
         {"http://a.ru", "https://sso.a.ru"}},
        {R"({"negotiate_servers": "http://a.ru"})", {}},
        {R"({"negotiate_servers": {"http://a.ru": true}})", {}},
        {R"({"negotiate_servers": ["http://a.ru"], "negotiate_servers": ["http://b.ru"]})", {}},
        {R"({"negotiate_servers": ["http://a.ru"]} trailing)", {}},
        {"\xEF\xBB\xBF" R"({"negotiate_servers": ["http://a.ru"]})", {}},
        {R"(["http://a.ru"])", {}},
        {R"({"server_url": "http://a.ru"})", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_negotiate_servers(c.text), c.servers) << c.text;
}

// Read from the first company file found, whatever the user's own holds.
TEST_F(ConfigTest, NegotiateServersComeFromTheFirstCompanyFileAlone) {
    const fs::path first = tmp_.path() / "etc" / "first", second = tmp_.path() / "etc" / "second";
    const CompanyDirsLookup company = [first, second] { return std::vector<fs::path>{first, second}; };
    fs::create_directories(first);
    fs::create_directories(second);
    // The user's file names a server of its own, which must not show up in any result below: a
    // user cannot extend the company's list.
    put_settings(R"({"server_url": "http://mine.ru", "negotiate_servers": ["http://mine.ru"]})");
    write_file(second / "desktop.json", R"({"negotiate_servers": ["http://corp.ru"]})");
    EXPECT_EQ(read_negotiate_servers(company), std::vector<std::string>{"http://corp.ru"});
    write_file(first / "desktop.json", R"({"server_url": "http://corp.ru"})");
    EXPECT_EQ(read_negotiate_servers(company), std::vector<std::string>{}) << "the first file found names none";
    EXPECT_EQ(read_negotiate_servers({}), std::vector<std::string>{});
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
        // Only the settings file may remain, which shows that the temporary file was renamed and
        // not copied. From the second case on, the write also replaces an existing file.
        EXPECT_EQ(entries(), std::vector<std::string>{"desktop.json"});
        EXPECT_EQ(read_config(lookup()).server_url, c.url) << "round trip";
    }
}

TEST_F(ConfigTest, FirstWriteCreatesDirectoryChain) {
    auto written = write_config(lookup(), DesktopConfig{"https://a.example"});
    ASSERT_TRUE(written) << written.error();
    EXPECT_TRUE(fs::is_directory(config_dir()));
    EXPECT_EQ(read_config(lookup()).server_url, "https://a.example");
}

TEST_F(ConfigTest, NewFileTakesTheUmask) {
    // New files start from mode 0666, and the mask 027 takes away group write and all access for
    // others: 0666 & ~027 = 0640. A file made by mkstemp would be 0600 instead, whatever the mask.
    const mode_t saved = ::umask(027);
    auto written = write_config(lookup(), DesktopConfig{"https://a.example"});
    ::umask(saved);
    // The mask belongs to the whole process, so it is restored above before this line can leave
    // the test.
    ASSERT_TRUE(written) << written.error();
    EXPECT_EQ(fs::status(settings()).permissions(), fs::perms(0640));
}

TEST_F(ConfigTest, LinksAtTempNamesAreNeverWrittenThrough) {
    put_settings(R"({"server_url": "https://old.example"})");
    const fs::path target = tmp_.path() / "target";
    write_file(target, "precious");
    // The suffix that the draw function below returns first, so the second write is certain to
    // meet this link.
    const fs::path drawn_name = config_dir() / "desktop.json.AAAAAA";
    fs::create_symlink(target, temp_file());  // the fixed name older versions used
    fs::create_symlink(target, drawn_name);

    auto first = write_config(lookup(), DesktopConfig{"https://a.example"});
    ASSERT_TRUE(first) << first.error();
    int draws = 0;
    // Stands in for the random suffix. The first draw hits the existing link and has to be
    // rejected without opening it; the second is free.
    auto draw = [&draws] { return ++draws == 1 ? "AAAAAA" : "BBBBBB"; };
    auto second = write_config(lookup(), DesktopConfig{"https://b.example"}, draw);
    ASSERT_TRUE(second) << second.error();

    EXPECT_EQ(draws, 2) << "the taken name is passed over";
    EXPECT_EQ(read_file(target), "precious");
    EXPECT_EQ(fs::read_symlink(temp_file()), target);
    EXPECT_EQ(fs::read_symlink(drawn_name), target);
    // symlink_status does not follow links, so this also fails if a link was renamed over the
    // settings file.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(settings())));
    EXPECT_EQ(read_file(settings()), "{\n  \"server_url\": \"https://b.example\"\n}");
    // Both links remain as well: clearing up old temporary files must not take links, even where
    // the name fits.
    EXPECT_EQ(entries(), (std::vector<std::string>{"desktop.json", "desktop.json.AAAAAA", "desktop.json.tmp"}));
}

// Two app processes saving at once, as two windows on one profile could.
TEST_F(ConfigTest, TwoWritersAtOnceNeverSpliceTheFile) {
    const DesktopConfig configs[] = {{"https://a.example"}, {"https://a-much-longer-address.example/with/a/path"}};
    // The two texts differ in length, so a short text written over a long one, or a half-written
    // file, matches neither.
    const std::set<std::string> whole = {*serialize_config(configs[0]), *serialize_config(configs[1])};
    // Done before the fork, so that both children start writing at once.
    fs::create_directories(config_dir());

    pid_t writers[2];
    for (int i = 0; i < 2; ++i) {
        writers[i] = ::fork();
        ASSERT_GE(writers[i], 0);
        if (writers[i] == 0) {
            bool all_saved = true;
            // The write stands before the && so that it still runs after an earlier failure; the
            // other way round, the first failure would end the competition. A save also fails if
            // the other writer's clean-up takes its temporary file before the rename.
            for (int n = 0; n < 200; ++n) all_saved = write_config(lookup(), configs[i]).ok() && all_saved;
            ::_exit(all_saved ? 0 : 1);
        }
    }
    // Collects each distinct content seen while the children are running; a set keeps repeated
    // sightings from piling up.
    std::set<std::string> seen;
    // -1 marks a child that has not been collected yet. With WNOHANG, waitpid returns 0 while the
    // child is running, so the loop keeps sampling the file instead of blocking.
    int statuses[2] = {-1, -1};
    while (statuses[0] == -1 || statuses[1] == -1) {
        for (int i = 0; i < 2; ++i)
            if (int status; statuses[i] == -1 && ::waitpid(writers[i], &status, WNOHANG) == writers[i])
                statuses[i] = status;
        // Once there, desktop.json is only ever replaced, never removed.
        if (fs::exists(settings())) seen.insert(read_file(settings()));
    }
    for (int status : statuses) EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a save failed";
    for (const std::string& text : seen) EXPECT_TRUE(whole.contains(text)) << "spliced: " << text;
    EXPECT_TRUE(whole.contains(read_file(settings())));
    // Neither writer's temporary files may be left over after 400 saves in all.
    EXPECT_EQ(entries(), std::vector<std::string>{"desktop.json"});
}

// A writer killed between creating its temporary file and the rename leaves
// the file behind; the next save sweeps up such files, and only those.
TEST_F(ConfigTest, ASaveRemovesTheTempFilesKilledWritersLeftAndNothingElse) {
    put_settings(R"({"server_url": "https://old.example"})");
    const fs::path target = tmp_.path() / "target";
    write_file(target, "precious");
    // Both suffixes are six letters or digits, the form the clean-up looks for. The contents are
    // cut off as if the writer had died midway.
    for (const char* stale : {"desktop.json.Ab3xZ9", "desktop.json.000000"}) write_file(config_dir() / stale, "{\n  \"ser");
    // A writer still at work holds its file locked.
    write_file(config_dir() / "desktop.json.InUse1", "partial");
    // A flock lock belongs to this open file, not to the process, so the writer, which opens the
    // file anew, meets it even within one process. A read-only descriptor is enough to take it.
    const int in_use = ::open((config_dir() / "desktop.json.InUse1").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(in_use, 0);
    ASSERT_EQ(::flock(in_use, LOCK_EX | LOCK_NB), 0);
    // Not our temporary names, or not files we made.
    const std::vector<std::string> kept_files = {"desktop.json.tmp", "desktop.json.Ab3xZ9Q", "desktop.json.Ab-xZ9",
                                                 "other.json.Ab3xZ9", "desktop.jsonAb3xZ9X", "notes.txt"};
    // Each name misses the pattern in one respect: the old fixed suffix, seven characters, a
    // hyphen, another base name, no dot before the suffix, or nothing in common.
    for (const std::string& name : kept_files) write_file(config_dir() / name, "someone else's");
    // This name and the next fit the pattern, so only the kind of entry can spare them. Following
    // the link would also endanger the target outside the directory.
    fs::create_symlink(target, config_dir() / "desktop.json.Link01");
    fs::create_directory(config_dir() / "desktop.json.Dir001");

    // A fixed suffix keeps the new temporary file from meeting any name prepared above. The
    // descriptor is closed before the first ASSERT, so a failure does not leak it, and closing it
    // also releases the lock.
    auto written = write_config(lookup(), DesktopConfig{"https://new.example"}, [] { return "Fresh1"; });
    ::close(in_use);
    ASSERT_TRUE(written) << written.error();
    EXPECT_EQ(read_file(settings()), "{\n  \"server_url\": \"https://new.example\"\n}");
    std::vector<std::string> expected = kept_files;
    expected.insert(expected.end(), {"desktop.json", "desktop.json.InUse1", "desktop.json.Link01", "desktop.json.Dir001"});
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(entries(), expected);
    EXPECT_EQ(read_file(target), "precious");
    for (const std::string& name : kept_files) EXPECT_EQ(read_file(config_dir() / name), "someone else's") << name;

    // Once its writer is gone, the next save takes that one too.
    ASSERT_TRUE(write_config(lookup(), DesktopConfig{"https://newer.example"}));
    // The name and contents have not changed since the previous save; only the lock is gone.
    EXPECT_FALSE(fs::exists(config_dir() / "desktop.json.InUse1"));
}

TEST_F(ConfigTest, InvalidUtf8GivesSerialisationMessage) {
    const std::string old = R"({"server_url": "https://old.example"})";
    put_settings(old);
    // The byte 0xFF cannot occur in UTF-8. The text is rejected before anything is written, hence
    // the untouched old file and no temporary file beside it.
    auto written = write_config(lookup(), DesktopConfig{"https://a\xFF"});
    ASSERT_FALSE(written);
    const std::string prefix = "Не удалось сериализовать настройки: ";
    EXPECT_TRUE(written.error().starts_with(prefix)) << written.error();
    EXPECT_GT(written.error().size(), prefix.size()) << "the writer's own text follows";
    EXPECT_EQ(read_file(settings()), old);
    EXPECT_EQ(entries(), std::vector<std::string>{"desktop.json"});
}

TEST_F(ConfigTest, DirectoryLookupFailureIsReported) {
    ConfigDirLookup no_home = []() -> shell::Result<fs::path> { return shell::fail("no home directory"); };
    // The message has the same prefix as the one from config_file, since the write fails at the
    // same step.
    auto written = write_config(no_home, DesktopConfig{"https://a.example"});
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error(), "Не удалось получить каталог настроек: no home directory");
}

// Tests may run as root, so each fault is something a mode bit cannot lift.
TEST_F(ConfigTest, PlainFileWhereDirectoryShouldBe) {
    fs::create_directories(config_dir().parent_path());
    const std::string blocker = R"({"server_url": "https://old.example"})";
    // A regular file takes the place of the last directory. Creating the chain then fails with
    // ENOTDIR even for root, and the writer must not remove the file to make room.
    write_file(config_dir(), blocker);

    auto written = write_config(lookup(), DesktopConfig{"https://new.example"});
    ASSERT_FALSE(written);
    // The system's text is built from the error code, so the test does not depend on the C
    // library's wording.
    EXPECT_EQ(written.error(), "Не удалось создать каталог настроек: " + std::generic_category().message(ENOTDIR));
    EXPECT_TRUE(fs::is_regular_file(config_dir()));
    EXPECT_EQ(read_file(config_dir()), blocker);
}

TEST_F(ConfigTest, NoFreeTempNameFailsWriteStep) {
    const std::string old = R"({"server_url": "https://old.example"})";
    put_settings(old);
    // The suffix has five characters, so the clean-up does not mistake the file for a stale one
    // and free the name.
    write_file(config_dir() / "desktop.json.taken", "someone else's");

    // This draw never yields another name, so the test also requires the writer to stop trying at
    // some point; the error of the last attempt, EEXIST, is reported.
    auto written = write_config(lookup(), DesktopConfig{"https://new.example"}, [] { return "taken"; });
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error(), "Не удалось записать настройки: " + std::generic_category().message(EEXIST));
    EXPECT_EQ(read_file(settings()), old);
    EXPECT_EQ(read_file(config_dir() / "desktop.json.taken"), "someone else's");
}

TEST_F(ConfigTest, DirectoryAtSettingsPathFailsRenameStep) {
    // The temporary file can be written here; it is the rename of a file onto a directory that
    // fails, with EISDIR. That is why the message names the saving step and not the writing step.
    fs::create_directories(settings());
    write_file(settings() / "keep", "kept");

    auto written = write_config(lookup(), DesktopConfig{"https://new.example"});
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error(), "Не удалось сохранить настройки: " + std::generic_category().message(EISDIR));
    EXPECT_TRUE(fs::is_directory(settings()));
    EXPECT_EQ(read_file(settings() / "keep"), "kept");
    // The listing shows that the clean-up after the failure removed the writer's own file and left
    // the directory alone.
    EXPECT_EQ(entries(), std::vector<std::string>{"desktop.json"}) << "the temporary file is removed";
}

}  // namespace
}  // namespace velmora
