// Handing addresses and files to the user's other programs: the default
// program for an address or a file's type, and the file manager; and the
// app as the default program for a scheme's links.
#pragma once

#include <gtk/gtk.h>

#include <filesystem>
#include <functional>
#include <string>

#include "shell/result.h"

namespace shell::gtk {

// The variable `name` of this process's environment is about to change for
// the engine's sake: the programs the app starts for the user get its value
// as it is now (or none, when it is unset now).
void keep_for_programs(const std::string& name);

// Hands `uri` to its default program, in the user's environment; false when
// no program takes it.
bool open_uri(GtkWindow* parent, const std::string& uri);

// Shows `file` selected in the desktop's file manager when one answers on the
// session bus, else opens its folder. `failed` gets the folder's URI when
// nothing can show it. Nothing more happens once `cancellable` is cancelled.
void show_in_folder(GtkWindow* parent, const std::filesystem::path& file, GCancellable* cancellable,
                    std::function<void(const std::string&)> failed);

// Makes the installed desktop entry `desktop_id` ("org.example.App.desktop")
// the user's program for links of `scheme`, in the user's mimeapps.list.
Result<void> set_default_for_scheme(const std::string& desktop_id, const std::string& scheme);

// The time to bring `window` forward with: on X11 the server's present time,
// since the user asked just now and a window manager that guards the focus
// lets it go to a window asked for at that time; elsewhere the current time.
guint32 present_time(GtkWidget* window);

}  // namespace shell::gtk
