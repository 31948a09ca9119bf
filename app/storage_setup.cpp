/*
 * Chooses the storage system of the run, opens it and installs it for the rest of the program. A
 * simulated folder is looked at first, then the demo cards, then the machine's disks, and each way
 * that succeeds ends in Install. Messages go through the current platform, so that has to be set
 * before SetUpStorage is called.
 */
#include "app/storage_setup.h"

#include <filesystem>
#include <memory>
#include <system_error>

#include "app/rights.h"
#include "app/user_data_folder.h"
#include "engine/transfer_state.h"
#include "framework/platform.h"
#include "resources/strings/string_table.h"
#include "storage/machine_storage.h"
#include "storage/simulated/host_files.h"
#include "storage/simulated/simulated_storage.h"

namespace orvane {
namespace {

// Lives until the process ends: workers and the window reach it through Storage().
std::unique_ptr<StorageSystem> g_storage;

void ShowError(const std::string& text) {
  fw::CurrentPlatform().ShowOwnerlessMessageBox(text, "Error", fw::kBoxIconError);
}

bool Install(std::unique_ptr<StorageSystem> storage) {
  // g_storage takes ownership before SetStorage is given the bare pointer, which stays valid as
  // long as g_storage is not replaced. The result is true in every case, so callers can return it
  // directly.
  g_storage = std::move(storage);
  SetStorage(g_storage.get());
  return true;
}

bool OpenSimulated(const std::string& folder) {
  std::unique_ptr<StorageSystem> storage;
  const Status status = OpenSimulatedStorage(folder, &storage);
  if (!status.ok()) {
    ShowError("The simulated cards in \"" + folder + "\" cannot be used.\n\n" + status.message());
    return false;
  }
  return Install(std::move(storage));
}

bool OpenDemo() {
  const std::string folder = DemoFolder();
  std::error_code error;
  // A folder that already exists is not an error here, so later demo runs pass too.
  std::filesystem::create_directories(HostFsPath(folder), error);
  if (error) {
    ShowError("The demo folder \"" + folder + "\" cannot be made.\n\n" + error.message());
    return false;
  }
  // disks.conf serves as the sign that the demo cards were written: when it exists, the cards of
  // an earlier run are used again.
  if (!std::filesystem::exists(HostFsPath(folder) / "disks.conf")) {
    const Status status = WriteDemoCards(folder);
    if (!status.ok()) {
      ShowError("The demo cards cannot be written.\n\n" + status.message());
      return false;
    }
  }
  return OpenSimulated(folder);
}

}  // namespace

std::string DemoFolder() { return HostPathText(UserDataFolder() / "orvane" / "demo-cards"); }

bool SetUpStorage(const ProgramOptions& options, const std::function<void()>& release_marker) {
  if (!options.simulate_folder.empty()) return OpenSimulated(options.simulate_folder);
  if (options.demo) return OpenDemo();

  std::unique_ptr<StorageSystem> storage;
  MachineStorageOptions machine;
  machine.include_loop = options.include_loop;
  const Status status = OpenMachineStorage(machine, &storage);
  if (!status.ok()) {
    ShowError(status.message());
    return false;
  }
  // Every way out of this block drops the opened storage with its local pointer; it is never
  // installed.
  if (!storage->CheckDiskAccess().ok()) {
    // Without the means to ask (no pkexec), the box says how to get rights instead of
    // offering a start that cannot happen.
    if (!CanRelaunchWithDiskRights()) {
      ShowError(LoadText(IDS_RIGHTS_HOW_TO_GET));
      return false;
    }
    const int answer = fw::CurrentPlatform().ShowOwnerlessMessageBox(
        "Orvane Backup & Recovery needs administrator (root) rights to read and write "
        "whole disks.\n\nStart it again with administrator rights?\n\n"
        "Without them it can run on simulated cards only: start it with --demo, or with "
        "--simulate FOLDER.",
        "Message", fw::kBoxIconInformation | fw::kBoxYesNo);
    if (answer != fw::kIdYes) return false;
    // Comes before the relaunch because on Linux that call waits until pkexec ends, and this
    // process would hold the marker all that time.
    release_marker();
    const Status relaunched = RelaunchWithDiskRights(options);
    if (!relaunched.ok()) ShowError(relaunched.message());
    return false;
  }
  return Install(std::move(storage));
}

}  // namespace orvane
