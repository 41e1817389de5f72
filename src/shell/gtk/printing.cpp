#include "shell/gtk/printing.h"

#include "shell/linux/glib_ptr.h"

namespace shell::gtk {

void print_page(WebKitWebView* view, GtkWindow* parent) {
    auto operation = adopt(webkit_print_operation_new(view));
    // The dialog is modal and runs its own loop until the user chooses.
    if (webkit_print_operation_run_dialog(operation.get(), parent) != WEBKIT_PRINT_OPERATION_RESPONSE_PRINT) return;
    // The pages come out after the dialog has closed: the operation lives
    // until it says it has finished (after a failure too).
    g_signal_connect(operation.release(), "finished",
                     G_CALLBACK(+[](WebKitPrintOperation* done, gpointer) { GObjectPtr<WebKitPrintOperation> last(done); }),
                     nullptr);
}

}  // namespace shell::gtk
