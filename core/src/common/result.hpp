#pragma once
// Result<T>: the value of a fallible operation or the one user-facing text that explains why it
// failed. Modules hand these across their boundaries instead of throwing.
#include <cassert>
#include <string>
#include <utility>
#include <variant>

namespace vornalith {

struct Error {
    std::string message;
};

inline Error fail(std::string message) { return Error{std::move(message)}; }

template <class T>
class [[nodiscard]] Result {
public:
    Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    Result(Error error) : state_(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & { assert(ok()); return std::get<0>(state_); }
    const T& value() const& { assert(ok()); return std::get<0>(state_); }
    T&& value() && { assert(ok()); return std::get<0>(std::move(state_)); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }

    const std::string& error() const { assert(!ok()); return std::get<1>(state_).message; }
    // The failure, ready to be returned from a function of another result type.
    Error failure() const { return std::get<1>(state_); }

private:
    std::variant<T, Error> state_;
};

template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Error error) : error_(std::move(error)), failed_(true) {}

    bool ok() const { return !failed_; }
    explicit operator bool() const { return ok(); }
    const std::string& error() const { assert(failed_); return error_.message; }
    Error failure() const { return error_; }

private:
    Error error_;
    bool failed_ = false;
};

using Status = Result<void>;

}  // namespace vornalith

// Returns the failure of `expr` from the enclosing function, which must return a Result.
#define VORNALITH_TRY_STATUS(expr)                              \
    do {                                                        \
        auto&& vornalith_try_result_ = (expr);                  \
        if (!vornalith_try_result_) return vornalith_try_result_.failure(); \
    } while (0)

#define VORNALITH_CONCAT_INNER(a, b) a##b
#define VORNALITH_CONCAT(a, b) VORNALITH_CONCAT_INNER(a, b)
// VORNALITH_TRY(auto name, expr): binds the value of `expr` or returns its failure.
#define VORNALITH_TRY(decl, expr) VORNALITH_TRY_IMPL(VORNALITH_CONCAT(vornalith_try_, __LINE__), decl, expr)
#define VORNALITH_TRY_IMPL(tmp, decl, expr)          \
    auto tmp = (expr);                               \
    if (!tmp) return tmp.failure();                  \
    decl = std::move(tmp).value()

// The same two for coroutines (Task<Result<T>>), which end with co_return.
#define VORNALITH_CO_TRY_STATUS(expr)                                          \
    do {                                                                       \
        auto&& vornalith_try_result_ = (expr);                                 \
        if (!vornalith_try_result_) co_return vornalith_try_result_.failure(); \
    } while (0)
#define VORNALITH_CO_TRY(decl, expr) VORNALITH_CO_TRY_IMPL(VORNALITH_CONCAT(vornalith_try_, __LINE__), decl, expr)
#define VORNALITH_CO_TRY_IMPL(tmp, decl, expr)        \
    auto tmp = (expr);                                \
    if (!tmp) co_return tmp.failure();                \
    decl = std::move(tmp).value()
