#include "storage/simulated/fault_injector.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

namespace orvane {

namespace {
bool Covers(uint64_t offset, uint32_t len, const std::optional<uint64_t>& at) {
  return at && *at >= offset && *at - offset < len;
}
}  // namespace

void FaultInjector::StallIfDue(uint64_t offset, uint32_t len,
                               const std::optional<uint64_t>& at) const {
  if (!Covers(offset, len, at) || medium_->stall_fired.exchange(true)) return;
  namespace fs = std::filesystem;
  const fs::path marker = medium_->stall_marker;
  // The marker appears whole and closed, by a rename: a test that sees it may delete it at
  // once, and on Windows a file still open here could not be deleted, so the stall would
  // never end.
  std::error_code error;
  fs::path writing = marker;
  writing += ".writing";
  {
    std::ofstream out(writing);
    out << "stalled at offset " << *at << "\n";
  }
  fs::rename(writing, marker, error);
  const auto start = std::chrono::steady_clock::now();
  while (fs::exists(marker, error)) {
    if (plan_.stall_ms &&
        std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(*plan_.stall_ms)) {
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  fs::remove(marker, error);
}

Status FaultInjector::BeforeRead(uint64_t offset, uint32_t* len) const {
  // A slow medium: the time the read takes on it, not a wait for anything.
  if (plan_.read_delay_ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(plan_.read_delay_ms));
  }
  if (Vanished()) return Status::FromOsError("read: the medium is gone", ENODEV);
  StallIfDue(offset, *len, plan_.stall_read_at);
  if (Covers(offset, *len, plan_.read_error_at)) {
    return Status::FromOsError("read at offset " + std::to_string(offset), EIO);
  }
  if (plan_.zero_read_at) {
    uint64_t end = *plan_.zero_read_at;
    *len = offset >= end ? 0 : static_cast<uint32_t>(std::min<uint64_t>(*len, end - offset));
  }
  if (plan_.short_reads) *len = std::min(*len, plan_.short_reads);
  return Status::Ok();
}

Status FaultInjector::BeforeWrite(uint64_t offset, uint32_t len) const {
  if (Vanished()) return Status::FromOsError("write: the medium is gone", ENODEV);
  StallIfDue(offset, len, plan_.stall_write_at);
  if (Covers(offset, len, plan_.write_error_at)) {
    return Status::FromOsError("write at offset " + std::to_string(offset), EIO);
  }
  // A full volume: the write that would end past the space left finds none.
  if (plan_.full_at && offset + len > *plan_.full_at) {
    return Status::FromOsError("write at offset " + std::to_string(offset), ENOSPC);
  }
  return Status::Ok();
}

const uint8_t* FaultInjector::Corrupt(uint64_t offset, const uint8_t* data, uint32_t len,
                                      std::vector<uint8_t>* scratch) const {
  if (!Covers(offset, len, plan_.flip_on_write_at)) return data;
  scratch->assign(data, data + len);
  (*scratch)[*plan_.flip_on_write_at - offset] ^= 0xFF;
  return scratch->data();
}

void FaultInjector::Moved(uint64_t bytes) {
  uint64_t total = medium_->bytes_moved.fetch_add(bytes) + bytes;
  if (plan_.vanish_after && total >= *plan_.vanish_after) medium_->vanished.store(true);
}

}  // namespace orvane
