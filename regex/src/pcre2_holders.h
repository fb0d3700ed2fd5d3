// One owning holder per kind of PCRE2 handle, each freeing its handle with the matching PCRE2
// routine. A holder may be empty (a null handle) when PCRE2 could not make the handle.
#pragma once

#include <pcre2.h>

#include <memory>

namespace ch {

template <class Handle, void (*Free)(Handle*)>
struct Pcre2Free {
  void operator()(Handle* handle) const { Free(handle); }
};

using CodeHolder = std::unique_ptr<pcre2_code, Pcre2Free<pcre2_code, pcre2_code_free>>;
using CompileContextHolder =
    std::unique_ptr<pcre2_compile_context,
                    Pcre2Free<pcre2_compile_context, pcre2_compile_context_free>>;
using MatchContextHolder =
    std::unique_ptr<pcre2_match_context, Pcre2Free<pcre2_match_context, pcre2_match_context_free>>;
using MatchDataHolder =
    std::unique_ptr<pcre2_match_data, Pcre2Free<pcre2_match_data, pcre2_match_data_free>>;
using JitStackHolder =
    std::unique_ptr<pcre2_jit_stack, Pcre2Free<pcre2_jit_stack, pcre2_jit_stack_free>>;

}  // namespace ch
