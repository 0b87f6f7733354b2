#pragma once

#include <optional>

#include "shell/app_context.h"

// Builds the compiled-in application context. Reads nothing at run time;
// gives nothing when a built-in URL or the version does not parse.
std::optional<shell::AppContext> build_app_context();
