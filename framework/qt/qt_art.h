// The program's pictures (drawn as SVG, embedded as Qt resources) at their design size,
// rendered sharp for the screen's pixel ratio.
#pragma once

#include <QIcon>
#include <QPixmap>
#include <QSize>
#include <vector>

namespace orvane::fw::qt {

// Makes the embedded pictures available; once, before any is used.
void RegisterArt();

// The design size of picture `image` (bitmap or icon id); empty for an unknown id.
QSize ArtSize(int image);
QPixmap ArtPixmap(int image, qreal device_pixel_ratio);
QIcon ArtIcon(int image, qreal device_pixel_ratio);

// The frames of animation clip `clip`; empty for an unknown clip.
std::vector<QPixmap> ClipFrames(int clip, qreal device_pixel_ratio);

}  // namespace orvane::fw::qt
