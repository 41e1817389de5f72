// The certificate chooser and the card's PIN dialog as modal GTK dialogs
// over a window, in the shell's texts; each reports its answer once.
#pragma once

#include <gtk/gtk.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "shell/client_certs.h"

namespace shell::gtk {

class CertificateDialog {
public:
    // How reading a file the user picked went.
    enum class FileRead { Read, WrongPassword, Unreadable };
    // Reads the PKCS#12 `file` with `password`; on success gives the
    // certificate's id through `id`.
    using ReadFile = std::function<FileRead(const std::filesystem::path& file, const std::string& password,
                                            std::string& id)>;
    // `answered` hears the chosen certificate's id (none: cancelled) once,
    // after the dialog has gone; never when the object goes first.
    CertificateDialog(GtkWindow* parent, const CertificateForm& form, ReadFile read_file,
                      std::function<void(std::optional<std::string>)> answered);
    ~CertificateDialog();
    CertificateDialog(const CertificateDialog&) = delete;
    CertificateDialog& operator=(const CertificateDialog&) = delete;

private:
    static void on_response(GtkDialog*, gint response, gpointer self);
    static void on_destroy(GtkWidget*, gpointer self);
    static void on_selected(GtkListBox*, GtkListBoxRow* row, gpointer self);
    void pick_file();
    // Asks the file's password until it opens the file or the user gives up.
    std::optional<std::string> open_file(const std::filesystem::path& file);
    void finish(std::optional<std::string> id);

    GtkWidget* dialog_ = nullptr;  // GTK's toplevel until destroyed
    GtkWidget* list_ = nullptr;
    CertificateForm form_;
    ReadFile read_file_;
    std::function<void(std::optional<std::string>)> answered_;
    // False once the object is gone: the file chooser and the password
    // dialog run loops of their own, in which the engine may take its
    // request back and the window drop this object.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

class PinDialog {
public:
    PinDialog(GtkWindow* parent, const PinForm& form, std::function<void(std::optional<std::string>)> answered);
    ~PinDialog();
    PinDialog(const PinDialog&) = delete;
    PinDialog& operator=(const PinDialog&) = delete;

private:
    static void on_response(GtkDialog*, gint response, gpointer self);
    static void on_destroy(GtkWidget*, gpointer self);

    GtkWidget* dialog_ = nullptr;
    GtkWidget* pin_ = nullptr;
    std::function<void(std::optional<std::string>)> answered_;
};

}  // namespace shell::gtk
