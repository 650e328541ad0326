#pragma once
// Why a proxy configuration script cannot be fetched. libproxy answers
// "direct://" for a script it could not fetch, the same as for one that
// says DIRECT: only asking for it again tells the two apart.
#include <chrono>
#include <string>
#include <string_view>

namespace velmor::cli {

// Empty when the script at `url` (file:// or http://) can be fetched. The
// server's name is looked up within `lookupLimit` (the connection's connect
// limit, 15 s); connecting and the answer's first line have 10 s each.
std::string FetchProblem(std::string_view url, std::chrono::milliseconds lookupLimit);

}  // namespace velmor::cli
