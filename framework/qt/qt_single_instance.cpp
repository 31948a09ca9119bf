// One copy per user: a lock file marks the running copy, and a local socket next to it lets
// a second copy ask the first to bring its window forward. A copy started through pkexec
// counts for the user who started it, so the user's next start still finds it.
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>

#include "framework/qt/qt_platform.h"

#if defined(Q_OS_UNIX)
#include <unistd.h>
#endif

namespace orvane::fw::qt {
namespace {

constexpr char kRaiseRequest[] = "raise\n";

// The user the session belongs to.
QString SessionUser(uint* uid) {
  *uid = 0;
#if defined(Q_OS_UNIX)
  for (const char* name : {"PKEXEC_UID", "SUDO_UID"}) {
    bool ok = false;
    const uint value = qEnvironmentVariable(name).toUInt(&ok);
    if (ok && getuid() == 0) {
      *uid = value;
      return QString::number(value);
    }
  }
  *uid = getuid();
  return QString::number(*uid);
#else
  return qEnvironmentVariable("USERNAME");
#endif
}

QString MarkerBase(const std::string& name) {
  uint uid = 0;
  return QString::fromStdString(name) + QLatin1Char('-') + SessionUser(&uid);
}

// Hands files made by root on the user's behalf back to that user, so the user's next copy
// can reach them.
void GiveToSessionUser(const QString& path) {
#if defined(Q_OS_UNIX)
  uint uid = 0;
  SessionUser(&uid);
  if (geteuid() == 0 && uid != 0) {
    if (chown(QFile::encodeName(path).constData(), uid, static_cast<gid_t>(-1)) != 0) {
      // Without it only root copies find this one; nothing else changes.
    }
  }
#else
  (void)path;
#endif
}

class QtInstanceMarker : public InstanceMarker {
 public:
  explicit QtInstanceMarker(const QString& base)
      : lock_(QDir::temp().filePath(base + QStringLiteral(".lock"))), server_name_(base) {}

  // True when this copy now holds the marker.
  bool Acquire() {
    // The marker stays valid for as long as its process lives, however long that is.
    lock_.setStaleLockTime(0);
    if (!lock_.tryLock(0)) return false;
    GiveToSessionUser(QDir::temp().filePath(server_name_ + QStringLiteral(".lock")));
    QLocalServer::removeServer(server_name_);
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    if (server_.listen(server_name_)) GiveToSessionUser(server_.fullServerName());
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
        if (line == kRaiseRequest) {
          const QString caption = QString::fromUtf8(socket->readLine(1024)).trimmed();
          RaiseWindowWithCaption(caption);
        }
        socket->disconnectFromServer();
      });
    }
  }

  QLockFile lock_;
  QString server_name_;
  QLocalServer server_;
};

}  // namespace

std::unique_ptr<InstanceMarker> QtPlatform::CreateInstanceMarker(const std::string& name,
                                                                 bool* already_exists) {
  auto marker = std::make_unique<QtInstanceMarker>(MarkerBase(name));
  *already_exists = !marker->Acquire();
  if (*already_exists) return std::make_unique<InstanceMarker>();
  return marker;
}

void QtPlatform::BringWindowForward(const std::string& name, const std::string& caption) {
  QLocalSocket socket;
  socket.connectToServer(MarkerBase(name));
  if (!socket.waitForConnected(2000)) return;
  socket.write(kRaiseRequest);
  socket.write(QByteArray::fromStdString(caption) + '\n');
  socket.flush();
  socket.waitForBytesWritten(2000);
  // Wait for the first copy to take the request before this one ends.
  socket.waitForDisconnected(2000);
}

}  // namespace orvane::fw::qt
