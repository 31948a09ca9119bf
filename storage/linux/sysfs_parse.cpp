/*
 * Judges block devices from names and attribute text passed in by the caller: whether a disk is
 * offered, how it is attached, where it sorts and what label it gets. Numeric attributes are
 * trimmed and then parsed strictly, so malformed text is reported as such and not read as zero.
 * The name order compares two names run by run, digits against letters. In the offer rules the
 * order of the tests matters, since an earlier return hides the later ones.
 */
#include "storage/linux/sysfs_parse.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace orvane {

namespace {

// Text of blanks alone gives an empty string. The casts matter because isspace does not accept
// negative char values.
std::string Trim(const std::string& text) {
  size_t begin = 0, end = text.size();
  while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
  while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
  return text.substr(begin, end - begin);
}

bool ParseUnsigned(const std::string& text, uint64_t* value) {
  if (text.empty()) return false;
  uint64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    const uint64_t next = v * 10 + static_cast<uint64_t>(c - '0');
    // A wrapped product no longer divides back to v: 18446744073709551616 wraps to 0, and 0 / 10
    // is not 1844674407370955161.
    if (next / 10 != v) return false;  // overflow
    v = next;
  }
  *value = v;
  return true;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Needs i < s.size(). The result is always past i, which keeps the loop in KernelNameLess moving:
// "loop10" from 0 gives 4, from 4 gives 6.
size_t RunEnd(const std::string& s, size_t i) {
  const bool digits = IsDigit(s[i]);
  while (i < s.size() && IsDigit(s[i]) == digits) ++i;
  return i;
}

bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

}  // namespace

bool ParseDevAttribute(const std::string& text, uint32_t* major, uint32_t* minor) {
  const std::string t = Trim(text);
  const size_t colon = t.find(':');
  if (colon == std::string::npos) return false;
  uint64_t ma = 0, mi = 0;
  // A second colon fails here as a non-digit, and an empty half fails too. The outputs are written
  // only once both halves fit 32 bits.
  if (!ParseUnsigned(t.substr(0, colon), &ma) || !ParseUnsigned(t.substr(colon + 1), &mi) ||
      ma > UINT32_MAX || mi > UINT32_MAX) {
    return false;
  }
  *major = static_cast<uint32_t>(ma);
  *minor = static_cast<uint32_t>(mi);
  return true;
}

bool ParseDecimalAttribute(const std::string& text, uint64_t* value) {
  return ParseUnsigned(Trim(text), value);
}

bool KernelNameLess(const std::string& a, const std::string& b) {
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    const size_t ie = RunEnd(a, i), je = RunEnd(b, j);
    const std::string ra = a.substr(i, ie - i), rb = b.substr(j, je - j);
    const bool da = IsDigit(a[i]), db = IsDigit(b[j]);
    if (da && db) {
      // Leading zeros go, but the min keeps the last digit of an all-zero run: "00" becomes "0".
      // Comparing length and then text gives numeric order without converting, so long runs cannot
      // overflow.
      const std::string na = ra.substr(std::min(ra.find_first_not_of('0'), ra.size() - 1));
      const std::string nb = rb.substr(std::min(rb.find_first_not_of('0'), rb.size() - 1));
      if (na.size() != nb.size()) return na.size() < nb.size();
      if (na != nb) return na < nb;
    } else if (da != db) {
      return da;  // digits before letters
    } else if (ra != rb) {
      // The same driver's names (sda, sdaa) grow by letters: shorter first.
      const bool same_driver = ra.size() >= 2 && rb.size() >= 2 && ra.compare(0, 2, rb, 0, 2) == 0;
      // "sdz" has 3 letters and "sdaa" 4, so sdz comes first although plain text order says
      // otherwise.
      if (same_driver && ra.size() != rb.size()) return ra.size() < rb.size();
      return ra < rb;
    }
    i = ie;
    j = je;
  }
  // One name ran out while all runs so far were equal: the shorter goes first, "sda" before
  // "sda1".
  if ((i < a.size()) != (j < b.size())) return j < b.size();
  return a < b;  // equal by value ("sda01" and "sda1"): a fixed tie-break
}

bool IsOfferedDisk(const WholeDiskFacts& facts, bool include_loop) {
  const std::string& n = facts.name;
  if (n.empty() || facts.hidden) return false;
  // Has to precede the device-link test, which would turn away a loop disk without that link.
  if (StartsWith(n, "loop")) return include_loop && facts.loop_bound;
  if (!facts.has_device_link) return false;  // zram, ram, dm, md, nbd without hardware
  if (facts.scsi_type == 5) return false;     // CD/DVD drive
  // Catches an optical drive by name when its SCSI type is absent (-1).
  if (StartsWith(n, "sr")) return false;
  if (StartsWith(n, "mmcblk") && (n.find("boot") != std::string::npos ||
                                  n.find("rpmb") != std::string::npos)) {
    return false;
  }
  return true;
}

bool IsRemovableDisk(const std::string& removable_attribute, const std::string& mmc_type) {
  uint64_t flag = 0;
  // A missing or malformed flag counts as not set, and the card type then decides.
  if (ParseDecimalAttribute(removable_attribute, &flag) && flag != 0) return true;
  return Trim(mmc_type) == "SD";
}

DiskKind ClassifyDiskKind(const std::string& name, const std::string& resolved_path) {
  if (StartsWith(name, "loop")) return DiskKind::Loop;
  if (StartsWith(name, "mmcblk")) return DiskKind::SdMmc;
  // The directories above the disk, nearest first: an MMC host behind USB is still a slot.
  bool usb = false, mmc = false;
  size_t start = 0;
  while (start <= resolved_path.size()) {
    size_t slash = resolved_path.find('/', start);
    if (slash == std::string::npos) slash = resolved_path.size();
    const std::string part = resolved_path.substr(start, slash - start);
    if (StartsWith(part, "mmc")) mmc = true;
    if (StartsWith(part, "usb")) usb = true;
    start = slash + 1;
  }
  // Both marks are gathered over the whole path before either is used, so "mmc" wins over "usb"
  // whichever directory comes first.
  if (mmc) return DiskKind::SdMmc;
  if (usb) return DiskKind::Usb;
  return DiskKind::Internal;
}

namespace {

// One line of printable ASCII with single blanks.
std::string PlainLine(const std::string& text) {
  std::string out;
  for (char c : text) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (std::isspace(u)) {
      // A blank is added only after a non-blank, which drops leading blanks and collapses runs;
      // the one left at the end is popped below.
      if (!out.empty() && out.back() != ' ') out += ' ';
    } else {
      out += (u >= 0x21 && u <= 0x7e) ? c : '?';
    }
  }
  if (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

}  // namespace

std::string DiskModelText(const std::string& vendor, const std::string& model,
                          const std::string& mmc_name, const std::string& backing_file) {
  const std::string v = PlainLine(vendor), m = PlainLine(model);
  // A vendor without a model is not shown; the MMC name or backing file is used instead.
  if (!m.empty()) return v.empty() ? m : v + " " + m;
  if (!PlainLine(mmc_name).empty()) return PlainLine(mmc_name);
  return PlainLine(backing_file);
}

}  // namespace orvane
