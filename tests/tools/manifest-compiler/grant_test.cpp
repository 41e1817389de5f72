// The permission table built from the grant and the catalogue.
#include <gtest/gtest.h>

#include <algorithm>

#include "grant.h"
#include "test_files.h"

namespace {

using namespace manifest_compiler;
using namespace manifest_compiler_test;

// Keeps the table's order and any repeats, so comparing the result with a list checks order and
// count as well as membership.
std::vector<std::string> grant_names(const PermissionTable& table) {
    std::vector<std::string> names;
    for (const auto& g : table.grants) names.push_back(g.command);
    return names;
}

TEST(PermissionTable, GrantsExactlyTheDefaultSetOfTheApplicationManifest) {
    auto m = parse_manifest(read(kSource / "manifest/velmora.json"));
    auto catalogue = parse_catalogue(read(kCatalogue));
    ASSERT_TRUE(m.ok() && catalogue.ok());
    EXPECT_EQ(catalogue->shell_version, "0.1.0");

    // The grant comes from the manifest and the commands from the catalogue, so a change to either
    // file can change the expected list below.
    auto table = permission_table(m->grant, *catalogue);
    ASSERT_TRUE(table.ok()) << table.error();
    EXPECT_EQ(table->shell_version, "0.1.0");
    EXPECT_EQ(grant_names(*table),
              (std::vector<std::string>{"app:name", "app:version", "app:identifier", "window:title", "window:inner_size",
                  "path:join", "path:basename", "path:resolve_directory"}));
    for (const auto& g : table->grants) {
        EXPECT_EQ(g.window, "main");
        EXPECT_TRUE(g.local);
    }
    // The catalogue keeps the commands that change a window; they are simply not granted.
    EXPECT_EQ(table->builtin_commands.size(), 12u);
    // These four and the eight granted above add up to the twelve counted, so a command added to
    // the catalogue changes that count even when nothing grants it.
    for (const char* name : {"window:set_title", "window:set_size", "window:hide", "window:close"})
        EXPECT_NE(std::find(table->builtin_commands.begin(), table->builtin_commands.end(), name),
                  table->builtin_commands.end())
            << name;
}

TEST(PermissionTable, GrantsOnlyTheNamedGroupsAndRefusesUnknownOnes) {
    auto catalogue = parse_catalogue(read(kCatalogue));
    ASSERT_TRUE(catalogue.ok());

    // The grant is filled by position: the third value is the window label and the last the
    // groups, so reordering the struct's fields would change what this tests.
    auto table = permission_table({"g", "", "aux", true, {"path"}}, *catalogue);
    ASSERT_TRUE(table.ok()) << table.error();
    EXPECT_EQ(grant_names(*table), (std::vector<std::string>{"path:join", "path:basename", "path:resolve_directory"}));
    EXPECT_EQ(table->grants.front().window, "aux");

    // "path" exists and "tray" does not: one unknown group fails the whole table instead of
    // yielding the grants of the known one.
    auto unknown = permission_table({"g", "", "main", true, {"path", "tray"}}, *catalogue);
    ASSERT_FALSE(unknown.ok());
    EXPECT_TRUE(contains(unknown.error(), "no built-in command group \"tray\"")) << unknown.error();
}

}  // namespace
