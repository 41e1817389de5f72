// A value or a message: how every fallible operation reports across module
// boundaries. Nothing is thrown between modules.
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace shell {

// Carries a value or an error message back to the caller: fail() wraps the text in an Error, which
// converts implicitly to whatever Result the function returns, and ok() must be tested before
// value() or error() is read.
struct Error {
    std::string message;
};

inline Error fail(std::string message) { return Error{std::move(message)}; }

template <class T>
class [[nodiscard]] Result {
public:
    Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
    Result(Error error) : v_(std::in_place_index<1>, std::move(error.message)) {}

    bool ok() const { return v_.index() == 0; }
    explicit operator bool() const { return ok(); }

    // Throws std::bad_variant_access when an error is held.
    T& value() & { return std::get<0>(v_); }
    const T& value() const& { return std::get<0>(v_); }
    T&& value() && { return std::get<0>(std::move(v_)); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }

    const std::string& error() const { return std::get<1>(v_); }

private:
    // Told apart by index, not type, so Result<std::string> still knows a value from a message.
    std::variant<T, std::string> v_;
};

template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Error error) : error_(std::move(error.message)), ok_(false) {}

    bool ok() const { return ok_; }
    explicit operator bool() const { return ok_; }
    const std::string& error() const { return error_; }

private:
    std::string error_;
    // Kept apart from the text, so a failure with an empty message still counts as one.
    bool ok_ = true;
};

}  // namespace shell
