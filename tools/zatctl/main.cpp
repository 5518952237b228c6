// SPDX-License-Identifier: Apache-2.0
// zatctl: the reader link and the configuration actions from the command line.
#include "Session.h"
#include "version/VerInf.h"

#include <iostream>

int main(int argc, char** argv) {
  using namespace zatctl;
  CLI::App app{"zatctl: configure a ZAT-xx card reader through its USB interface adapter or a serial port"};
  app.require_subcommand(1);
  // The version of the programs' own version information, which this program carries too.
  app.set_version_flag("--version", "zatctl " + zat::OwnVersionInfo().FileVersion());
  Options o;
  app.add_flag("--demo", o.demo, "use a simulated adapter with a virtual reader behind it (no hardware)");
  app.add_option("--port", o.port,
                 "interface: index or name from 'zatctl ports', or a serial device path; without it the only "
                 "USB adapter is used");
  app.add_option("--timeout", o.timeout, "read time-out in ms (50 to 1000)")->check(CLI::Range(50, 1000));
  app.add_flag("--trace", o.trace, "print every frame written and collected, in hex, to standard error");

  Runner runner;
  AddPortsCommand(app, runner);
  AddRawCommand(app, runner);
  AddReadCommands(app, runner);
  AddWriteCommand(app, runner);
  AddDiffCommand(app, runner);
  AddResetCommand(app, runner);
  AddFlashCommand(app, runner);
  AddCardCommand(app, runner, o);
  AddStationCommand(app, runner);
  app.footer(ExitCodeHelp());

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) { return app.exit(e); } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) { return app.exit(e); } catch (const CLI::ParseError& e) {
    // Whatever the parser's own code, a command line we cannot use is one exit code.
    app.exit(e);
    return ExitUsage;
  }
  try {
    Session session(o);
    return runner(session);
  } catch (const std::exception& e) {
    fail(e.what());
    return ExitUsage;
  }
}
