// The program's pictures for Qt, rendered from their embedded SVG at the screen's pixel ratio.
#include "framework/qt/qt_art.h"

#include <QFile>
#include <QPainter>
#include <QSvgRenderer>

// The resources of a static library must be registered by name; outside any namespace.
static void RegisterArtResources() { Q_INIT_RESOURCE(art); }

namespace orvane::fw::qt {

void RegisterArt() { RegisterArtResources(); }

namespace {

QPixmap Render(const QString& resource, qreal dpr) {
  QSvgRenderer renderer(resource);
  if (!renderer.isValid()) return QPixmap();
  const QSize size = renderer.defaultSize();
  QPixmap pixmap(size * dpr);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size * dpr)));
  painter.end();
  pixmap.setDevicePixelRatio(dpr);
  return pixmap;
}

QString ArtResource(int image) { return QStringLiteral(":/art/%1.svg").arg(image); }

}  // namespace

QSize ArtSize(int image) {
  QSvgRenderer renderer(ArtResource(image));
  return renderer.isValid() ? renderer.defaultSize() : QSize();
}

QPixmap ArtPixmap(int image, qreal dpr) { return Render(ArtResource(image), dpr); }

QIcon ArtIcon(int image, qreal dpr) {
  const QPixmap pixmap = ArtPixmap(image, dpr);
  return pixmap.isNull() ? QIcon() : QIcon(pixmap);
}

std::vector<QPixmap> ClipFrames(int clip, qreal dpr) {
  std::vector<QPixmap> frames;
  for (int i = 0;; ++i) {
    const QString name = QStringLiteral(":/clips/%1/frame_%2.svg").arg(clip).arg(i, 2, 10, QChar('0'));
    if (!QFile::exists(name)) break;
    frames.push_back(Render(name, dpr));
  }
  return frames;
}

}  // namespace orvane::fw::qt
