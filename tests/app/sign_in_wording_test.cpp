/*
 * Checks the texts of the sign-in form built from a server's or proxy's request for a password.
 * Each test fills a SignInAsk, passes it to sign_in_form_for and compares the resulting fields.
 */
#include "app/sign_in_wording.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A plain server request on port 443, in which only the realm varies.
shell::SignInAsk server_ask(std::string realm) {
    shell::SignInAsk ask;
    ask.host = "mail.company.ru";
    ask.port = 443;
    ask.realm = std::move(realm);
    return ask;
}

TEST(SignInWording, TheRealmIsTheServersOwnLineCutAndFlattened) {
    const std::string hundred(100, 'x');
    struct Case {
        std::string realm;
        std::string line;
    };
    // A realm of 101 characters is cut to 100 plus "…". Leading breaks are dropped, inner ones
    // become a space, and markup stays as literal text.
    const Case cases[] = {
        {"Почта компании", "Сервер сообщает: «Почта компании»"},
        {"", ""},  // no line at all
        {hundred, "Сервер сообщает: «" + hundred + "»"},
        {hundred + "я", "Сервер сообщает: «" + hundred + "…»"},
        {"\nстрока\nвторая\tи <b>тег</b>", "Сервер сообщает: «строка вторая и <b>тег</b>»"},
        {"\n\t", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(velmora::sign_in_form_for(server_ask(c.realm)).realm, c.line) << c.realm;
}

TEST(SignInWording, ServerAndProxyAreNamedAsTheUserKnowsThem) {
    auto ask = server_ask("x");
    ask.unencrypted = true;
    ask.wrong = true;
    auto form = velmora::sign_in_form_for(ask);
    EXPECT_EQ(form.title, "Вход на сервер");
    EXPECT_EQ(form.message, "Сервер mail.company.ru просит имя пользователя и пароль.");
    EXPECT_EQ(form.warning, "Пароль будет передан без шифрования.");
    EXPECT_EQ(form.error, "Неверное имя пользователя или пароль.");

    ask.proxy = true;
    ask.host = "10.0.0.1";
    ask.port = 3128;
    // The same request is reused, so both flags must be cleared for the warning and error to come
    // out empty.
    ask.unencrypted = ask.wrong = false;
    form = velmora::sign_in_form_for(ask);
    EXPECT_EQ(form.title, "Вход на прокси-сервер");
    EXPECT_EQ(form.message, "Прокси-сервер 10.0.0.1:3128 просит имя пользователя и пароль.");
    EXPECT_EQ(form.warning, "");
    EXPECT_EQ(form.error, "");
}

}  // namespace
