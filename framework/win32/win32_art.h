// The program's pictures from the executable's resources: bitmaps are stored with an alpha
// channel and laid on the system's button face colour when loaded, so their edges blend
// with whatever colours the user's system has; icons are loaded at the size they are shown.
#pragma once

#include <windows.h>

namespace orvane::fw::win32 {

// True for the ids that are icons (window icon, browse and refresh); bitmaps otherwise.
bool IsIconImage(int image);

// Bitmap `image` on `background`, as a bitmap the caller owns (DeleteObject); nullptr when
// the resource is missing or unreadable. *width and *height receive its size.
HBITMAP LoadPicture(HINSTANCE module, int image, COLORREF background, int* width, int* height);

// Icon `image` at `size` pixels square, owned by the caller (DestroyIcon); nullptr when
// missing.
HICON LoadIconAt(HINSTANCE module, int image, int size);

}  // namespace orvane::fw::win32
