/*
 * Keeps one process-wide table from owner pointer to claim, behind one mutex that the public
 * functions take first. A whole-disk claim closes the descriptors of the volume claims on that
 * disk before it opens its own, and its release tries to reopen them. A volume claimed while its
 * disk is already held gets an entry without a descriptor.
 */
#include "storage/linux/exclusive_claims.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <mutex>
#include <vector>

namespace orvane {

namespace {

struct Claim {
  ClaimTarget target;
  int fd = -1;  // -1 for a volume claim covered by this process's claim on its disk
};

std::mutex& RegistryMutex() {
  static std::mutex m;
  return m;
}

std::map<const void*, Claim>& Registry() {
  static std::map<const void*, Claim> claims;
  return claims;
}

int OpenExclusive(const std::string& path) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_EXCL | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// Call with the registry mutex held: it takes no lock itself, and locking the non-recursive mutex
// again would deadlock its callers.
bool DiskClaimedHere(const std::string& disk) {
  for (const auto& [owner, claim] : Registry()) {
    if (!claim.target.is_volume && claim.target.whole_disk == disk) return true;
  }
  return false;
}

}  // namespace

Status ClaimExclusive(const void* owner, const ClaimTarget& target) {
  std::lock_guard<std::mutex> guard(RegistryMutex());
  auto& claims = Registry();
  if (claims.count(owner)) return Status::Ok();

  if (target.is_volume && DiskClaimedHere(target.whole_disk)) {
    claims[owner] = Claim{target, -1};
    return Status::Ok();
  }
  // Pointers to the entries stay good until the reopening below, since std::map does not move its
  // elements.
  std::vector<Claim*> handed_over;
  if (!target.is_volume) {
    for (auto& [other, claim] : claims) {
      if (claim.target.is_volume && claim.target.whole_disk == target.whole_disk &&
          claim.fd >= 0) {
        ::close(claim.fd);
        claim.fd = -1;
        handed_over.push_back(&claim);
      }
    }
  }
  const int fd = OpenExclusive(target.path);
  if (fd < 0) {
    // Saved at once, because reopening the volumes can overwrite errno.
    const int err = errno;
    for (Claim* claim : handed_over) claim->fd = OpenExclusive(claim->target.path);
    if (err == EBUSY) {
      return Status::FromOsError(
          "lock " + target.path + " (mounted, or held by another program)", err);
    }
    return Status::FromOsError("lock " + target.path, err);
  }
  claims[owner] = Claim{target, fd};
  return Status::Ok();
}

void ReleaseExclusive(const void* owner) {
  std::lock_guard<std::mutex> guard(RegistryMutex());
  auto& claims = Registry();
  auto it = claims.find(owner);
  if (it == claims.end()) return;
  // Copied because the erase ends the iterator. The entry must be gone before DiskClaimedHere
  // runs, or this claim would still count as covering the disk.
  const Claim ended = it->second;
  claims.erase(it);
  if (ended.fd >= 0) ::close(ended.fd);
  if (ended.target.is_volume || DiskClaimedHere(ended.target.whole_disk)) return;
  // The volumes the disk claim covered hold their own claims again where they still can
  // (a partition removed with the layout cannot be claimed any more).
  for (auto& [other, claim] : claims) {
    if (claim.target.is_volume && claim.target.whole_disk == ended.target.whole_disk &&
        claim.fd < 0) {
      claim.fd = OpenExclusive(claim.target.path);
    }
  }
}

// Counts the entry, not the descriptor, so a covered volume with fd -1 answers true.
bool HoldsExclusive(const void* owner) {
  std::lock_guard<std::mutex> guard(RegistryMutex());
  return Registry().count(owner) != 0;
}

int ExclusiveDescriptor(const void* owner) {
  std::lock_guard<std::mutex> guard(RegistryMutex());
  auto it = Registry().find(owner);
  return it == Registry().end() ? -1 : it->second.fd;
}

}  // namespace orvane
