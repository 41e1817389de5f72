// The shell's small platform-neutral pieces: state registry, path resolution,
// the permission decision, command arguments and menus.
#include <gtest/gtest.h>

#include <filesystem>

#include "shell/command.h"
#include "shell/menu.h"
#include "shell/path_resolver.h"
#include "shell/permissions.h"
#include "shell/state_registry.h"

namespace {

namespace fs = std::filesystem;

// The type itself is the key. A second `manage` for the same type returns false and leaves the
// first value in place, so the `int` read back is still 7; a type that was never added gives null.
TEST(StateRegistry, HoldsOneValuePerTypeAndFindsItByType) {
    shell::StateRegistry registry;
    EXPECT_EQ(registry.try_get<int>(), nullptr);
    EXPECT_TRUE(registry.manage(std::make_unique<int>(7)));
    EXPECT_FALSE(registry.manage(std::make_unique<int>(8)));  // second value of a type refused
    EXPECT_TRUE(registry.manage(std::make_unique<std::string>("x")));
    ASSERT_NE(registry.try_get<int>(), nullptr);
    EXPECT_EQ(*registry.try_get<int>(), 7);
    EXPECT_EQ(*registry.try_get<std::string>(), "x");
}

TEST(PathResolver, JoinsTheUsersDirectoriesWithTheIdentifier) {
    // The first three directories are the bases for configuration, data and cache, in that order;
    // the identifier is appended to each as one more folder.
    shell::PathResolver paths("ru.example.app", {fs::path("/home/u/.config"), fs::path("/home/u/.local/share"),
                                                  fs::path("/home/u/.cache"), std::nullopt, {}});
    EXPECT_EQ(paths.app_config_dir().value(), fs::path("/home/u/.config/ru.example.app"));
    EXPECT_EQ(paths.app_data_dir().value(), fs::path("/home/u/.local/share/ru.example.app"));
    EXPECT_EQ(paths.app_cache_dir().value(), fs::path("/home/u/.cache/ru.example.app"));

    // Without a base directory the result is an error with a message, not a path made of the
    // identifier alone. A relative base fails as well, since it would depend on the working
    // directory.
    shell::PathResolver none("ru.example.app", {});
    auto missing = none.app_config_dir();
    ASSERT_FALSE(missing.ok());
    EXPECT_FALSE(missing.error().empty());
    shell::PathResolver relative("ru.example.app", {fs::path("relative/dir"), {}, {}, {}, {}});
    EXPECT_FALSE(relative.app_config_dir().ok());

    shell::BaseDirs machine;
    // In the machine-wide list a relative entry is skipped instead of failing the whole call, and
    // the others keep their order.
    machine.system_config = {"/etc/company", "relative/dir", "/etc/xdg"};
    EXPECT_EQ(shell::PathResolver("ru.example.app", machine).app_system_config_dirs(),
              (std::vector<fs::path>{"/etc/company/ru.example.app", "/etc/xdg/ru.example.app"}));
}

TEST(Permissions, LocalPagesRunAppCommandsAndGrantedBuiltinsRemotePagesNothing) {
    // Names listed here need a grant; any other name counts as the app's own command and needs
    // only a local caller. So `window:set_title`, listed but not granted, is refused even to
    // `main`, and `window:title` is refused to `other` because the grant names `main`.
    static constexpr std::string_view kBuiltins[] = {"window:title", "window:set_title"};
    static constexpr shell::Grant kGrants[] = {{"window:title", "main", true}};
    const shell::PermissionTable table{kGrants, kBuiltins, "0.1.0"};

    // The second field tells whether the page is local. `remote_main` has the same label as the
    // granted window, which shows that the label alone gives a remote page nothing.
    const shell::Caller local_main{"main", true}, local_other{"other", true}, remote_main{"main", false};
    struct Case {
        const char* command;
        shell::Caller caller;
        shell::Verdict verdict;
    } cases[] = {
        {"save_server", local_main, shell::Verdict::Run},
        {"no_such_command", local_main, shell::Verdict::Run},  // the app's handler answers "not found"
        {"window:title", local_main, shell::Verdict::Run},
        {"window:set_title", local_main, shell::Verdict::Refuse},
        {"window:title", local_other, shell::Verdict::Refuse},
        {"save_server", remote_main, shell::Verdict::Refuse},
        {"remember_shell_url", remote_main, shell::Verdict::Refuse},
        {"window:title", remote_main, shell::Verdict::Refuse},
    };
    for (const auto& c : cases)
        EXPECT_EQ(shell::decide(table, c.command, c.caller), c.verdict)
            << c.command << " from " << c.caller.window_label << (c.caller.local ? " local" : " remote");
}

TEST(Commands, StringArgumentErrorsNameTheArgumentAndTheCommand) {
    // The argument is present but is a number, so this covers the wrong type; the empty object
    // further down covers a missing argument. Both must come back as errors rather than
    // exceptions.
    shell::Invocation call{"save_server", {{"url", 5}}};
    auto wrong = shell::string_arg(call, "url");
    ASSERT_FALSE(wrong.ok());
    EXPECT_NE(wrong.error().find("`url`"), std::string::npos);
    EXPECT_NE(wrong.error().find("save_server"), std::string::npos);
    call.args = nlohmann::json::object();
    EXPECT_FALSE(shell::string_arg(call, "url").ok());
    call.args = {{"url", "https://x"}};
    EXPECT_EQ(shell::string_arg(call, "url").value(), "https://x");
    EXPECT_NE(shell::command_not_found_message("Get_Server").find("Get_Server"), std::string::npos);
    EXPECT_NE(shell::command_not_allowed_message("save_server").find("save_server"), std::string::npos);
}

// The builders collect items without complaint and report problems only from `build()`: an empty
// title, an empty or repeated id, or a menu with no submenus.
TEST(Menus, BuildersRefuseMalformedMenus) {
    EXPECT_TRUE(shell::SubmenuBuilder("File").text("a", "A").separator().text("b", "B").build().ok());
    EXPECT_FALSE(shell::SubmenuBuilder("").text("a", "A").build().ok());
    EXPECT_FALSE(shell::SubmenuBuilder("File").text("a", "A").text("a", "again").build().ok());
    EXPECT_FALSE(shell::SubmenuBuilder("File").text("", "A").build().ok());
    EXPECT_FALSE(shell::MenuBuilder().build().ok());
    // Each submenu is valid by itself. The repeated id `x` shows only when they are joined, so ids
    // must be unique across the whole menu.
    auto one = shell::SubmenuBuilder("One").text("x", "X").build();
    auto two = shell::SubmenuBuilder("Two").text("x", "X").build();
    EXPECT_FALSE(shell::MenuBuilder().item(*one).item(*two).build().ok());
}

}  // namespace
