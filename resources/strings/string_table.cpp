#include "resources/strings/string_table.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <vector>

namespace orvane {

namespace {

struct Entry {
  int id;
  const char* english;
  const char* japanese;
};

// clang-format off
const Entry kTable[] = {
  {103, "Specified file already exists.\nDo you overwrite?",
        "指定したファイルはすでに存在します。\n上書きしますか？"},
  {106, "Backupping the data now.\nDo you stop backupping?",
        "バックアップを行っています。\n中断しますか？"},
  {107, "Recovering the data now.\nDo you stop recovering?",
        "リカバリを行っています。\n中断しますか？"},
  {108, "Failed to backup the data.",
        "バックアップに失敗しました。"},
  {109, "Failed to recovery the data.",
        "リカバリに失敗しました。"},
  {110, "Quit the application, and eject the drive from the PC.\n\nElapsed time : %s\n",
        "アプリケーションを終了し、Driveを取り出してください。\n\n経過時間 : %s\n"},
  {111, "Data will be recovered in the %s drive .\nDo you continue this process?\n\n(Recovery capacity : %s)",
        "%sドライブにリカバリを行います。\n作業を続けますか？\n\n(リカバリ容量 : %s)"},
  {112, "Specified file does not exist.",
        "指定したファイルは存在しません。"},
  {113, "Size of the data to be recovered is too large.\nCheck each capacity of a device and data, and execute the recovering again.",
        "リカバリするデータのサイズが大きすぎます。\nDriveサイズとリカバリするデータサイズを確認し、再度リカバリを行ってください。"},
  {114, "The specified file cannot be created.",
        "指定したファイルを作成できません。"},
  {115, "Specified drive is being used.\nQuit the application, and execute it again.",
        "指定したDriveは使用中です。\nアプリケーションを終了し、再度実行してください。"},
  {116, "Backup of the drive is made.",
        "Driveのバックアップを行います。"},
  {117, "Recovery is performed to the drive.",
        "Driveにリカバリを行います。"},
  {118, "Application is completed.",
        "アプリケーションを終了します。"},
  {119, "File is referred.",
        "ファイルを参照します。"},
  {120, "Drive information is updated.",
        "Drive情報を更新します。"},
  {121, "Select the drive.",
        "Driveを選択してください。"},
  {122, "Enter the file name.",
        "ファイル名を入力してください。"},
  {123, "Insufficient disk space.\nBackupping is canceled.",
        "空き容量が不足しています。\nバックアップを中断します。"},
  {124, "Cannot select the same drive.",
        "同じDriveは指定出来ません。"},
  {126, "The specified size is Invalid.\n\n(Specified size : %llu)",
        "指定したサイズが不正です。\n\n(指定サイズ : %llu)"},
  {127, "The system cannot be backed up or recovered normally immediately after hibernation or when HORM is enabled. To back up or recover the system, first shut down the computer or disable HORM. If the system is backed up or recovered immediately after hibernation or when HORM is enabled, it can result in equipment damage.",
        "ハイバネーション直後およびHORM有効時は正常にシステムのバックアップおよびリカバリができません。システムのバックアップおよびリカバリは、一度シャットダウンを行う、またはHORMを無効にしてから行ってください。もしハイバネーション直後およびHORM有効時にシステムのバックアップおよびリカバリを行うと、物的損害を負う可能性があります。"},
  {240, "Cancelling... waiting for the drive to finish its current transfer.",
        "中断しています... Driveの処理が終わるのを待っています。"},
  {241, "Cancelling: waiting for the drive to finish its current transfer.\nPress Ctrl-C again to quit without waiting.",
        "中断しています。Driveの処理が終わるのを待っています。\n待たずに終了するには、もう一度 Ctrl-C を押してください。"},
  {242, "Quit without waiting for the drive.",
        "Driveを待たずに終了しました。"},
  {243, "The drive is left incomplete: recover the data onto it again before using it.",
        "Driveは不完全な状態です。使用する前に、もう一度リカバリを行ってください。"},
};
// clang-format on

std::atomic<Language>& LanguageSetting() {
  static std::atomic<Language> language{UserInterfaceLanguage()};
  return language;
}

}  // namespace

Language CurrentLanguage() { return LanguageSetting().load(); }
void SetLanguage(Language language) { LanguageSetting().store(language); }

bool LoadText(int id, std::string* text) {
  for (const Entry& e : kTable) {
    if (e.id == id) {
      *text = CurrentLanguage() == Language::Japanese ? e.japanese : e.english;
      return true;
    }
  }
  return false;
}

std::string LoadText(int id) {
  std::string text;
  LoadText(id, &text);
  return text;
}

std::string FormatText(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list measure;
  va_copy(measure, args);
  int n = std::vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  std::string out;
  if (n > 0) {
    std::vector<char> buffer(static_cast<size_t>(n) + 1);
    std::vsnprintf(buffer.data(), buffer.size(), format, args);
    out.assign(buffer.data(), static_cast<size_t>(n));
  }
  va_end(args);
  return out;
}

}  // namespace orvane
