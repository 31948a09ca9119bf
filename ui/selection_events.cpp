// Choosing the image file (browse, drop) and the drive (refresh, selection change) before a
// command. None of these starts anything; browse, drop and refresh act only while idle.
#include "app/kestrel_dlg.h"
#include "engine/transfer_state.h"
#include "resources/resource_ids.h"
#include "ui/control_states.h"

namespace orvane {

namespace {

fw::FileDialogRequest ImageFileRequest() {
  fw::FileDialogRequest request;
  request.initial_name = "*.bin";
  request.filters = {{"bin( *.bin )", "*.bin"}, {"img( *.img )", "*.img"}, {"all( *.* )", "*.*"}};
  request.prompt_to_create = true;
  return request;
}

}  // namespace

void CKestrelDlg::OnBrowseButton() {
  if (TransferState.load() != StateIdle) return;
  std::string path;
  if (ChooseOpenFile(ImageFileRequest(), &path)) SetItemText(IDC_FILE_NAME, path);
}

void CKestrelDlg::OnDropFiles(const fw::DroppedFiles& files) {
  if (TransferState.load() != StateIdle || files.Count() == 0) return;
  // Whole: a path cut to a length would name another file.
  SetItemText(IDC_FILE_NAME, files.Path(0));
}

void CKestrelDlg::OnRefreshButton() {
  if (TransferState.load() != StateIdle) return;
  ComboResetContent(IDC_DRIVE_LIST);
  ClearDriveTable();
  FillDriveList();
  ReadDriveInformation();
  RefreshCommandImages(*this);
}

void CKestrelDlg::OnDriveSelChange() {
  ReadDriveInformation();
  RefreshCommandImages(*this);
}

void CKestrelDlg::OnDriveEditChange() { OnDriveSelChange(); }

}  // namespace orvane
