#include "platform/hid/provider.h"

#include <mutex>

#include "platform/hid/hidraw_provider.h"

namespace platform::hid {
namespace {

std::mutex registryMutex;
Provider* registered = nullptr;

Provider& SystemProvider() {
  static HidrawProvider hidraw;
  return hidraw;
}

}  // namespace

Provider& ActiveProvider() {
  std::lock_guard lock(registryMutex);
  return registered != nullptr ? *registered : SystemProvider();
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
