// The bare reference for the start-up benchmark: one GtkWindow holding one
// WebKitWebView that loads the address given on the command line, with the
// engine's defaults for everything else. Optional width and height make the
// window the same size as the app's, so both render the same amount of page.
// Words after them: "never" turns the engine's compositing off (its hardware
// acceleration policy), for comparisons with an app that does so too;
// "sandbox" puts the web process in the engine's sandbox, as the app does
// where it can (before the first view, as the engine asks); "document-browser"
// and "document-viewer" choose the engine's smaller cache models, and
// "pressure=C,S,P[,L]" the engine's memory-pressure settings (conservative
// and strict thresholds, poll interval in seconds, optional limit in MiB) on
// a context of its own (the day benchmark compares them with its defaults).
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    bool never = false, sandbox = false;
    WebKitMemoryPressureSettings* pressure = nullptr;
    WebKitCacheModel cache_model = WEBKIT_CACHE_MODEL_WEB_BROWSER;
    for (; argc > 2; --argc) {
        const char* word = argv[argc - 1];
        if (std::strcmp(word, "never") == 0) never = true;
        else if (std::strcmp(word, "sandbox") == 0) sandbox = true;
        else if (std::strcmp(word, "document-browser") == 0) cache_model = WEBKIT_CACHE_MODEL_DOCUMENT_BROWSER;
        else if (std::strcmp(word, "document-viewer") == 0) cache_model = WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER;
        else if (std::strncmp(word, "pressure=", 9) == 0) {
            double conservative = 0, strict = 0, poll = 0;
            unsigned limit = 0;
            if (std::sscanf(word + 9, "%lf,%lf,%lf,%u", &conservative, &strict, &poll, &limit) < 3) break;
            if (!pressure) pressure = webkit_memory_pressure_settings_new();
            if (limit) webkit_memory_pressure_settings_set_memory_limit(pressure, limit);
            webkit_memory_pressure_settings_set_conservative_threshold(pressure, conservative);
            webkit_memory_pressure_settings_set_strict_threshold(pressure, strict);
            webkit_memory_pressure_settings_set_poll_interval(pressure, poll);
        } else break;
    }
    if (argc != 2 && argc != 4) {
        std::fprintf(stderr, "usage: %s URL [WIDTH HEIGHT] [never] [sandbox] [document-browser|document-viewer] "
                     "[pressure=C,S,P[,L]]\n",
                     argv[0]);
        return 2;
    }
    const int width = argc == 4 ? std::atoi(argv[2]) : 800;
    const int height = argc == 4 ? std::atoi(argv[3]) : 600;
    // The memory-pressure settings are the context's at construction only.
    WebKitWebContext* context = pressure ? WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT,
                                                                          "memory-pressure-settings", pressure, nullptr))
                                         : webkit_web_context_get_default();
    if (pressure) webkit_memory_pressure_settings_free(pressure);
    if (sandbox) webkit_web_context_set_sandbox_enabled(context, TRUE);
    webkit_web_context_set_cache_model(context, cache_model);

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), width, height);
    GtkWidget* view = webkit_web_view_new_with_context(context);
    if (never) {
        WebKitSettings* settings = webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view));
        webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    }
    gtk_container_add(GTK_CONTAINER(window), view);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argv[1]);
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
