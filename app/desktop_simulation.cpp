/*
 * Turns the command line's simulation options into simulated programmers that answer to the
 * dialog's saved USB IDs, and writes their dump once the dialog has ended.
 */
#include "app/desktop_simulation.h"

#include "dialog/dorvane_dlg.h"

std::string StartDesktopSimulation(const std::vector<std::string>& arguments,
                                   DesktopSimulation& desktop) {
  std::string error = sim::TakeSimulationOptions(arguments, desktop.options, desktop.rest);
  // Having no simulation options is not an error: nothing is made, and FinishDesktopSimulation
  // then has nothing to write.
  if (!error.empty() || !desktop.options.enabled) return error;
  std::optional<sim::ProgrammerSettings> settings =
      sim::SimulatedProgrammerSettings(desktop.options, error);
  if (!settings) return error;
  const UsbIds ids = CDorvaneDlg::SavedUsbIds();
  settings->vendorId = ids.vendor;
  settings->productId = ids.product;
  desktop.simulation = std::make_unique<sim::Simulation>(*settings, desktop.options.count);
  return {};
}

bool FinishDesktopSimulation(const DesktopSimulation& desktop) {
  if (!desktop.simulation || !desktop.options.dumpFile) return true;
  return desktop.simulation->Dump(*desktop.options.dumpFile, desktop.options.format);
}
