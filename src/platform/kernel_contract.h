// Compile-time checks of what a kernel needs from the file that includes it.
//
// A kernel written once for lanes (lanes/batch_passes_kernel.h,
// lanes/eigen_lanes_kernel.h) is included by each instruction set's file
// after that file has defined the kernel's primitives in its own namespace.
// PLANEFIT_KERNEL_NEEDS(name, Result(Args...)) states one of them: a call
// name(args...) with arguments of those types must compile and give Result.
// A primitive that is missing, takes other arguments or gives another type
// stops the build with a message that names it and the signature it needs.
//
// The call is made dependent on a template parameter, so that a missing
// name is a failed substitution (and the message below), not an error of
// its own: it is looked up where the check stands, among the primitives
// declared before it.
#ifndef PLANEFIT_PLATFORM_KERNEL_CONTRACT_H
#define PLANEFIT_PLATFORM_KERNEL_CONTRACT_H

#include <type_traits>
#include <utility>

// The register types carry attributes that a template argument drops, which
// some targets' compilers point out; the checks compare the types only.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wignored-attributes"

namespace planefit {
namespace kernel_contract {

struct NoSuchCall {};

template <class Enable, template <class...> class Call, class... Args> struct Detect {
    using type = NoSuchCall;
};
template <template <class...> class Call, class... Args> struct Detect<std::void_t<Call<Args...>>, Call, Args...> {
    using type = Call<Args...>;
};

template <template <class...> class Call, class Signature> struct Provides;
template <template <class...> class Call, class Result, class... Args> struct Provides<Call, Result(Args...)> {
    static constexpr bool value = std::is_same<typename Detect<void, Call, Args...>::type, Result>::value;
};

}  // namespace kernel_contract
}  // namespace planefit

#pragma GCC diagnostic pop

#define PLANEFIT_KERNEL_NEEDS(name, ...)                                                                               \
  template <class... A> using KernelCall_##name = decltype(name(std::declval<A>()...));                                \
  static_assert(::planefit::kernel_contract::Provides<KernelCall_##name, __VA_ARGS__>::value,                          \
                "the instruction set's file must define " #name " as " #__VA_ARGS__)

#endif  // PLANEFIT_PLATFORM_KERNEL_CONTRACT_H
