#pragma once
// The connect string of the check, shared by the window and the console
// check so that both make exactly the same attempt.
#include "common/Text.h"

namespace velmor::Adatok {

// The built-in account on the maker's server (from the build settings):
// "Provider Name=MySQL;User ID=...;Password=...;Data Source=<host>;
// Database=...;Port=...;Login Prompt=False".
Text BaseConnectString();

// The proxy pairs for the typed values, in the order host, port, user name,
// password; an empty value adds no pair. Values go in as typed: not trimmed,
// quoted or checked (the connection's parser judges them).
Text ProxyPairs(TextView host, TextView port, TextView userName, TextView password);

}  // namespace velmor::Adatok
