#pragma once
// A value or the reason it could not be had: the one way operations report
// failure. A reason is what the caller needs to word the failure (a link
// fault for an exchange, the operator's text for an operation).

#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

class QString;

namespace dpm {

template <class E> struct Failed { E reason; };
template <class E> Failed(E) -> Failed<E>; // for compilers without aggregate deduction
template <class E> Failed<std::decay_t<E>> failed(E&& reason) {
    return {std::forward<E>(reason)};
}

template <class T, class E = QString> class [[nodiscard]] Result {
public:
    Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
    template <class E2>
    requires std::is_constructible_v<E, E2> Result(Failed<E2> f)
        : v_(std::in_place_index<1>, E(std::move(f.reason))) {}

    bool ok() const { return v_.index() == 0; }
    explicit operator bool() const { return ok(); }
    T& value() & { return std::get<0>(v_); }
    const T& value() const& { return std::get<0>(v_); }
    T&& value() && { return std::get<0>(std::move(v_)); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    const E& error() const { return std::get<1>(v_); }

private:
    std::variant<T, E> v_;
};

template <class E> class [[nodiscard]] Result<void, E> {
public:
    Result() = default;
    template <class E2>
    requires std::is_constructible_v<E, E2> Result(Failed<E2> f) : e_(E(std::move(f.reason))) {}

    bool ok() const { return !e_.has_value(); }
    explicit operator bool() const { return ok(); }
    const E& error() const { return *e_; }

private:
    std::optional<E> e_;
};

} // namespace dpm
