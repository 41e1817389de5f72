// Where a page may go and what its responses become.
#include "shell/navigation.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "shell/page_requests.h"

namespace {

using shell::NavigationVerdict;
using shell::ResponseVerdict;

TEST(Navigation, OnlyTheAppsOwnLoadsReachTheBuiltInOriginAndMailGoesToTheMailProgram) {
    // The same built-in address is allowed or ignored by app_load alone; a gesture does not help a
    // page reach it. For mailto: the gesture decides. Schemes match in any letter case, and
    // MAILTO: is handed on in lower case.
    struct Case {
        bool app_load;
        const char* target;
        bool gesture;
        NavigationVerdict verdict;
    } cases[] = {
        {true, "app://localhost/index.html?setup=1", false, NavigationVerdict::allow()},  // the menu's way back
        {true, "app://localhost/index.html", false, NavigationVerdict::allow()},
        {false, "app://localhost/index.html?setup=1", true, NavigationVerdict::ignore()},  // a page's link or script
        {false, "app://localhost/index.html", false, NavigationVerdict::ignore()},
        {false, "APP://localhost/other.html", false, NavigationVerdict::ignore()},
        {false, "https://mail.company.ru/#inbox", false, NavigationVerdict::allow()},
        {false, "https://mail.company.ru/?client=desktop", false, NavigationVerdict::allow()},
        {false, "mailto:a@b.example?subject=Hi", true, NavigationVerdict::open_externally("mailto:a@b.example?subject=Hi")},
        {false, "MAILTO:a@b.example", true, NavigationVerdict::open_externally("mailto:a@b.example")},
        {false, "mailto:a@b.example", false, NavigationVerdict::ignore()},  // no click, no mail program
    };
    // The three values given here leave the fourth field of the request at its default. The check
    // after the loop sets it to true, which turns the second row's allow into ignore.
    for (const auto& c : cases)
        EXPECT_EQ(shell::decide_navigation({c.app_load, c.target, c.gesture}), c.verdict)
            << c.app_load << " " << c.target << " " << c.gesture;
    // A window a page opened never holds the built-in page, whoever asks.
    EXPECT_EQ(shell::decide_navigation({true, "app://localhost/index.html", false, true}), NavigationVerdict::ignore());
}

// A refused port comes back as its number, and std::nullopt means there is no objection, so a
// caller can name the port it was refused for.
TEST(Navigation, PortsTheEngineRefusesAreKnownBeforeTheEngineIsAsked) {
    EXPECT_EQ(shell::refused_port("https://mail.company.ru:993"), 993);
    EXPECT_EQ(shell::refused_port("http://mail.company.ru:25/"), 25);
    EXPECT_EQ(shell::refused_port("https://mail.company.ru:6000/x"), 6000);
    // The whole number has to match: 9993 passes although it ends in the refused 993. Addresses
    // without a port, or that do not parse at all, give std::nullopt too and are not reported as
    // refused.
    for (const char* fine : {"https://mail.company.ru", "https://mail.company.ru:443", "http://mail.company.ru:8080",
                             "https://mail.company.ru:9993", "mailto:a@b.example", "not a url"})
        EXPECT_EQ(shell::refused_port(fine), std::nullopt) << fine;
}

TEST(Navigation, NewWindowsOpenInTheUsersBrowserOrMailProgramOrNowhere) {
    // Only http, https and mailto targets leave the app here; every other scheme in the table is
    // ignored, as are empty and unparsable addresses. No gesture is passed, so this decision rests
    // on the address alone.
    struct Case {
        const char* url;
        NavigationVerdict verdict;
    } cases[] = {
        {"https://example.com/a?b=1#c", NavigationVerdict::open_externally("https://example.com/a?b=1#c")},
        {"HTTP://Example.COM", NavigationVerdict::open_externally("http://example.com/")},  // in parsed form
        {"http://127.0.0.1:8080/x", NavigationVerdict::open_externally("http://127.0.0.1:8080/x")},
        {"mailto:someone@example.com?subject=Hi", NavigationVerdict::open_externally("mailto:someone@example.com?subject=Hi")},
        {"javascript:alert(1)", NavigationVerdict::ignore()},
        {"file:///etc/passwd", NavigationVerdict::ignore()},
        {"data:text/html,<p>x</p>", NavigationVerdict::ignore()},
        {"app://localhost/index.html", NavigationVerdict::ignore()},
        {"about:blank", NavigationVerdict::ignore()},
        {"ftp://example.com/file", NavigationVerdict::ignore()},
        {"https://exa mple.com/", NavigationVerdict::ignore()},  // does not parse
        {"", NavigationVerdict::ignore()},
    };
    for (const auto& c : cases) EXPECT_EQ(shell::decide_new_window(c.url), c.verdict) << c.url;
}

// Mail programs attach the local files that attach= and attachment= name:
// those fields never leave the app, in whatever spelling; the rest of the
// address is handed on as it was.
TEST(Navigation, MailAddressesLeaveWithoutFieldsThatNameLocalFiles) {
    // Fields are split at & only, and a name is compared after percent-decoding, trimming spaces
    // and ignoring case, so %61ttach counts as attach. In "subject=x;attach=/etc/passwd&body=y"
    // the first field hides a second name behind the semicolon and is dropped whole, subject
    // included. Empty fields go as well, and the question mark goes with the last field, while a
    // fragment stays. Kept values remain encoded: decoding a%26attach%3D%2Fx would create a new
    // attach field.
    struct Case {
        const char* url;
        const char* handed_on;
    } cases[] = {
        {"mailto:a@b.example?attach=/etc/passwd", "mailto:a@b.example"},
        {"mailto:a@b.example?subject=Hi&attachment=~/.ssh/id_rsa&body=x", "mailto:a@b.example?subject=Hi&body=x"},
        {"mailto:a@b.example?ATTACH=/a&Attachment=/b&cc=c@b.example", "mailto:a@b.example?cc=c@b.example"},
        {"mailto:a@b.example?%61ttach=/a&att%41chment=/b&subject=x", "mailto:a@b.example?subject=x"},
        {"mailto:a@b.example?%20attach%20=/a&attach&attach=", "mailto:a@b.example"},
        {"mailto:a@b.example?subject=x;attach=/etc/passwd&body=y", "mailto:a@b.example?body=y"},
        {"mailto:?attach=/a#frag", "mailto:#frag"},
        {"mailto:a@b.example?&subject=Hi&&", "mailto:a@b.example?subject=Hi"},
        // Names that merely look alike, and values that mention the word, stay.
        {"mailto:a@b.example?attached=1&attachments=2&body=attach=/x", "mailto:a@b.example?attached=1&attachments=2&body=attach=/x"},
        {"mailto:a@b.example?subject=%D0%9F%D1%80%D0%B8%D0%B2%D0%B5%D1%82&body=a%26attach%3D%2Fx",
         "mailto:a@b.example?subject=%D0%9F%D1%80%D0%B8%D0%B2%D0%B5%D1%82&body=a%26attach%3D%2Fx"},
        {"https://example.com/?attach=/etc/passwd", "https://example.com/?attach=/etc/passwd"},
    };
    // Both ways out are held to the same result: the function that cleans the address and the
    // new-window decision that hands it on.
    for (const auto& c : cases) {
        EXPECT_EQ(shell::external_link_target(c.url), std::optional<std::string>(c.handed_on)) << c.url;
        EXPECT_EQ(shell::decide_new_window(c.url), NavigationVerdict::open_externally(c.handed_on)) << c.url;
    }
    // A clicked link inside the page takes a different route, decide_navigation, and must lose the
    // same fields. With the first field gone, subject moves up to follow the question mark.
    EXPECT_EQ(shell::decide_navigation({false, "mailto:a@b.example?Attach=/etc/passwd&subject=Hi", true}),
              NavigationVerdict::open_externally("mailto:a@b.example?subject=Hi"));
}

TEST(Navigation, ANewWindowOfAnOriginTheProgramKeepsOpensInsideABlankOneTakesItsOpenersOrigin) {
    // The second argument says the program keeps this origin's windows. It also changes the answer
    // for about:blank, which is ignored without it.
    EXPECT_EQ(shell::decide_new_window("https://mail.company.ru/compose", true), NavigationVerdict::open_inside());
    EXPECT_EQ(shell::decide_new_window("about:blank", true), NavigationVerdict::open_inside());
    // An https target has its own origin and a blob: target that of the address inside it. Only an
    // empty target and about:blank inherit from the opener; about:srcdoc does not, and gets the
    // opaque "null" like data: and javascript:.
    struct Case {
        const char* target;
        const char* origin;
    } cases[] = {
        {"https://mail.company.ru/compose?id=1", "https://mail.company.ru"},
        {"blob:https://mail.company.ru/0f1e", "https://mail.company.ru"},
        {"", "https://opener.example"},
        {"about:blank", "https://opener.example"},
        {"about:srcdoc", "null"},
        {"data:text/html,<p>x</p>", "null"},
        {"javascript:alert(1)", "null"},
        {"app://localhost/index.html", "null"},
    };
    for (const auto& c : cases) EXPECT_EQ(shell::new_window_origin(c.target, "https://opener.example"), c.origin) << c.target;
}

TEST(Navigation, AttachmentsAndUnshowableTypesDownloadAndFramesNeverHoldTheBuiltInPage) {
    // Values in each response are the address, whether it is the main resource, the
    // Content-Disposition header, whether the engine can show the type, and optionally the status.
    // Only the disposition's type counts, trimmed and in any letter case: "inline;
    // filename=attachment.pdf" is shown, and so is "attachments", which is a different word.
    struct Case {
        shell::Response response;
        ResponseVerdict verdict;
    } cases[] = {
        {{"https://mail.company.ru/", true, "", true}, ResponseVerdict::Show},
        {{"https://mail.company.ru/a.pdf", true, "attachment; filename=a.pdf", true}, ResponseVerdict::Download},
        {{"https://mail.company.ru/a.pdf", true, "  ATTACHMENT", true}, ResponseVerdict::Download},
        {{"https://mail.company.ru/a.pdf", true, "inline; filename=attachment.pdf", true}, ResponseVerdict::Show},
        {{"https://mail.company.ru/a.bin", true, "", false}, ResponseVerdict::Download},
        {{"https://mail.company.ru/a.pdf", true, "attachments", true}, ResponseVerdict::Show},
        // Subframes show what they get, but never a document of ours.
        {{"https://mail.company.ru/frame", false, "attachment", false}, ResponseVerdict::Show},
        {{"app://localhost/index.html", false, "", true}, ResponseVerdict::Ignore},
        {{"APP://localhost/index.html", false, "", true}, ResponseVerdict::Ignore},
        {{"app://localhost/index.html", true, "", true}, ResponseVerdict::Show},
        // No content keeps the page where it is.
        {{"https://mail.company.ru/", true, "", true, 204}, ResponseVerdict::Ignore},
        {{"https://mail.company.ru/", true, "", true, 205}, ResponseVerdict::Ignore},
        {{"https://mail.company.ru/frame", false, "", true, 204}, ResponseVerdict::Show},
    };
    // The main flag is printed on failure because the same header or status gives different
    // verdicts in a frame: 204 is ignored for the main resource but shown for a subframe.
    for (const auto& c : cases)
        EXPECT_EQ(shell::decide_response(c.response), c.verdict)
            << c.response.url << " main=" << c.response.main_resource << " " << c.response.content_disposition;
}

TEST(OriginOf, SerialisesTheOriginOrNullWhenThereIsNone) {
    // Host in lower case, path, query and fragment cut, and 443 dropped as the default port of
    // https; the 8080 below is not a default and stays.
    EXPECT_EQ(shell::origin_of("https://Mail.Company.ru:443/owa/?a#b"), "https://mail.company.ru");
    EXPECT_EQ(shell::origin_of("http://127.0.0.1:8080/x"), "http://127.0.0.1:8080");
    // International host names come out in their ASCII form, so origins compare as plain strings.
    EXPECT_EQ(shell::origin_of("https://почта.рф/"), "https://xn--80a1acny.xn--p1ai");
    EXPECT_EQ(shell::origin_of("blob:https://mail.company.ru/0f1e"), "https://mail.company.ru");
    // The built-in page has no origin of its own here: it gives the same "null" text as
    // about:blank and as input that does not parse, so "null" cannot identify it.
    EXPECT_EQ(shell::origin_of("app://localhost/index.html"), "null");
    EXPECT_EQ(shell::origin_of("about:blank"), "null");
    EXPECT_EQ(shell::origin_of("not an address"), "null");
}

}  // namespace
