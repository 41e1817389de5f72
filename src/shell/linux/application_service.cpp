/*
 * Claims an application id as a name on the session bus and turns the calls made to it into
 * ApplicationCalls callbacks. The constructor parses the interface text and requests the name;
 * bus_acquired later exports the object, and method_call answers a call, unpacks its arguments and
 * passes them on. GLib holds the bare address of the heap-allocated State for both callbacks, so
 * the destructor gives up the name and the object before State is freed.
 */
#include "shell/linux/application_service.h"

#include <gio/gio.h>

#include <memory>

#include "shell/linux/glib_ptr.h"

namespace shell {

namespace {

// GDBus checks a call's arguments against these signatures before method_call runs, so the child
// indexes and types read there depend on this text; change both together.
constexpr const char* kInterface = R"(<node>
  <interface name="org.freedesktop.Application">
    <method name="Activate">
      <arg type="a{sv}" name="platform_data" direction="in"/>
    </method>
    <method name="Open">
      <arg type="as" name="uris" direction="in"/>
      <arg type="a{sv}" name="platform_data" direction="in"/>
    </method>
    <method name="ActivateAction">
      <arg type="s" name="action_name" direction="in"/>
      <arg type="av" name="parameter" direction="in"/>
      <arg type="a{sv}" name="platform_data" direction="in"/>
    </method>
  </interface>
</node>)";

struct NodeInfoUnref {
    void operator()(GDBusNodeInfo* info) const { g_dbus_node_info_unref(info); }
};

}  // namespace

std::string application_object_path(std::string_view id) {
    std::string path = "/";
    // Other characters pass unchanged, so the id must already be fit for a bus name:
    // org.example.my-app gives /org/example/my_app.
    for (char c : id) path += c == '.' ? '/' : c == '-' ? '_' : c;
    return path;
}

Activation platform_activation(GVariant* platform_data) {
    if (platform_data == nullptr || !g_variant_is_of_type(platform_data, G_VARIANT_TYPE_VARDICT)) return {};
    for (const char* key : {"activation-token", "desktop-startup-id"}) {
        const char* token = nullptr;
        // "&s" lends a pointer into platform_data. A missing key, a value of another type and an
        // empty string all move on to the next key.
        if (g_variant_lookup(platform_data, key, "&s", &token) && token != nullptr && *token != '\0')
            return Activation{token};
    }
    return {};
}

struct ApplicationService::State {
    std::string id;
    ApplicationCalls calls;
    std::unique_ptr<GDBusNodeInfo, NodeInfoUnref> node;
    guint owner = 0;
    // 0 until bus_acquired has registered the object, and still 0 if that failed; the destructor
    // then has nothing to unregister.
    guint registration = 0;
    // Holds a reference of its own, so that the destructor can unregister on the same connection.
    GObjectPtr<GDBusConnection> connection;

    // Only the session's own user reaches this: the session bus lets no
    // other user's process connect (its policy and authentication are the
    // user's alone), so the caller's uid is not asked again here.
    static void method_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                            GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self) {
        auto* state = static_cast<State*>(self);
        // The desktop waits for no result: answered first, then carried out
        // (which may open windows and run a while).
        g_dbus_method_invocation_return_value(invocation, nullptr);
        const std::string_view name(method);
        if (name == "Activate") {
            GVariantPtr data(g_variant_get_child_value(parameters, 0));
            if (state->calls.activate) state->calls.activate(platform_activation(data.get()));
        } else if (name == "Open") {
            GVariantPtr list(g_variant_get_child_value(parameters, 0));
            GVariantPtr data(g_variant_get_child_value(parameters, 1));
            std::vector<std::string> uris;
            GVariantIter iter;
            g_variant_iter_init(&iter, list.get());
            // Each string is borrowed from the list and copied into uris.
            const char* uri = nullptr;
            while (g_variant_iter_next(&iter, "&s", &uri)) uris.emplace_back(uri);
            if (state->calls.open) state->calls.open(uris, platform_activation(data.get()));
        } else if (name == "ActivateAction") {
            const char* action = nullptr;
            g_variant_get_child(parameters, 0, "&s", &action);
            // Child 1, the action's parameter array, is not passed on; the platform data is child
            // 2.
            GVariantPtr data(g_variant_get_child_value(parameters, 2));
            if (state->calls.activate_action && action != nullptr)
                state->calls.activate_action(action, platform_activation(data.get()));
        }
    }

    // The object is there before the name is: a call the bus held for the
    // name while it started the app finds it.
    static void bus_acquired(GDBusConnection* connection, const gchar*, gpointer self) {
        auto* state = static_cast<State*>(self);
        // The null handlers are for reading and writing properties, of which the interface
        // declares none.
        static const GDBusInterfaceVTable vtable = {method_call, nullptr, nullptr, {}};
        state->connection = retain(connection);
        state->registration = g_dbus_connection_register_object(
            connection, application_object_path(state->id).c_str(), state->node->interfaces[0], &vtable, state,
            nullptr, nullptr);
    }
};

ApplicationService::ApplicationService(std::string id, ApplicationCalls calls) : state_(std::make_unique<State>()) {
    state_->id = std::move(id);
    state_->calls = std::move(calls);
    state_->node.reset(g_dbus_node_info_new_for_xml(kInterface, nullptr));
    if (!state_->node) return;
    // Returns before the bus has answered; bus_acquired runs later from the main loop.
    // DO_NOT_QUEUE makes the request fail when another process has the name, instead of waiting in
    // line for it.
    state_->owner = g_bus_own_name(G_BUS_TYPE_SESSION, state_->id.c_str(), G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE,
                                   State::bus_acquired, nullptr, nullptr, state_.get(), nullptr);
}

ApplicationService::~ApplicationService() {
    if (state_->owner != 0) g_bus_unown_name(state_->owner);
    if (state_->registration != 0 && state_->connection)
        g_dbus_connection_unregister_object(state_->connection.get(), state_->registration);
}

}  // namespace shell
