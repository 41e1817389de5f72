#include "shell/gtk/desktop_open.h"

#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#include <gio/gdesktopappinfo.h>
#endif

#include <map>
#include <optional>

#include "shell/linux/glib_ptr.h"
#include "shell/notice.h"

namespace shell::gtk {

namespace {

// The file managers' common interface (freedesktop.org FileManager1).
constexpr const char* kFileManager = "org.freedesktop.FileManager1";
constexpr const char* kFileManagerPath = "/org/freedesktop/FileManager1";

struct FolderRequest {
    GtkWindow* parent;
    GObjectPtr<GCancellable> cancellable;
    std::string folder;
    std::function<void(const std::string&)> failed;
};

void open_folder(const FolderRequest& request) {
    if (!open_uri(request.parent, request.folder)) request.failed(request.folder);
}

void on_shown(GObject* bus, GAsyncResult* result, gpointer data) {
    std::unique_ptr<FolderRequest> request(static_cast<FolderRequest*>(data));
    GError* raw_error = nullptr;
    GVariantPtr reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &raw_error));
    GErrorPtr error(raw_error);
    if (reply || g_cancellable_is_cancelled(request->cancellable.get())) return;
    // No file manager on the bus: the folder goes to the program for folders.
    open_folder(*request);
}

// The user's own values of what this process changed in its environment
// for the engine; none: unset.
std::map<std::string, std::optional<std::string>>& user_environment() {
    static std::map<std::string, std::optional<std::string>> changed;
    return changed;
}

}  // namespace

void keep_for_programs(const std::string& name) {
    const char* value = g_getenv(name.c_str());
    user_environment().try_emplace(name, value != nullptr ? std::optional<std::string>(value) : std::nullopt);
}

bool open_uri(GtkWindow* parent, const std::string& uri) {
    // GIO itself, as gtk_show_uri_on_window() starts: that one, given a
    // window, answers success when no program takes the address and hands it
    // to a desktop portal that may not exist, so the failure is never seen.
    GdkDisplay* display = parent != nullptr ? gtk_widget_get_display(GTK_WIDGET(parent)) : gdk_display_get_default();
    auto context = adopt(gdk_display_get_app_launch_context(display));
    gdk_app_launch_context_set_timestamp(context.get(), GDK_CURRENT_TIME);
    // The program is the user's: it starts with the user's environment.
    for (const auto& [name, value] : user_environment()) {
        if (value) {
            g_app_launch_context_setenv(G_APP_LAUNCH_CONTEXT(context.get()), name.c_str(), value->c_str());
        } else {
            g_app_launch_context_unsetenv(G_APP_LAUNCH_CONTEXT(context.get()), name.c_str());
        }
    }
    GError* raw_error = nullptr;
    const bool opened = g_app_info_launch_default_for_uri(uri.c_str(), G_APP_LAUNCH_CONTEXT(context.get()), &raw_error);
    GErrorPtr error(raw_error);
    return opened;
}

void show_in_folder(GtkWindow* parent, const std::filesystem::path& file, GCancellable* cancellable,
                    std::function<void(const std::string&)> failed) {
    auto* request = new FolderRequest{parent, retain(cancellable), file_uri(file.parent_path()), std::move(failed)};
    const std::string item = file_uri(file);
    GObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
    if (!bus || item.empty()) {
        std::unique_ptr<FolderRequest> now(request);
        open_folder(*now);
        return;
    }
    GVariantBuilder items;
    g_variant_builder_init(&items, G_VARIANT_TYPE("as"));
    g_variant_builder_add(&items, "s", item.c_str());
    g_dbus_connection_call(bus.get(), kFileManager, kFileManagerPath, kFileManager, "ShowItems",
                           g_variant_new("(ass)", &items, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, cancellable,
                           on_shown, request);
}

Result<void> set_default_for_scheme(const std::string& desktop_id, const std::string& scheme) {
    // Looked up in the user's and the machine's applications folders, as
    // the desktop does: an entry that is not installed cannot be chosen.
    GObjectPtr<GDesktopAppInfo> entry(g_desktop_app_info_new(desktop_id.c_str()));
    if (!entry) return fail("the desktop entry " + desktop_id + " is not installed");
    const std::string type = "x-scheme-handler/" + scheme;
    GError* raw_error = nullptr;
    if (!g_app_info_set_as_default_for_type(G_APP_INFO(entry.get()), type.c_str(), &raw_error)) {
        GErrorPtr error(raw_error);
        return fail(error ? error->message : "the desktop's associations cannot be changed");
    }
    return {};
}

guint32 present_time(GtkWidget* window) {
#ifdef GDK_WINDOWING_X11
    GdkWindow* native = gtk_widget_get_window(window);
    if (native != nullptr && GDK_IS_X11_WINDOW(native)) return gdk_x11_get_server_time(native);
#endif
    (void)window;
    return GDK_CURRENT_TIME;
}

}  // namespace shell::gtk
