#pragma once
// One visitor from several lambdas, for std::visit over a variant: a kind no
// lambda takes is a compile error, so adding a kind shows every place to handle it.

namespace velmorin {

template <class... Fs>
struct Overloaded : Fs... {
  using Fs::operator()...;
};
template <class... Fs>
Overloaded(Fs...) -> Overloaded<Fs...>;

}  // namespace velmorin
