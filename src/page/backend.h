#pragma once

#include <span>
#include <string_view>

namespace slx::page {

// Whether argument zero names the page's backend: its last path element is
// slxhelper-page, the name of the module's link to the tool.
bool isBackendName(std::string_view argumentZero);

// Runs the backend: the verb in `args` (the command line after argument
// zero), the request from standard input, the answer on standard output.
// Returns the exit status.
int serve(std::span<const std::string_view> args);

}  // namespace slx::page
