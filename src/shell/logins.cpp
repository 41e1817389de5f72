#include "shell/logins.h"

#include <cstdint>
#include <exception>
#include <map>
#include <nlohmann/json.hpp>
#include <random>
#include <system_error>
#include <utility>

#include "shell/file_contents.h"
#include "url/url.h"

namespace shell {

// The login script, compiled in from login_world.js: a function of the
// origin it is for.
extern const std::string_view login_world_js;

namespace {

// A report is a handful of short strings; more is not the login script's.
constexpr std::size_t kLongestReport = 16 * 1024;
// The file of origins never to remember: a few lines, read whole.
constexpr std::size_t kLongestNeverList = 64 * 1024;

std::optional<std::string> string_field(const nlohmann::json& object, const char* name) {
    auto it = object.find(name);
    if (it == object.end()) return std::string();
    if (!it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

}  // namespace

std::optional<LoginReport> parse_login_report(std::string_view json) {
    if (json.size() > kLongestReport) return std::nullopt;
    const auto object = nlohmann::json::parse(json, nullptr, false);
    if (!object.is_object()) return std::nullopt;
    LoginReport report;
    const auto kind = string_field(object, "kind");
    if (!kind) return std::nullopt;
    if (*kind == "form")
        report.kind = LoginReport::Kind::Form;
    else if (*kind == "submitted")
        report.kind = LoginReport::Kind::Submitted;
    else if (*kind == "page")
        report.kind = LoginReport::Kind::Page;
    else
        return std::nullopt;
    const auto fields = object.find("passwords");
    if (fields == object.end() || !fields->is_number_integer()) return std::nullopt;
    const auto count = fields->get<long long>();
    if (count < 0 || count > 1000) return std::nullopt;
    report.password_fields = static_cast<int>(count);
    if (report.kind == LoginReport::Kind::Submitted) {
        auto username = string_field(object, "username");
        auto password = string_field(object, "password");
        if (!username || !password) return std::nullopt;
        report.username = std::move(*username);
        report.password = std::move(*password);
    }
    return report;
}

std::string login_page_pattern(std::string_view origin) {
    auto parsed = url::parse(origin);
    if (!parsed || parsed->origin() != origin || !parsed->has_host()) return {};
    return std::string(parsed->scheme()) + "://" + std::string(parsed->hostname()) + "/*";
}

namespace {

// The window each document's login script reports to, by the token the
// window gave that document. Windows come and go on the UI thread only.
std::map<std::string, Window*, std::less<>>& login_tokens() {
    static std::map<std::string, Window*, std::less<>> tokens;
    return tokens;
}

// 128 bits from the system's source of randomness, in hex; empty when
// there is none.
std::string random_token() {
    try {
        std::random_device source;
        std::string token;
        for (int word = 0; word < 4; ++word) {
            const std::uint32_t bits = source();
            for (int shift = 28; shift >= 0; shift -= 4) token += "0123456789abcdef"[(bits >> shift) & 0xF];
        }
        return token;
    } catch (const std::exception&) {
        return {};
    }
}

}  // namespace

LoginScripts::~LoginScripts() {
    if (!token_.empty()) login_tokens().erase(token_);
}

LoginScripts::Change LoginScripts::keep(const std::string& origin) {
    if (origin == origin_) return {};
    Change change;
    change.remove = std::exchange(installed_, false);
    origin_ = origin;
    if (origin.empty()) return change;
    // Top documents only (a page script goes into no frame): a login form
    // in a frame is another site's, whatever its origin claims. The pattern
    // takes no port: the script itself leaves documents of the host's other
    // ports alone.
    std::string pattern = login_page_pattern(origin);
    if (pattern.empty()) return change;
    std::string source = "(" + std::string(login_world_js) + ")(" + nlohmann::json(origin).dump() + ");";
    change.add = PageScript{std::string(kLoginWorld), std::move(pattern), std::move(source)};
    installed_ = true;
    return change;
}

const std::string& LoginScripts::committed() {
    if (!token_.empty()) login_tokens().erase(token_);
    token_ = random_token();
    if (!token_.empty()) login_tokens().emplace(token_, &window_);
    return token_;
}

Window* LoginScripts::window_of(std::string_view token) {
    auto it = login_tokens().find(token);
    return it != login_tokens().end() ? it->second : nullptr;
}

LoginOffer offer_for(const SavedLogin& used, const std::vector<SavedLogin>& saved) {
    for (const SavedLogin& kept : saved)
        if (kept.username == used.username) return kept.password == used.password ? LoginOffer::None : LoginOffer::Update;
    return LoginOffer::Save;
}

void LoginWatch::committed(bool on_origin) {
    // Leaving the server drops a sent form: what comes back later is another visit.
    if (!on_origin) sent_.reset();
    next_document_ = sent_.has_value();
}

std::optional<SavedLogin> LoginWatch::reported(LoginReport report) {
    switch (report.kind) {
        case LoginReport::Kind::Form:
            return std::nullopt;
        case LoginReport::Kind::Submitted:
            if (inputs_ == sent_at_input_) return std::nullopt;
            sent_at_input_ = inputs_;
            // A form with a second or third password field changes a
            // password; an empty one logs nobody in.
            if (report.password_fields == 1 && !report.password.empty())
                sent_ = SavedLogin{std::move(report.username), std::move(report.password)};
            else
                sent_.reset();
            next_document_ = false;
            return std::nullopt;
        case LoginReport::Kind::Page:
            break;
    }
    // The page the form was sent from tells nothing of how the login went.
    if (!next_document_ || !sent_) return std::nullopt;
    auto sent = std::move(sent_);
    sent_.reset();
    next_document_ = false;
    if (report.password_fields > 0) return std::nullopt;  // the form came back: the login failed
    return sent;
}

void LoginFill::committed() { *this = LoginFill(); }

bool LoginFill::form_shown() {
    if (form_) return false;
    form_ = true;
    return true;
}

std::optional<LoginFill::Fill> LoginFill::found(SavedLogin login, std::string origin) {
    if (!form_ || done_) return std::nullopt;
    fill_ = Fill{std::move(login), std::move(origin)};
    return take();
}

std::optional<LoginFill::Fill> LoginFill::user_input(bool types_text) {
    // Input before the form was in view was for something else.
    if (!form_ || done_ || types_text) return std::nullopt;
    user_came_ = true;
    return take();
}

void LoginFill::answered(bool done) {
    asking_ = false;
    if (done) {
        done_ = true;
        fill_.reset();
    }
}

std::optional<LoginFill::Fill> LoginFill::take() {
    if (!fill_ || !user_came_ || asking_) return std::nullopt;
    // Each try takes an input of its own: a form not in view at this one
    // waits for the next.
    user_came_ = false;
    asking_ = true;
    return fill_;
}

bool NeverSaveList::contains(std::string_view origin) {
    if (!origins_) read();
    return origins_->find(origin) != origins_->end();
}

void NeverSaveList::read() {
    origins_.emplace();
    // Only a plain file: a FIFO would hold the window for ever.
    const auto text = read_small_file(file_, kLongestNeverList);
    if (!text) return;
    const auto list = nlohmann::json::parse(*text, nullptr, false);
    if (!list.is_array()) return;
    for (const auto& origin : list)
        if (origin.is_string()) origins_->insert(origin.get<std::string>());
}

Result<void> NeverSaveList::add(std::string_view origin) {
    if (contains(origin)) return {};
    origins_->emplace(origin);
    nlohmann::json list = nlohmann::json::array();
    for (const auto& kept : *origins_) list.push_back(kept);
    const std::string text = list.dump(2) + "\n";
    std::error_code error;
    std::filesystem::create_directories(file_.parent_path(), error);
    // Written whole under another name and renamed into place: a crash
    // leaves the old list or the new one.
    return replace_file(file_, text);
}

}  // namespace shell
