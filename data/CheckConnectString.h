#pragma once
// The connect string of the check, shared by the window and the console
// check so that both make exactly the same attempt. Both texts carry a
// password, so both are secrets.
#include "common/Secret.h"
#include "common/Text.h"

namespace velmor::Adatok {

// The built-in account on the maker's server (from the build settings):
// "Provider Name=MySQL;User ID=...;Password=...;Data Source=<host>;
// Database=...;Port=...;Login Prompt=False".
Secret BaseConnectString();

// Appends a built-in text setting as a connect-string value that reads back
// as exactly that text: between double quotes, each quote doubled, when it
// holds a ";" or begins with a quote (read plainly, either would change it);
// as it is otherwise, so the usual settings give the usual plain string.
// Blanks at either end cannot be carried, quoted or not (the connect string
// trims them): the build refuses such settings.
void AppendValue(Secret& out, TextView value);

// The proxy pairs for the typed values, in the order host, port, user name,
// password; an empty value adds no pair. Values go in as typed: not trimmed,
// quoted or checked (the connection's parser judges them).
Secret ProxyPairs(TextView host, TextView port, TextView userName, TextView password);

}  // namespace velmor::Adatok
