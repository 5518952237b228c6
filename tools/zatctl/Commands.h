#pragma once
// The subcommands that live in files of their own. Each adds itself to the parser and, when it
// is chosen, sets the runner.
#include "Session.h"

#include <CLI/CLI.hpp>

namespace zatctl {

void AddFlashCommand(CLI::App& app, Runner& runner);
void AddCardCommand(CLI::App& app, Runner& runner);

inline void AddCommands(CLI::App& app, Runner& runner) {
  AddFlashCommand(app, runner);
  AddCardCommand(app, runner);
  (void)app;
  (void)runner;
}

}  // namespace zatctl
