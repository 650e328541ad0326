#pragma once
// The check as one JSON object: the server, what --system-proxy found, each
// attempt with its steps, failure, window texts and diagnosis, the run's
// statistics when it repeated, and the verdict with its exit code.
#include <string>

#include "cli/Report.h"

namespace velmor::cli {

std::string JsonReport(const CheckDescription& check);

}  // namespace velmor::cli
