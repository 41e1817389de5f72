// The title of a page's dialogs: the host of the top document, in Russian.
#include "app/dialog_wording.h"

#include <gtest/gtest.h>

namespace {

TEST(DialogWording, TitlesNameThePagesHostAlone) {
    const shell::PageDialogWording wording = velmora::dialog_wording();
    struct Case {
        const char* origin;
        const char* title;
    } cases[] = {
        {"https://mail.company.ru", "Страница mail.company.ru сообщает"},
        {"http://127.0.0.1:8080", "Страница 127.0.0.1 сообщает"},  // the port tells the user nothing
        {"http://[::1]:8080", "Страница [::1] сообщает"},
        {"https://xn--80ak6aa92e.com", "Страница xn--80ak6aa92e.com сообщает"},  // as the origin has it, not lookalike letters
        {"null", "Страница сообщает"},  // an inline document, a sandboxed frame
        {"", "Страница сообщает"},
    };
    for (const auto& c : cases) EXPECT_EQ(shell::page_dialog_title(wording, c.origin), c.title) << c.origin;
}

}  // namespace
