#pragma once
// One visitor out of several lambdas, for std::visit over a variant: with one lambda per
// alternative taking it by its own type (no `auto` parameter), a variant that gains an
// alternative stops compiling at every visit until each handles it.
namespace vornalith {

template <class... Handlers>
struct Overloaded : Handlers... {
    using Handlers::operator()...;
};
template <class... Handlers>
Overloaded(Handlers...) -> Overloaded<Handlers...>;

}  // namespace vornalith
