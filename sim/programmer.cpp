/*
 * Gives tests a handle on a State that the bus's connections share. Each reader locks the state's
 * mutex and returns a copy of the EEPROM, the commands or the waiting-read count. Unplugging, the
 * release callback and injected reports are passed straight to the State.
 */
#include "sim/programmer.h"

#include <utility>

#include "sim/programmer_state.h"

namespace sim {

Programmer::Programmer(ProgrammerSettings settings)
    : state_(std::make_shared<State>(std::move(settings))) {}

Programmer::~Programmer() = default;

// No lock: the state's settings are const once the State is built.
const ProgrammerSettings& Programmer::Settings() const { return state_->settings; }

EepromImage Programmer::Eeprom() const {
  std::lock_guard lock(state_->mutex);
  return state_->eeprom;
}

void Programmer::SetEeprom(const EepromImage& contents) {
  std::lock_guard lock(state_->mutex);
  state_->eeprom = contents;
}

std::vector<ReceivedCommand> Programmer::Commands() const {
  std::lock_guard lock(state_->mutex);
  return state_->commands;
}

bool Programmer::Unplugged() const { return state_->IsUnplugged(); }

unsigned Programmer::WaitingReads() const {
  std::lock_guard lock(state_->mutex);
  return state_->waitingReads;
}

void Programmer::Unplug() { state_->Unplug(); }

void Programmer::OnReleased(std::function<void()> released) {
  state_->SetOnReleased(std::move(released));
}

void Programmer::InjectReport(std::vector<std::uint8_t> report) {
  state_->Inject(std::move(report));
}

}  // namespace sim
