// <windows.h> and <winioctl.h> for the Win32 backend, without the macros that would rename
// this program's own methods (StorageSystem::DeleteFile, StorageSystem::GetDriveType) in the
// files that include it. Win32 functions are called by their W names, with paths and texts
// converted in win32_text.h.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <winioctl.h>

#undef DeleteFile
#undef GetDriveType
