// The regular-expression grammar shared by the regex engine and its
// prefilter, which must read patterns exactly as the matcher compiles them.
// Internal to detect/.
#pragma once

#include <boost/regex.hpp>

namespace Corvane {

// ECMAScript grammar, ASCII case folding, no multi-line anchors, and "." not
// matching line terminators.
inline constexpr boost::regex_constants::syntax_option_type kRegexSyntax =
    boost::regex_constants::ECMAScript | boost::regex_constants::icase |
    boost::regex_constants::no_mod_m | boost::regex_constants::no_mod_s;

}  // namespace Corvane
