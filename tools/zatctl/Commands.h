#pragma once
// The subcommands that live in files of their own. Each adds itself to the parser and, when it
// is chosen, sets the runner.
#include "Session.h"

#include <CLI/CLI.hpp>

namespace zatctl {

inline void AddCommands(CLI::App& app, Runner& runner) {
  (void)app;
  (void)runner;
}

}  // namespace zatctl
