// The one include for the system's calls into the platform. On Windows these are the real
// headers; elsewhere our own stand-in layer provides the same names and behaviour.
#pragma once

#ifdef _WIN32
#include <windows.h>
#include <process.h>
#include <setupapi.h>
extern "C" {
#include <hidsdi.h>
#include <hidpi.h>
}
#else
#include "platform/win32/types.h"
#include "platform/win32/kernel.h"
#include "platform/win32/setupapi.h"
#include "platform/win32/hid.h"
#include "platform/win32/profile.h"
#endif
