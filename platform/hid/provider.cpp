/*
 * Keeps one process-wide registered provider behind a mutex. Each ScopedProviderRegistration saves
 * the current pointer and restores it when destroyed, so nested registrations unwind in reverse
 * order. Outside Windows, ActiveProvider falls back to one HidrawProvider that is built on first
 * use.
 */
#include "platform/hid/provider.h"

#include <mutex>

#ifndef _WIN32
#include "platform/hid/hidraw_provider.h"
#endif

namespace platform::hid {
namespace {

std::mutex registryMutex;
Provider* registered = nullptr;

}  // namespace

#ifndef _WIN32
namespace {

Provider& SystemProvider() {
  static HidrawProvider hidraw;
  return hidraw;
}

}  // namespace

Provider& ActiveProvider() {
  std::lock_guard lock(registryMutex);
  return registered != nullptr ? *registered : SystemProvider();
}
#endif

Provider* RegisteredProvider() {
  std::lock_guard lock(registryMutex);
  return registered;
}

ScopedProviderRegistration::ScopedProviderRegistration(Provider& provider) {
  std::lock_guard lock(registryMutex);
  previous_ = registered;
  registered = &provider;
}

ScopedProviderRegistration::~ScopedProviderRegistration() {
  std::lock_guard lock(registryMutex);
  registered = previous_;
}

}  // namespace platform::hid
