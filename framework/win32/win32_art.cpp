// The program's pictures for the Win32 window, loaded from the executable's resources.
#include "framework/win32/win32_art.h"

#include <cstdint>

#include "resources/resource_ids.h"

namespace orvane::fw::win32 {

bool IsIconImage(int image) {
  switch (image) {
    case IDR_MAINFRAME:
    case IDI_BROWSE:
    case IDI_BROWSE_GREY:
    case IDI_REFRESH:
    case IDI_REFRESH_GREY:
      return true;
    default:
      return false;
  }
}

HBITMAP LoadPicture(HINSTANCE module, int image, COLORREF background, int* width, int* height) {
  // The stored pixels: 32-bit BGRA with straight alpha, read through a DIB section.
  HBITMAP stored = static_cast<HBITMAP>(LoadImageW(module, MAKEINTRESOURCEW(image), IMAGE_BITMAP,
                                                   0, 0, LR_CREATEDIBSECTION));
  if (!stored) return nullptr;
  DIBSECTION dib{};
  // GetObjectW fills a whole DIBSECTION only for a DIB section; for another bitmap it returns a
  // smaller size and gives no bits to read.
  if (GetObjectW(stored, sizeof dib, &dib) != sizeof dib || dib.dsBm.bmBitsPixel != 32 ||
      !dib.dsBm.bmBits) {
    // Not one of ours: shown as it is.
    BITMAP bm{};
    GetObjectW(stored, sizeof bm, &bm);
    *width = bm.bmWidth;
    *height = bm.bmHeight;
    return stored;
  }
  const int w = dib.dsBm.bmWidth, h = dib.dsBm.bmHeight;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = w;
  info.bmiHeader.biHeight = h;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP shown = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!shown) {
    DeleteObject(stored);
    return nullptr;
  }
  const auto* src = static_cast<const uint8_t*>(dib.dsBm.bmBits);
  auto* dst = static_cast<uint8_t*>(bits);
  // In the byte order of the pixels: blue, green, red.
  const unsigned back[3] = {GetBValue(background), GetGValue(background), GetRValue(background)};
  // Rows of 32-bit pixels carry no padding, so both bitmaps can be walked as one run of w * h
  // pixels.
  for (int i = 0; i < w * h; ++i) {
    const unsigned a = src[i * 4 + 3];
    for (int c = 0; c < 3; ++c) {
      // The mean of picture and background weighted by alpha, 127 added to round: colour 200 at
      // alpha 128 over 100 gives (25600 + 12700 + 127) / 255 = 150.
      dst[i * 4 + c] = static_cast<uint8_t>((src[i * 4 + c] * a + back[c] * (255 - a) + 127) / 255);
    }
    dst[i * 4 + 3] = 255;
  }
  // Only now, because src points into this bitmap's own pixels.
  DeleteObject(stored);
  *width = w;
  *height = h;
  return shown;
}

HICON LoadIconAt(HINSTANCE module, int image, int size) {
  // Without LR_SHARED each call makes a new icon, which is why the caller must destroy it.
  return static_cast<HICON>(
      LoadImageW(module, MAKEINTRESOURCEW(image), IMAGE_ICON, size, size, 0));
}

}  // namespace orvane::fw::win32
