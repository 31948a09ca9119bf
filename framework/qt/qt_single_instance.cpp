// One copy per user and desktop session: a lock file marks the running copy, and a local
// socket beside it lets a second copy ask the first to bring its window forward. Both lie
// in the session user's private runtime folder and are named after the display
// (framework/posix/session_marker_place.h). A copy started through pkexec counts for the
// user who started it, so the user's next start on that display still finds it.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QApplication>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QWidget>
#include <cstdlib>

#include "framework/posix/session_marker_place.h"
#include "framework/qt/qt_platform.h"

namespace orvane::fw::qt {
namespace {

constexpr char kRaiseRequest[] = "raise\n";
// How long a second copy waits for the first to take its request: the first answers from
// its event loop, which a loaded machine may be slow to run.
constexpr int kRequestDeadlineMs = 5000;

bool RaiseActiveModalWindow() {
  QWidget* modal = QApplication::activeModalWidget();
  if (!modal || !modal->isVisible()) return false;
  modal->raise();
  modal->activateWindow();
  return true;
}

DesktopSession ThisSession() {
  return DescribeDesktopSession([](const char* name) { return std::getenv(name); }, getuid());
}

// The marker's path without its ending: FOLDER/NAME-DISPLAY. False and *error when the
// session has no folder for it, or the socket's path would not fit a socket address.
bool MarkerBase(const std::string& name, DesktopSession* session, QString* base,
                std::string* error) {
  *session = ThisSession();
  std::string folder;
  if (!SessionMarkerFolder(*session, &folder, error)) return false;
  const std::string path = folder + "/" + name + "-" + session->display_key;
  if (path.size() + sizeof ".socket" > sizeof(sockaddr_un{}.sun_path)) {
    *error = path + ".socket: the path is too long for a local socket";
    return false;
  }
  *base = QString::fromStdString(path);
  return true;
}

// Hands a file root made on the user's behalf to that user, so the user's next copy can
// reach it. lchown: a name the user swapped for a link is not followed.
void GiveToSessionUser(const DesktopSession& session, const QString& path) {
  if (!session.on_behalf || geteuid() != 0) return;
  if (lchown(QFile::encodeName(path).constData(), session.user, static_cast<gid_t>(-1)) != 0) {
    // Without it only root copies find this one; nothing else changes.
  }
}

class QtInstanceMarker : public InstanceMarker {
 public:
  QtInstanceMarker(const DesktopSession& session, const QString& base)
      : session_(session),
        lock_path_(base + QStringLiteral(".lock")),
        socket_path_(base + QStringLiteral(".socket")),
        lock_(lock_path_) {}

  // True when this copy now holds the marker; false with *held when another copy holds it,
  // false with *error when the marker could not be made.
  bool Acquire(bool* held, std::string* error) {
    *held = false;
    // The marker stays valid for as long as its process lives, however long that is.
    lock_.setStaleLockTime(0);
    if (!lock_.tryLock(0)) {
      if (lock_.error() == QLockFile::LockFailedError) {
        *held = true;
      } else {
        *error = lock_path_.toStdString() + ": the lock file cannot be made";
      }
      return false;
    }
    GiveToSessionUser(session_, lock_path_);
    // The socket name is this session's alone: what lies under it was left by a copy that
    // ended without removing it.
    QLocalServer::removeServer(socket_path_);
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    // Without the socket this copy still holds the marker; a second start then says that
    // it cannot reach this window.
    if (server_.listen(socket_path_)) GiveToSessionUser(session_, server_.fullServerName());
    QObject::connect(&server_, &QLocalServer::newConnection, &server_, [this] { Accept(); });
    return true;
  }

 private:
  void Accept() {
    while (QLocalSocket* socket = server_.nextPendingConnection()) {
      QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
      QObject::connect(socket, &QLocalSocket::readyRead, socket, [socket] {
        if (!socket->canReadLine()) return;
        const QByteArray line = socket->readLine(64);
        bool raised = false;
        if (line == kRaiseRequest) {
          const QString caption = QString::fromUtf8(socket->readLine(1024)).trimmed();
          // Before its main window shows, the first copy may be asking something in a
          // window of another caption (the CFast warning, a box): that comes forward.
          raised = RaiseWindowWithCaption(caption) || RaiseActiveModalWindow();
        }
        socket->write(raised ? "raised\n" : "no window\n");
        socket->flush();
        socket->disconnectFromServer();
      });
    }
  }

  DesktopSession session_;
  QString lock_path_;
  QString socket_path_;
  QLockFile lock_;
  QLocalServer server_;
};

}  // namespace

std::unique_ptr<InstanceMarker> QtPlatform::CreateInstanceMarker(const std::string& name,
                                                                 bool* already_exists,
                                                                 std::string* error) {
  DesktopSession session;
  QString base;
  if (!MarkerBase(name, &session, &base, error)) return nullptr;
  auto marker = std::make_unique<QtInstanceMarker>(session, base);
  bool held = false;
  if (marker->Acquire(&held, error)) {
    *already_exists = false;
    return marker;
  }
  if (!held) return nullptr;
  *already_exists = true;
  return std::make_unique<InstanceMarker>();
}

bool QtPlatform::BringWindowForward(const std::string& name, const std::string& caption) {
  DesktopSession session;
  QString base;
  std::string error;
  if (!MarkerBase(name, &session, &base, &error)) return false;
  QLocalSocket socket;
  socket.connectToServer(base + QStringLiteral(".socket"));
  if (!socket.waitForConnected(kRequestDeadlineMs)) return false;
  socket.write(kRaiseRequest);
  socket.write(QByteArray::fromStdString(caption) + '\n');
  socket.flush();
  if (!socket.waitForBytesWritten(kRequestDeadlineMs) && socket.bytesToWrite() > 0) return false;
  // The first copy answers once it has tried its window.
  while (!socket.canReadLine()) {
    if (!socket.waitForReadyRead(kRequestDeadlineMs)) return false;
  }
  return socket.readLine(64) == "raised\n";
}

}  // namespace orvane::fw::qt
