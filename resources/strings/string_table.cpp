/*
 * Keeps the program's messages, labels and help texts in English and Japanese and hands them out
 * by number in the language now in force. That language is one process-wide atomic value, which
 * starts as the user interface language and can be replaced at run time. A lookup reads it, scans
 * the table for the number and copies the matching text into a string of the caller's. Rows with
 * printf conversions are meant to go through the formatter next, with arguments that fit them; two
 * small helpers append a reason to a message and put commas into a number. No call has to come
 * first, but a change of language reaches only texts loaded after it.
 */
#include "resources/strings/string_table.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

namespace orvane {

namespace {

// One row of the table: a number and the same text in two languages. The language is chosen at run
// time while the arguments stay the same, so both texts must hold the same conversions in the same
// order. Row 570, for instance, takes two ints, first the successes and then the total, in English
// and in Japanese. If a translation needs another word order, the sentence has to be rephrased
// until the arguments fit again, because a %s that meets an int is undefined behaviour.
struct Entry {
  // Must be unique within the table, since the lookup stops at the first match. The numbers are
  // separate from those of dialogs, controls and pictures: 204 is the bzip2 message here and an
  // animation clip in resource_ids.h. Rows are not sorted by it (280 stands before 200, 576 before
  // 575), so nothing may assume an order.
  int id;
  // Also the fallback: it is used for every language value other than Japanese. The literal lives
  // as long as the program and must not be null, because it is assigned to a std::string.
  const char* english;
  // Must be filled in even where both languages read alike, as for "OK" in row 342, because the
  // lookup has no fallback from an absent Japanese text to the English one.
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
  {280, "The image holds %llu bytes. With the card's last %llu bytes kept at its end, an image must hold exactly %llu bytes. To write it from the card's start as a whole-card image, start with MODE=ALL (orvane-cli: --all).",
        "イメージは %llu バイトです。カード末尾の %llu バイトをイメージの末尾に置くには、イメージはちょうど %llu バイトでなければなりません。カードの先頭から全体イメージとして書き込むには、MODE=ALL (orvane-cli では --all) で起動してください。"},
  {281, "The image holds %llu bytes, more than the %llu bytes planned for this card. To write a whole-card image, start with MODE=ALL (orvane-cli: --all).",
        "イメージは %llu バイトで、このカードに予定した %llu バイトを超えています。全体イメージを書き込むには、MODE=ALL (orvane-cli では --all) で起動してください。"},
  {282, "The image holds only %llu bytes, fewer than the card's last %llu bytes it must end with.",
        "イメージは %llu バイトしかなく、末尾に置くカード末尾の %llu バイトに足りません。"},
  {283, "The drive could not be measured again (%s). Check the card and press Refresh.",
        "Driveを再計測できませんでした (%s)。カードを確認し、更新ボタンを押してください。"},
  {284, "The drive in the list is not the one measured now (%s before, %s now). Check the card and press Refresh.",
        "一覧のDriveと現在計測したDriveが一致しません (以前 %s、現在 %s)。カードを確認し、更新ボタンを押してください。"},
  {285, "The image covers %s of the %s card; the rest of the card was not written or compared.",
        "イメージの範囲は %s です (カード全体は %s)。残りの部分は書き込みも比較もしていません。"},
  {286, "The image file is empty: there is nothing to write.",
        "イメージファイルが空です。書き込むデータがありません。"},
  {200, "The file cannot be used as an image.",
        "このファイルはイメージとして使用できません。"},
  {201, "The gzip file's header sets flags that this program does not know (a damaged file, or a later form of gzip).",
        "gzipファイルのヘッダーに、このプログラムが対応していないフラグが設定されています(ファイルの破損、または新しい形式のgzip)。"},
  {202, "This version of the program cannot read xz-compressed files (.xz). Extract the image with another program and choose the extracted file.",
        "このバージョンのプログラムはxz形式の圧縮ファイル(.xz)を読み込めません。別のプログラムでイメージを展開し、展開したファイルを指定してください。"},
  {203, "This version of the program cannot read zstd-compressed files (.zst). Extract the image with another program and choose the extracted file.",
        "このバージョンのプログラムはzstd形式の圧縮ファイル(.zst)を読み込めません。別のプログラムでイメージを展開し、展開したファイルを指定してください。"},
  {204, "This version of the program cannot read bzip2-compressed files (.bz2). Extract the image with another program and choose the extracted file.",
        "このバージョンのプログラムはbzip2形式の圧縮ファイル(.bz2)を読み込めません。別のプログラムでイメージを展開し、展開したファイルを指定してください。"},
  {205, "The ZIP archive's entry records its sizes after its data (a streamed ZIP), and the archive's central directory, which repeats them, cannot be found: the file may be incomplete.",
        "ZIPアーカイブのエントリーはサイズをデータの後に記録しています(ストリーミング形式のZIP)が、それを繰り返し記録しているセントラルディレクトリが見つかりません。ファイルが不完全な可能性があります。"},
  {206, "The ZIP archive's entry is encrypted. Extract the image with an archive program and choose the extracted file.",
        "ZIPアーカイブのエントリーは暗号化されています。アーカイブソフトでイメージを展開し、展開したファイルを指定してください。"},
  {207, "The ZIP archive's entry is stored without compression. Extract the image with an archive program and choose the extracted file.",
        "ZIPアーカイブのエントリーは圧縮されずに格納されています。アーカイブソフトでイメージを展開し、展開したファイルを指定してください。"},
  {208, "The ZIP archive's entry is compressed with method %u, not deflate. Extract the image with an archive program and choose the extracted file.",
        "ZIPアーカイブのエントリーはdeflate以外の方式(方式番号 %u)で圧縮されています。アーカイブソフトでイメージを展開し、展開したファイルを指定してください。"},
  {209, "The ZIP archive's entry has a name or extra field too long for this program (name %u bytes, extra field %u bytes).",
        "ZIPアーカイブのエントリーの名前または拡張フィールドが長すぎます(名前 %uバイト、拡張フィールド %uバイト)。"},
  {210, "The ZIP archive's entry header does not give its sizes (a size of 0xFFFFFFFF without the ZIP64 field that should hold it).",
        "ZIPアーカイブのエントリーのヘッダーにサイズが記録されていません(サイズが0xFFFFFFFFですが、それを記録するZIP64フィールドがありません)。"},
  {211, "The compressed image is incomplete (its header was never completed: the backup that made it was interrupted).",
        "圧縮イメージが不完全です(ヘッダーが完成していません。このイメージを作成したバックアップは中断されました)。"},
  {212, "The ZIP archive's entry is empty: it holds no image data.",
        "ZIPアーカイブのエントリーは空で、イメージのデータがありません。"},
  {213, "The compressed image is incomplete: its header says %llu bytes of compressed data follow, but the file ends after %llu of them (an interrupted backup or a truncated download).",
        "圧縮イメージが不完全です。ヘッダーには%lluバイトの圧縮データが続くと記録されていますが、ファイルにはそのうち%lluバイトしかありません(バックアップの中断、またはダウンロードの途中切れ)。"},
  {214, "The compressed image is incomplete: the file ends inside its header (an interrupted backup or a truncated download).",
        "圧縮イメージが不完全です。ファイルがヘッダーの途中で終わっています(バックアップの中断、またはダウンロードの途中切れ)。"},
  {215, "The file is an empty ZIP archive: it holds no entry.",
        "このファイルは空のZIPアーカイブで、エントリーがありません。"},
  {216, "The file is part of a split ZIP archive. Join the parts with an archive program, extract the image and choose the extracted file.",
        "このファイルは分割されたZIPアーカイブの一部です。アーカイブソフトで分割ファイルを結合してイメージを展開し、展開したファイルを指定してください。"},
  {217, "The file is a damaged or incomplete ZIP archive: it does not begin with an entry.",
        "このファイルは破損しているか不完全なZIPアーカイブです(エントリーで始まっていません)。"},
  {380, "The ZIP archive is damaged: its central directory does not describe the entry it begins with (the name, the method or the position differ).",
        "ZIPアーカイブが破損しています。セントラルディレクトリの内容が、先頭のエントリーと一致しません(名前、圧縮方式または位置が異なります)。"},
  {390, "The xz-compressed file is damaged or incomplete: the index at its end, which records the image's size, cannot be read (a truncated download, or other data after it).",
        "xz形式の圧縮ファイルが破損しているか不完全です。ファイルの末尾にある、イメージのサイズを記録したインデックスを読み取れません(ダウンロードの途中切れ、または後ろに余分なデータがあります)。"},
  {391, "The zstd-compressed file is damaged or incomplete: a frame or block header is invalid, or a block runs past the end of the file (a truncated download, or other data after it).",
        "zstd形式の圧縮ファイルが破損しているか不完全です。フレームまたはブロックのヘッダーが不正か、ブロックがファイルの終わりを越えています(ダウンロードの途中切れ、または後ろに余分なデータがあります)。"},
  {300, "The disk is held by %s.",
        "このディスクは %s が使用しています。"},
  {301, "%s is in use as a swap area.",
        "%s はスワップ領域として使用されています。"},
  {302, "The disk is held by another program.",
        "このディスクは他のプログラムが使用しています。"},
  {303, "%s is mounted at %s.",
        "%s は %s にマウントされています。"},
  {304, "%s (mounted at %s) is in use by %s.",
        "%s（%s にマウント）は %s が使用しています。"},
  {260, "The selected disk holds the running system or the current folder, so it is never backed up or recovered.",
        "選択したディスクには実行中のシステムまたはカレントフォルダーがあるため、バックアップもリカバリもできません。"},
  {220, "Another backup is writing the specified file.\nWait until it has ended, or specify another file.",
        "指定したファイルには別のバックアップが書き込み中です。\n終了するまで待つか、別のファイルを指定してください。"},
  {221, "The unfinished image file could not be deleted:\n%s",
        "作成途中のイメージファイルを削除できませんでした:\n%s"},
  {222, "The completed image file could not be given its name:\n%s",
        "完成したイメージファイルの名前を変更できませんでした:\n%s"},
  {420, "The image file was kept, but its SHA-256 file could not be written:\n%s",
        "イメージファイルは保存されましたが、SHA-256 ファイルを書き込めませんでした:\n%s"},
  {421, "The image file was kept, but its job record could not be written:\n%s",
        "イメージファイルは保存されましたが、作業記録ファイルを書き込めませんでした:\n%s"},
  {422, "The image's SHA-256 file cannot be checked, so nothing was written:\n%s",
        "イメージの SHA-256 ファイルを確認できないため、何も書き込みませんでした:\n%s"},
  {600, "The image file's name is taken by something that is not a file (a FIFO, a device or a folder), which a backup never replaces, so nothing was written.",
        "イメージファイルの名前がファイルではないもの（FIFO、デバイス、フォルダー）に使われています。バックアップはこれを置き換えないため、何も書き込みませんでした。"},
  {601, "The SHA-256 file or job record of the earlier image could not be removed, so the new image was not given its name:\n%s",
        "以前のイメージの SHA-256 ファイルまたは作業記録ファイルを削除できなかったため、新しいイメージに名前を付けませんでした:\n%s"},
  {240, "Cancelling... waiting for the drive to finish its current transfer.",
        "中断しています... Driveの処理が終わるのを待っています。"},
  {241, "Cancelling: waiting for the drive to finish its current transfer.\nPress Ctrl-C again to quit without waiting.",
        "中断しています。Driveの処理が終わるのを待っています。\n待たずに終了するには、もう一度 Ctrl-C を押してください。"},
  {242, "Quit without waiting for the drive.",
        "Driveを待たずに終了しました。"},
  {243, "The drive is left incomplete: recover the data onto it again before using it.",
        "Driveは不完全な状態です。使用する前に、もう一度リカバリを行ってください。"},
  {340, "Yes",
        "はい"},
  {341, "No",
        "いいえ"},
  {342, "OK",
        "OK"},
  {343, "%s\nThis file does not exist.\nCreate the file?",
        "%s\nこのファイルは存在しません。\nファイルを作成しますか？"},
  {360, "The card (%s bytes) is smaller than the %s bytes copied by default: start the program with %s to copy the whole card.",
        "カード(%sバイト)が既定でコピーするサイズ(%sバイト)より小さいため、%sを指定してアプリケーションを起動し、カード全体をコピーしてください。"},
  {361, "The size given with %s (%s bytes) is larger than the card (%s bytes).",
        "%sで指定したサイズ(%sバイト)がカードの容量(%sバイト)より大きいです。"},
  {362, "Free space where the image file goes: %s bytes; the card holds %s bytes.",
        "イメージファイルの保存先の空き容量は%sバイト、カードの容量は%sバイトです。"},
  {363, "%s, %s left",
        "%s、残り%s"},
  {364, "measuring the speed",
        "速度を測定中"},
  {365, "verifying each block",
        "各ブロックを検証中"},
  {366, "Verifying...",
        "検証しています..."},
  {367, "%u hour %u min",
        "%u時間%u分"},
  {368, "%u min %u sec",
        "%u分%u秒"},
  {369, "%u sec",
        "%u秒"},
  {370, "The image (%s bytes) is larger than the card (%s bytes).",
        "イメージ(%sバイト)がカードの容量(%sバイト)より大きいです。"},
  {320, "internal",
        "内蔵"},
  {321, "loop",
        "ループ"},
  {322, "This is an internal disk of this computer, not a card reader.\nWrite the image onto it anyway?",
        "これはこのコンピューターの内蔵ディスクで、カードリーダーではありません。\nそれでもイメージを書き込みますか？"},
  {323, "%s is an internal disk of this computer, not a card reader: nothing was written. Give --internal-ok to write the image onto it.",
        "%sはこのコンピューターの内蔵ディスクで、カードリーダーではありません。何も書き込んでいません。書き込むには --internal-ok を指定してください。"},
  // An image whose length shows only once it is read (gzip, bzip2, a streamed zstd or ZIP).
  {400, "%s, the size of the %s file; the image's own length shows only once it has been read",
        "%s（%sファイルのサイズです。イメージ本来の長さは読み込むまで分かりません）"},
  {401, "The image holds at least %s bytes, more than the card (%s bytes).",
        "イメージは少なくとも%sバイトあり、カードの容量(%sバイト)より大きいです。"},
  {402, "The image holds at least %llu bytes, more than the %llu bytes planned for this card. To write a whole-card image, start with MODE=ALL (orvane-cli: --all).",
        "イメージは少なくとも%lluバイトあり、このカードに計画した%lluバイトより大きいです。カード全体のイメージを書き込むには、MODE=ALL (orvane-cli: --all) を指定して起動してください。"},
  {403, "The image held %s (%s bytes) once it was read.",
        "イメージを読み込んだ結果、長さは%s(%sバイト)でした。"},
  {480, "No disk that may be copied was found.",
        "コピーできるディスクが見つかりませんでした。"},
  {481, "DISK",
        "ディスク"},
  {482, "DEVICE",
        "デバイス"},
  {483, "SIZE",
        "サイズ"},
  {484, "KIND",
        "種類"},
  {485, "VOLUMES",
        "ボリューム"},
  {486, "MODEL",
        "モデル"},
  {487, "Unknown",
        "不明"},
  {488, "Without root rights, whether a disk is in use and the file systems of its volumes are not known.",
        "root 権限がないため、ディスクが使用中かどうかと、ボリュームのファイルシステムはわかりません。"},
  {489, "known only once the image has been read (at least %llu bytes)",
        "イメージを読み込むまでわかりません（%llu バイト以上）"},
  {490, "mounted at %s",
        "%s にマウント"},
  {491, "label \"%s\"",
        "ラベル「%s」"},
  {492, "Disk:",
        "ディスク:"},
  {493, "Device:",
        "デバイス:"},
  {494, "Model:",
        "モデル:"},
  {495, "Kind:",
        "種類:"},
  {496, "Removable:",
        "リムーバブル:"},
  {497, "Size:",
        "サイズ:"},
  {498, "In use:",
        "使用中:"},
  {499, "Volumes:",
        "ボリューム:"},
  {500, "(unknown)",
        "（不明）"},
  {501, "yes",
        "はい"},
  {502, "no",
        "いいえ"},
  {503, "none",
        "なし"},
  {504, "known only with root rights",
        "root 権限がある場合のみわかります"},
  {505, "%llu bytes (%s)",
        "%llu バイト（%s）"},
  {506, "Image:",
        "イメージ:"},
  {507, "Form:",
        "形式:"},
  {508, "File:",
        "ファイル:"},
  {509, "Length:",
        "長さ:"},
  {440, "Try '%s'.",
        "詳しくは '%s' を実行してください。"},
  {441, "Copies a memory card (SD or CFast) sector by sector into an image file\n"
        "(backup) and writes such an image back onto a card (restore), raw or as a\n"
        "ZIP archive holding one entry, reading back and comparing what it wrote.\n"
        "\n"
        "Commands:",
        "メモリカード(SDまたはCFast)をセクター単位でイメージファイルに\n"
        "コピーし(バックアップ)、そのイメージをカードに書き戻します\n"
        "(リストア)。イメージは無圧縮、または1エントリのZIPアーカイブで、\n"
        "書き込んだ内容は読み戻して比較します。\n"
        "\n"
        "コマンド:"},
  {442, "Usage: %s",
        "使い方: %s"},
  {443, "Options:",
        "オプション:"},
  {444, "Global options may stand anywhere on the line.\n"
        "'orvane-cli help COMMAND' (or 'orvane-cli COMMAND --help') tells what a\n"
        "command does, its operands, and its options with their defaults.",
        "グローバルオプションはコマンドラインのどこに置いてもかまいません。\n"
        "各コマンドの働き、オペランド、オプションとその既定値は\n"
        "'orvane-cli help COMMAND' (または 'orvane-cli COMMAND --help')\n"
        "で確認できます。"},
  {445, "Exit codes: 0 success, 1 failed, 2 usage error, 3 refused or stopped before\n"
        "anything was written, 4 no rights, or the disk or the image file in use,\n"
        "130 interrupted.",
        "終了コード: 0 成功、1 失敗、2 使い方の誤り、3 何も書き込む前に拒否または停止、\n"
        "4 権限がない、またはディスクかイメージファイルが使用中、130 中断。"},
  {446, "Lists the disks that may be copied, with their numbers.\n"
        "\n"
        "Shows each disk the other commands may take, with the number that names it,\n"
        "its device, capacity, state, volumes and model.",
        "コピーできるディスクを番号付きで一覧表示します。\n"
        "\n"
        "ほかのコマンドで指定できるディスクを、その番号、デバイス、容量、\n"
        "状態、ボリューム、モデルとともに表示します。"},
  {447, "Tells what a disk or an image file holds.\n"
        "\n"
        "For a disk: its number, device, capacity, model and volumes. For an image\n"
        "file: its form (raw or ZIP) and the length of the image it holds.\n"
        "\n"
        "Operands:\n"
        "  DISK   a disk number as 'orvane-cli list' shows it, or a block device\n"
        "         path (/dev/sdb)\n"
        "  IMAGE  an image file",
        "ディスクまたはイメージファイルの情報を表示します。\n"
        "\n"
        "ディスクでは番号、デバイス、容量、モデル、ボリュームを、\n"
        "イメージファイルでは形式(無圧縮またはZIP)とイメージの長さを表示します。\n"
        "\n"
        "オペランド:\n"
        "  DISK   'orvane-cli list' が示すディスク番号、またはブロックデバイスの\n"
        "         パス (/dev/sdb)\n"
        "  IMAGE  イメージファイル"},
  {448, "Copies a card into an image file.\n"
        "\n"
        "Reads the disk DISK sector by sector into the file IMAGE, then reads the\n"
        "image back and compares it. How much of the card is copied follows --card,\n"
        "--all and --size.\n"
        "\n"
        "Several cards at once: one DISK:IMAGE per card, split at the first ':'\n"
        "(2:C:\\img\\a.img works). The options apply to every card. The whole command\n"
        "is refused before any card is touched when a DISK names no offered disk\n"
        "(exit 2) or the system's disk (3), a disk is listed twice, even spelt\n"
        "differently (2), two cards go into one image (2), images that go to one\n"
        "volume do not fit there together (3), or an image lies on a listed card\n"
        "(3). Then each card is checked on its own: a card refused there is named\n"
        "with its reason and not started; the others go on. One question, only\n"
        "when images exist, covers every card (--yes answers it; without a\n"
        "terminal it is needed, else exit 3); --dry-run stops after the checks.\n"
        "Ctrl-C cancels every card. A summary at the end names each card's result.\n"
        "Exit code: 0 only when every card succeeded, else the highest of the\n"
        "cards' codes.\n"
        "\n"
        "Operands:\n"
        "  DISK   the card: a disk number as 'orvane-cli list' shows it, or a block\n"
        "         device path (/dev/sdb)\n"
        "  IMAGE  the image file to write: raw, or a ZIP archive with --compress\n"
        "  DISK:IMAGE\n"
        "         one card and its image file; its DISK holds no ':'",
        "カードをイメージファイルにコピーします。\n"
        "\n"
        "ディスク DISK をセクター単位で読み込んでファイル IMAGE に書き込み、\n"
        "イメージを読み戻して比較します。カードのどこまでをコピーするかは\n"
        "--card、--all、--size で決まります。\n"
        "\n"
        "複数のカードを同時に扱うときは、カードごとに DISK:IMAGE を指定します。\n"
        "最初の ':' で分けるので 2:C:\\img\\a.img も使えます。オプションは\n"
        "すべてのカードに適用されます。DISK が提示されたディスクでない\n"
        "(終了コード 2)、システムのディスクである (3)、同じディスクが表記を\n"
        "変えても二度指定された (2)、二つのカードが同じイメージに書き込む (2)、\n"
        "同じボリュームに置くイメージが合わせて入りきらない (3)、\n"
        "イメージが指定したカード上にある (3) 場合は、どのカードにも触れる前に\n"
        "コマンド全体を拒否します。続いてカードごとに検査し、そこで拒否された\n"
        "カードは理由とともに示して開始せず、ほかのカードは続行します。\n"
        "イメージが既にあるときだけ、すべてのカードについて一度だけ\n"
        "問い合わせます (--yes で省略。端末がなければ --yes が必要で、ないと\n"
        "終了コード 3)。--dry-run は検査の後で止まります。中断するとすべての\n"
        "カードを取り消します。最後にカードごとの結果をまとめて示します。\n"
        "終了コードは、すべてのカードが成功したときだけ 0、それ以外はカードの\n"
        "終了コードのうち最大のものです。\n"
        "\n"
        "オペランド:\n"
        "  DISK   カード: 'orvane-cli list' が示すディスク番号、または\n"
        "         ブロックデバイスのパス (/dev/sdb)\n"
        "  IMAGE  書き込むイメージファイル: 無圧縮、--compress ではZIP\n"
        "  DISK:IMAGE\n"
        "         カードとそのイメージファイル。DISK に ':' は含められません"},
  {449, "Writes an image file onto a card.\n"
        "\n"
        "Writes the image IMAGE (raw, or a ZIP archive holding one entry) onto the\n"
        "disk DISK, then reads the card back and compares it. What the written part\n"
        "of the card held is lost. How much of the card is written follows --card,\n"
        "--all and --size, as for the backup that made the image.\n"
        "\n"
        "Several cards at once: list more than one DISK; the image is written onto\n"
        "each, and the options apply to every card. The whole command is refused\n"
        "before any card is touched when a DISK names no offered disk (exit 2) or\n"
        "the system's disk (3), a disk is listed twice, even spelt differently (2),\n"
        "or the image lies on a listed card (3). Then each card is checked on its\n"
        "own: a card refused there is named with its reason and not started; the\n"
        "others go on. One question names every card (--yes answers it; without a\n"
        "terminal it is needed, else exit 3); --dry-run stops after the checks.\n"
        "Ctrl-C cancels every card. A summary at the end names each card's result\n"
        "and the cards left incomplete. Exit code: 0 only when every card\n"
        "succeeded, else the highest of the cards' codes.\n"
        "\n"
        "Operands:\n"
        "  IMAGE  the image file to write onto the card\n"
        "  DISK   the card: a disk number as 'orvane-cli list' shows it, or a block\n"
        "         device path (/dev/sdb); more than one for several cards",
        "イメージファイルをカードに書き込みます。\n"
        "\n"
        "イメージ IMAGE (無圧縮、または1エントリのZIPアーカイブ) をディスク\n"
        "DISK に書き込み、カードを読み戻して比較します。書き込んだ範囲の\n"
        "カードの内容は失われます。カードのどこまでを書き込むかは、\n"
        "イメージを作ったバックアップと同じく --card、--all、--size で決まります。\n"
        "\n"
        "複数のカードを同時に扱うときは DISK を二つ以上指定します。イメージを\n"
        "それぞれに書き込み、オプションはすべてのカードに適用されます。DISK が\n"
        "提示されたディスクでない (終了コード 2)、システムのディスクである (3)、\n"
        "同じディスクが表記を変えても二度指定された (2)、イメージが指定した\n"
        "カード上にある (3) 場合は、どのカードにも触れる前にコマンド全体を\n"
        "拒否します。続いてカードごとに検査し、そこで拒否されたカードは理由と\n"
        "ともに示して開始せず、ほかのカードは続行します。すべてのカードを\n"
        "挙げて一度だけ問い合わせます (--yes で省略。端末がなければ --yes が必要で、\n"
        "ないと終了コード 3)。--dry-run は検査の後で止まります。中断すると\n"
        "すべてのカードを取り消します。最後にカードごとの結果と、書き込みが\n"
        "完了していないカードをまとめて示します。終了コードは、すべての\n"
        "カードが成功したときだけ 0、それ以外はカードの終了コードのうち\n"
        "最大のものです。\n"
        "\n"
        "オペランド:\n"
        "  IMAGE  カードに書き込むイメージファイル\n"
        "  DISK   カード: 'orvane-cli list' が示すディスク番号、または\n"
        "         ブロックデバイスのパス (/dev/sdb)。複数のカードには複数指定"},
  {450, "Compares an image file with a card.\n"
        "\n"
        "Reads the image IMAGE and the disk DISK and compares them over the part of\n"
        "the card that --card, --all and --size choose. Nothing is written.\n"
        "\n"
        "Operands:\n"
        "  IMAGE  the image file\n"
        "  DISK   the card: a disk number as 'orvane-cli list' shows it, or a block\n"
        "         device path (/dev/sdb)",
        "イメージファイルとカードを比較します。\n"
        "\n"
        "イメージ IMAGE とディスク DISK を読み込み、--card、--all、--size で\n"
        "選んだ範囲を比較します。何も書き込みません。\n"
        "\n"
        "オペランド:\n"
        "  IMAGE  イメージファイル\n"
        "  DISK   カード: 'orvane-cli list' が示すディスク番号、または\n"
        "         ブロックデバイスのパス (/dev/sdb)"},
  {451, "Show this help and exit.",
        "このヘルプを表示して終了します。"},
  {452, "Print the program's name and version and exit.",
        "プログラム名とバージョンを表示して終了します。"},
  {453, "Use the simulated disks that DIR/disks.conf describes\n"
        "instead of the computer's disks (for tests).",
        "コンピューターのディスクの代わりに、\n"
        "DIR/disks.conf に書かれた模擬ディスクを使います\n"
        "(テスト用)。"},
  {454, "List loop devices as disks too (as does\n"
        "ORVANE_INCLUDE_LOOP=1). Default: left out.",
        "ループデバイスもディスクとして扱います\n"
        "(ORVANE_INCLUDE_LOOP=1 と同じ)。既定: 含めない。"},
  {455, "Print the answer as JSON. Default: text.",
        "結果をJSONで出力します。既定: テキスト。"},
  {456, "The same as --progress json.",
        "--progress json と同じです。"},
  {457, "Write the image as a ZIP archive holding one\n"
        "deflated entry. Default: off, a raw image.",
        "イメージを1エントリのZIPアーカイブ(deflate)で\n"
        "書き込みます。既定: オフ(無圧縮イメージ)。"},
  {458, "Do not read back and compare what was written.\n"
        "Default: verification on.",
        "書き込んだ内容を読み戻して比較しません。\n"
        "既定: 比較する。"},
  {459, "The card kind: sd or cfast. Default: sd.\n"
        "Without --all or --size the kind's plan is copied,\n"
        "not the whole card: for sd the card's first\n"
        "1,019,215,872 bytes and its last 512 bytes; for\n"
        "cfast its first 31,142,264,832 bytes (15,804,137,472\n"
        "on a smaller card).",
        "カードの種類: sd または cfast。既定: sd。\n"
        "--all も --size もなければ、カード全体ではなく\n"
        "種類ごとの範囲をコピーします: sd ではカードの先頭\n"
        "1,019,215,872バイトと末尾512バイト、cfast では\n"
        "先頭31,142,264,832バイト(小さいカードでは\n"
        "15,804,137,472バイト)。"},
  {460, "Copy the whole card. Default: the card kind's plan.",
        "カード全体をコピーします。既定: 種類ごとの範囲。"},
  {461, "Copy SIZE bytes (for sd, the last 512 of them are\n"
        "the card's last 512). SIZE is a byte count with an\n"
        "optional suffix: K, M, G, T or KiB, MiB, GiB, TiB\n"
        "(powers of 1024); KB, MB, GB, TB (powers of 1000).\n"
        "Suffixes are case-sensitive. Default: the card\n"
        "kind's plan.",
        "SIZEバイトをコピーします(sd ではその最後の512\n"
        "バイトがカード末尾の512バイト)。SIZE はバイト数で、\n"
        "単位を付けられます: K、M、G、T、KiB、MiB、GiB、TiB\n"
        "(1024の累乗)、KB、MB、GB、TB(1000の累乗)。\n"
        "単位の大文字と小文字は区別します。\n"
        "既定: 種類ごとの範囲。"},
  {462, "Answer yes to the questions: overwrite an existing\n"
        "image, write the card. Needed without a terminal.\n"
        "Default: ask.",
        "確認にすべて「はい」と答えます(既存のイメージの\n"
        "上書き、カードへの書き込み)。端末がないときは\n"
        "必要です。既定: 確認する。"},
  {463, "Allow writing one of the computer's own (internal)\n"
        "disks; --yes alone does not. Default: refused.",
        "コンピューター内蔵のディスクへの書き込みを許可します。\n"
        "--yes だけでは許可されません。既定: 拒否。"},
  {464, "Print nothing on success but a backup's SHA-256\n"
        "line on standard output; errors still print.\n"
        "Default: progress and the end on standard error.",
        "成功時はバックアップの SHA-256 の行 (標準出力) のほかは\n"
        "何も表示しません。エラーは表示します。\n"
        "既定: 標準エラーに進行状況と終了を表示。"},
  {465, "Print the plan (what would be read and written)\n"
        "and stop before anything is written. Default: off.",
        "計画(読み書きする範囲)を表示し、何も書き込まずに\n"
        "終了します。既定: オフ。"},
  {466, "How progress is shown: auto, a line on standard\n"
        "error (updated in place on a terminal), or json,\n"
        "one JSON object per line on standard output.\n"
        "Default: auto.",
        "進行状況の表示方法: auto は標準エラーに1行\n"
        "(端末ではその場で更新)、json は標準出力に1行に\n"
        "1つのJSONオブジェクト。既定: auto。"},
  {467, "no command given",
        "コマンドが指定されていません"},
  {468, "unknown command '%s'",
        "'%s' というコマンドはありません"},
  {469, "'%s' is not an option of %s",
        "'%s' は %s のオプションではありません"},
  {470, "%s; did you mean '%s'?",
        "%s。'%s' のことですか?"},
  {471, "%s does not apply to %s",
        "%s は %s には使えません"},
  {472, "%s needs a value",
        "%s には値が必要です"},
  {473, "%s takes no value",
        "%s に値は指定できません"},
  {474, "the command line does not fit the usage: %s",
        "コマンドラインが使い方に合っていません: %s"},
  {475, "%s and %s exclude each other",
        "%s と %s は同時に指定できません"},
  {476, "%s takes %s, not '%s'",
        "%s には %s を指定してください('%s' は使えません)"},
  {477, "%s; that is on by default, and %s turns it off",
        "%s。既定でオンになっており、%s でオフにできます"},
  {478, "the simulated disks cannot be opened: %s",
        "模擬ディスクを開けません: %s"},
  {479, "disk %s cannot be opened: %s",
        "ディスク %s を開けません: %s"},
  // The command line's plan of a transfer and its own messages.
  {510, "Backup plan: %s, %s: %s of the card %s, into %s (%s, %s).",
        "バックアップの計画: %s、%s。対象: %s、%s。保存先: %s（%s、%s）。"},
  {511, "Restore plan: %s, %s: %s (%s, %s) onto %s of the card %s.",
        "リカバリの計画: %s、%s。イメージ: %s（%s、%s）。書き込み先: %s、%s。"},
  {512, "Verify plan: %s, %s: %s (%s) compared with %s of the card %s.",
        "ベリファイの計画: %s、%s。イメージ: %s（%s）。比較先: %s、%s。"},
  {513, "SD card (the default kind)",
        "SDカード（既定の種類）"},
  {514, "CFast card",
        "CFastカード"},
  {515, "the kind's default size of %s bytes",
        "種類の既定サイズ%sバイト"},
  {516, "the whole card (--all)",
        "カード全体（--all）"},
  {517, "%s bytes as given (--size)",
        "指定サイズ%sバイト（--size）"},
  {518, "bytes %s-%s",
        "%s～%sバイト目"},
  {519, "bytes %s-%s (first part) and %s-%s (tail; the %s bytes between are skipped)",
        "%s～%sバイト目（先頭部分）と%s～%sバイト目（末尾部分。間の%sバイトは対象外）"},
  {520, "bytes %s-%s (the last %s bytes are left out)",
        "%s～%sバイト目（最後の%sバイトは対象外）"},
  {521, "%s (%s, %s, %s bytes)",
        "%s（%s、%s、%sバイト）"},
  {522, "model unknown",
        "型番不明"},
  {523, "raw",
        "非圧縮"},
  {524, "compressed, %s",
        "圧縮、%s"},
  {525, "verify on",
        "ベリファイあり"},
  {526, "verify off",
        "ベリファイなし"},
  {527, "Dry run: nothing was written, locked or unmounted.",
        "ドライランのため、書き込み・ロック・アンマウントは行っていません。"},
  {528, "%s exists; a backup replaces it only once it has succeeded.",
        "%sは既に存在します。バックアップが成功した時点で置き換えます。"},
  {530, "Interrupted: nothing was written.",
        "中断しました。何も書き込んでいません。"},
  {531, "Interrupted: the operation was cancelled.",
        "中断しました。操作を取り消しました。"},
  {532, "Interrupted: the verification was cancelled.",
        "中断しました。ベリファイを取り消しました。"},
  {533, "%s Elapsed time : %s",
        "%s 経過時間 : %s"},
  {534, "differs at disk offset %llu (0x%llX)",
        "ディスクのオフセット %llu (0x%llX) で内容が異なります"},
  {535, "no question can be asked without a terminal or with JSON output; give --yes to write the disk",
        "端末がない場合やJSON出力の場合は確認できません。ディスクに書き込むには --yes を指定してください"},
  {536, "%s exists; give --yes to overwrite it",
        "%sは既に存在します。上書きするには --yes を指定してください"},
  {537, "disk %d cannot be opened: %s",
        "ディスク%dを開けません: %s"},
  {540, "Disk %d",
        "ディスク %d"},
  {541, "removable",
        "リムーバブル"},
  {542, "fixed",
        "固定"},
  {543, "volumes: %s",
        "ボリューム: %s"},
  // A command that names several cards.
  {560, "disk %d (%s)",
        "ディスク %d (%s)"},
  {561, "%s and %s name the same card, %s: list each card once.",
        "%s と %s は同じカード %s を指しています。カードは1回だけ指定してください。"},
  {562, "%s and %s would both be backed up into %s: give each card an image file of its own.",
        "%s と %s が同じイメージファイル %s にバックアップされます。カードごとに別のイメージファイルを指定してください。"},
  {563, "The image %s will be written onto these %d cards. What the written part of each card holds is lost.\nDo you continue?",
        "イメージ %s を次の %d 枚のカードに書き込みます。各カードの書き込む範囲の内容は失われます。\n作業を続けますか？"},
  {564, "These image files exist already and will be overwritten:\n%s\nDo you overwrite?",
        "次のイメージファイルはすでに存在し、上書きされます:\n%s\n上書きしますか？"},
  {565, "starting",
        "開始しています"},
  {566, "success",
        "成功"},
  {567, "failed",
        "失敗"},
  {568, "refused, nothing written",
        "拒否 (何も書き込んでいません)"},
  {569, "interrupted",
        "中断"},
  {570, "Succeeded: %d of %d cards.",
        "成功: %d / %d 枚のカード"},
  {571, "Failed: %s",
        "失敗したカード: %s"},
  {572, "Incomplete, write the image onto them again before use: %s",
        "不完全なカード (使用する前にもう一度イメージを書き込んでください): %s"},
  {573, "the job for this card ended without a result (exit code %d)",
        "このカードのジョブは結果を残さずに終了しました (終了コード %d)"},
  {574, "the job for this card could not be started: %s",
        "このカードのジョブを開始できませんでした: %s"},
  {576, "Free space where the images of %s go: %s bytes; the cards hold %s bytes together.",
        "%s のイメージファイルの保存先の空き容量は%sバイト、カードの容量は合わせて%sバイトです。"},
  {575, "Cancelling every card's job: waiting for the cards to finish their current transfers.\nPress Ctrl-C again to quit without waiting.",
        "すべてのカードのジョブを中断しています。カードの処理が終わるのを待っています。\n待たずに終了するには、もう一度 Ctrl-C を押してください。"},
  {660, "partition %d (%s, ending at %s)",
        "パーティション %d (%s、終端 %s)"},
  {661, "the %s file system over the whole card (ending at %s)",
        "カード全体の %s ファイルシステム (終端 %s)"},
  {662, "the whole card",
        "カード全体"},
  {663, "the first %s and the last %s of the %s card",
        "カードの先頭 %s と末尾 %s (カードの容量 %s)"},
  {664, "the first %s of the %s card",
        "カードの先頭 %s (カードの容量 %s)"},
  {665, "Part of the card's data lies outside what a backup copies by default: %s reaches past it.\n\nCopy the whole card (%s)?\n\nYes: copy the whole card.\nNo: back to the window; nothing is copied (the default range would copy only %s, leaving out the %s in between and what lies there).",
        "カードのデータの一部が、既定でバックアップする範囲の外にあります: %s がその範囲を越えています。\n\nカード全体 (%s) をコピーしますか？\n\nはい: カード全体をコピーします。\nいいえ: ウィンドウに戻ります。何もコピーしません (既定の範囲では %s だけをコピーし、その間の %s とそこにあるデータはコピーされません)。"},
  {666, "Part of the card's data lies outside the range that would be copied.",
        "カードのデータの一部が、コピーする範囲の外にあります。"},
  {667, "%s reaches past %s, which is all the default range copies. Give --all to copy the whole card, --size for a range of your own, or --default-range to copy the default range anyway.",
        "%s が、既定の範囲でコピーされる %s を越えています。カード全体をコピーするには --all、範囲を指定するには --size、それでも既定の範囲をコピーするには --default-range を指定してください。"},
  {668, "The image does not hold all of the card's data.",
        "イメージはカードのデータをすべては保持していません。"},
  {669, "%s reaches past %s, which is all the image holds: it was made with a range that left the rest out, and the card would not hold it whole. Give --default-range to write it anyway.",
        "%s が、イメージの保持する %s を越えています。イメージは残りを除いた範囲で作成されたため、カードにはその全体が書き込まれません。それでも書き込むには --default-range を指定してください。"},
  {670, "The image does not hold all of the card's data: %s reaches past %s, which is all the image holds. The card will not hold it whole.\n\nWrite the image anyway?",
        "イメージはカードのデータをすべては保持していません: %s が、イメージの保持する %s を越えています。カードにはその全体が書き込まれません。\n\nそれでもイメージを書き込みますか？"},
  {671, "Copied: %s.",
        "コピーした範囲: %s。"},
  {672, "Written: %s.",
        "書き込んだ範囲: %s。"},
  {673, "Copy (or write) the card kind's default range even\n"
        "where a partition reaches past it. Default: such a\n"
        "card or image is refused.",
        "パーティションが既定の範囲を越えていても、カードの\n"
        "種類の既定の範囲をコピー(書き込み)します。既定:\n"
        "そのようなカードやイメージは拒否します。"},
  {674, "%s bytes",
        "%s バイト"},
  {675, "Nothing was written to the drive: it is as it was.",
        "Driveには何も書き込まれていません。元の状態のままです。"},
  {676, "The backup was stopped: no image was kept.",
        "バックアップを中止しました。イメージは保存されていません。"},
  {677, "The recovery was stopped.",
        "リカバリを中止しました。"},
  {678, "The backup is complete: its image was kept as %s.",
        "バックアップは完了しました。イメージは %s として保存されました。"},
  {679, "The image's size does not fit the range written onto the card.",
        "イメージのサイズが、カードに書き込む範囲と合いません。"},
  {680, "The card, %s, is smaller than the %s a backup copies by default.\n\nCopy the whole card?\n\nYes: copy the whole card.\nNo: back to the window; nothing is copied.",
        "カード %s は、既定でバックアップする %s より小さいです。\n\nカード全体をコピーしますか？\n\nはい: カード全体をコピーします。\nいいえ: ウィンドウに戻ります。何もコピーしません。"},
  {681, "%s\n\nWrite the image from the card's first byte onto the whole %s card instead?\n\nYes: write it onto the whole card.\nNo: back to the window; nothing is written.",
        "%s\n\n代わりに、イメージをカードの先頭から %s のカード全体に書き込みますか？\n\nはい: カード全体に書き込みます。\nいいえ: ウィンドウに戻ります。何も書き込みません。"},
  {682, "The card, %s, is smaller than the %s written by default.",
        "カード %s は、既定で書き込む %s より小さいです。"},
  {683, "The image, %s, does not fit what is written onto this card by default (%s).",
        "イメージ %s は、このカードに既定で書き込む範囲 (%s) に合いません。"},
  {684, "The backup is complete.",
        "バックアップが完了しました。"},
  {685, "The recovery is complete.",
        "リカバリが完了しました。"},
  {686, "Image: %s",
        "イメージ: %s"},
  {687, "Bytes: %s",
        "バイト数: %s"},
  {688, "SHA-256: %s",
        "SHA-256: %s"},
  {689, "The image matched its SHA-256 file (%s).",
        "イメージはSHA-256ファイルと一致しました (%s)。"},
  {690, "Every block written was read back and compared.",
        "書き込んだすべてのブロックを読み戻して比較しました。"},
  {691, "Nothing was read back to compare (Verify was off).",
        "読み戻しによる比較は行っていません (Verifyはオフでした)。"},
  {692, "The image was not checked against a SHA-256 file (there is none beside it).",
        "イメージはSHA-256ファイルで確認していません (横にSHA-256ファイルがありません)。"},
  {693, "No image was kept: the partial file was deleted.",
        "イメージは保存されていません (途中のファイルは削除しました)。"},
  {694, "The earlier %s was kept as it was.",
        "以前の %s はそのまま残しました。"},
  {695, "Paused",
        "一時停止中"},
  {696, "Its name ends in \"%s\", but it is not such an archive: %s",
        "名前は「%s」で終わっていますが、そのような圧縮ファイルではありません: %s"},
  {697, "it holds text, not a disk image.",
        "中身はテキストで、ディスクイメージではありません。"},
  {698, "its first bytes are not those of any archive this program reads.",
        "先頭のバイトが、このプログラムで読める圧縮形式のどれとも一致しません。"},
  {699, "The card was only read: it is as it was.",
        "カードは読み取っただけで、元の状態のままです。"},
  {760, "no answer from the disk",
        "ディスクから応答がありません"},
  {761, "no image file name was given",
        "イメージファイル名が指定されていません"},
  {762, "Disk %d",
        "ディスク %d"},
  {763, "volume %s cannot be locked and dismounted",
        "ボリューム %s をロックしてマウント解除できません"},
  {640, "the card is write-protected (its lock switch?): it can be backed up, but nothing can be written onto it.",
        "カードは書き込み禁止になっています (ロックスイッチ?)。バックアップはできますが、書き込むことはできません。"},
  {641, "read-only",
        "読み取り専用"},
  {642, "Read-only:",
        "読み取り専用:"},
  {643, "read-only (write-protected): can be backed up, not restored onto",
        "読み取り専用 (書き込み禁止): バックアップはできますが、リストアはできません"},
  {644, "Stable:",
        "固定名:"},
  {645, "stable name: %s",
        "固定名: %s"},
  {646, "disk %s is a place in the list, which moves as disks come and go. A command that asks no one (--yes, no terminal, --progress json) names the card by a path that stays with it: %s",
        "ディスク %s は一覧の中の位置で、ディスクの接続や取り外しで変わります。確認を求めないコマンド (--yes、端末なし、--progress json) では、カードを変わらないパスで指定してください: %s"},
  {648, "Naming the card: when nobody is asked (--yes, --progress json, or no\n"
        "terminal on standard input), backup and restore take a DISK only by a name\n"
        "that stays with the card: its device path (/dev/sdb), its link under\n"
        "/dev/disk/by-id, or any other link to the whole disk. A disk number, a\n"
        "place in the list that moves as disks come and go, is then refused\n"
        "(exit 2) with the name to use; 'orvane-cli list' shows each card's\n"
        "stable name. Disks of --simulate keep their numbers (their folder fixes\n"
        "them), so numbers name them in every case.",
        "カードの指定: 問い合わせをしないとき (--yes、--progress json、\n"
        "または標準入力が端末でないとき)、backup と restore はカードと共に\n"
        "変わらない名前でだけ DISK を受け付けます: デバイスのパス (/dev/sdb)、\n"
        "/dev/disk/by-id の下のリンク、またはディスク全体を指すほかのリンク。\n"
        "ディスク番号は一覧の中の位置で、ディスクの接続や取り外しで変わるため、\n"
        "このときは使うべき名前を示して拒否します (終了コード 2)。\n"
        "'orvane-cli list' は各カードの固定の名前を示します。--simulate の\n"
        "ディスクはフォルダーで番号が決まるため、常に番号で指定できます。"},
  {620, "Image Write Error.",
        "イメージ書き込みエラー。"},
  {621, "Image Write Error: the image's volume is full.",
        "イメージ書き込みエラー: イメージの保存先ボリュームに空きがありません。"},
  {622, "The image was read through before writing and is not whole: %s",
        "書き込みの前にイメージを最後まで読みましたが、イメージは完全ではありません: %s"},
  {700, "Usage: orvane [--demo | --simulate DIR] [--include-loop] [MODE=ALL | SIZE=BYTES]\n"
        "       orvane --help | --version",
        "使い方: orvane [--demo | --simulate DIR] [--include-loop] [MODE=ALL | SIZE=BYTES]\n"
        "        orvane --help | --version"},
  {701, "Opens the Orvane Backup & Recovery window, which copies a CFast or SD card into an\n"
        "image file, or an image file back onto a card. Reading and writing whole disks\n"
        "needs administrator (root) rights; started without them, the window offers to\n"
        "start itself again through pkexec.\n"
        "\n"
        "  MODE=ALL             copy the whole card\n"
        "  SIZE=BYTES           copy BYTES bytes (a multiple of 512) from the card's start\n"
        "  --demo               work on demo cards in the user's folder, without rights\n"
        "  --simulate DIR       work on the simulated cards that DIR/disks.conf describes\n"
        "  --include-loop       list loop devices among the cards\n"
        "  --qt-platform=NAME, --wayland-display=NAME, --xdg-runtime-dir=DIR\n"
        "                       the desktop session of the copy started through pkexec\n"
        "  --help               show this help and exit\n"
        "  --version            print the version and exit\n"
        "\n"
        "Only the first argument that begins with neither - nor / is read for MODE= or\n"
        "SIZE=; without either, the card kind decides how much is copied.",
        "Orvane Backup & Recovery のウィンドウを開きます。CFastカードやSDカードを\n"
        "イメージファイルにコピーし、イメージファイルをカードに書き戻します。ディスク\n"
        "全体の読み書きには管理者(root)権限が必要です。権限なしで起動したときは、\n"
        "pkexec を通して権限付きで起動し直すかどうかを尋ねます。\n"
        "\n"
        "  MODE=ALL             カード全体をコピーします\n"
        "  SIZE=BYTES           カードの先頭から BYTES バイト(512の倍数)をコピーします\n"
        "  --demo               ユーザーのフォルダーのデモカードを使います(権限は不要)\n"
        "  --simulate DIR       DIR/disks.conf が記述する模擬カードを使います\n"
        "  --include-loop       ループデバイスもカードとして一覧に表示します\n"
        "  --qt-platform=NAME, --wayland-display=NAME, --xdg-runtime-dir=DIR\n"
        "                       pkexec で起動したコピーが使うデスクトップセッション\n"
        "  --help               このヘルプを表示して終了します\n"
        "  --version            バージョンを表示して終了します\n"
        "\n"
        "MODE= と SIZE= は、- でも / でも始まらない最初の引数からだけ読み取ります。\n"
        "どちらもないときは、カードの種類によってコピーする量が決まります。"},
  {702, "orvane: unknown option %s",
        "orvane: 不明なオプション %s"},
  {703, "Orvane Backup & Recovery is already running in this desktop session, but its window could not be brought to the front.",
        "Orvane Backup & Recovery はこのデスクトップセッションですでに実行中ですが、そのウィンドウを前面に表示できませんでした。"},
  {704, "Orvane Backup & Recovery cannot tell whether it already runs in this desktop session: %s",
        "Orvane Backup & Recovery がこのデスクトップセッションですでに実行中かどうかを確認できません: %s"},
  {705, "Orvane Backup & Recovery needs administrator (root) rights to read and write whole disks, and this system has no pkexec to ask for them.\n\n"
        "To get them, install the polkit helper pkexec (the Debian package \"pkexec\", or \"policykit-1\" on older releases), or start the program as root (for example: sudo orvane).\n\n"
        "Without them it can run on simulated cards only: start it with --demo, or with --simulate FOLDER.",
        "Orvane Backup & Recovery がディスク全体を読み書きするには管理者(root)権限が必要ですが、このシステムには権限を求めるための pkexec がありません。\n\n"
        "権限を得るには、polkit の pkexec をインストールする(Debian パッケージ「pkexec」、古いリリースでは「policykit-1」)か、root でプログラムを起動してください(例: sudo orvane)。\n\n"
        "権限がない場合は模擬カードでのみ動作します: --demo または --simulate FOLDER を指定して起動してください。"},
  {706, "Save",
        "保存"},
  {707, "Open",
        "開く"},
  {720, "Volumes on the card:",
        "カード上のボリューム:"},
  {721, "%s mounted at %s",
        "%s（%s にマウント中）"},
  {722, "The card holds no volume this system recognises.",
        "カードにはこのシステムが認識するボリュームがありません。"},
  {723, "Everything on the card will be erased: its partitions and every file on them.",
        "カード上のすべて（パーティションとその中のすべてのファイル）が消去されます。"},
  {724, "The card %s is in use by this system: its volumes are mounted.",
        "カード %s はこのシステムで使用中です（ボリュームがマウントされています）。"},
  {725, "They will be unmounted for the copy and mounted again at the same places afterwards. The card itself is not changed.\nDo you continue?",
        "コピーの間はマウントを解除し、終了後に同じ場所へ再びマウントします。カードの内容は変更されません。\n続けますか？"},
  {726, "The volume %s could not be mounted again at %s: %s",
        "ボリューム %s を %s に再びマウントできませんでした: %s"},
};
// clang-format on

std::atomic<Language>& LanguageSetting() {
  // A local static is set up on the first call, and the language guarantees that this happens once
  // even if several threads arrive together. It also spares code that runs before main from
  // depending on the order in which source files are initialised. UserInterfaceLanguage() is
  // therefore asked a single time; if the system's setting changes later, the program keeps its
  // language until SetLanguage is called.
  static std::atomic<Language> language{UserInterfaceLanguage()};
  // Returned by reference so that reading and setting reach the same object. A copy would not even
  // compile, since std::atomic cannot be copied.
  return language;
}

}  // namespace

// Gives a snapshot: another thread may change the language right after the load. Code that builds
// one message from several texts and must not mix languages can call this once and pass the result
// to LoadTextIn for each part, instead of calling LoadText several times.
Language CurrentLanguage() { return LanguageSetting().load(); }
// Takes effect for the next lookup in any thread. Strings already loaded are copies and keep their
// old language, so a window that is open has to load its texts again. If this is the very first
// use of the setting, the starting value is still determined first and then overwritten. Nothing
// is stored beyond the running process.
void SetLanguage(Language language) { LanguageSetting().store(language); }

// Reads the language once and leaves the search to LoadTextIn, so one lookup cannot be split
// between two languages. The result is that function's: true with *text set, or false with *text
// unchanged. For 340 it gives "Yes", or "はい" when the language is Japanese.
bool LoadText(int id, std::string* text) { return LoadTextIn(id, CurrentLanguage(), text); }

// The lookup that the other three loading functions end in. It ignores the current language, which
// lets a caller ask for a fixed one: 341 with Language::Japanese gives "いいえ" whatever SetLanguage
// was told. The text must point to a string, since it is written through as soon as the number is
// found. The table is constant, so threads may search it at the same time without a lock, provided
// that each passes its own string.
bool LoadTextIn(int id, Language language, std::string* text) {
  // Goes through the rows from the top, because the numbers are not in ascending order. Stopping
  // at the first larger number would miss rows: a search for 200 would end at 280. Replacing this
  // by a binary search would need the table sorted first. The table has a few hundred rows, so an
  // unknown number costs a few hundred integer comparisons.
  for (const Entry& e : kTable) {
    // The first row with the number wins. If a number were given to a second row by mistake, that
    // row could never be reached and no error would tell, so check that a number is free before
    // adding it.
    if (e.id == id) {
      *text = language == Language::Japanese ? e.japanese : e.english;
      // By now the caller's string has been replaced, not appended to, and holds its own copy of
      // the text. The caller may change it without touching the table.
      return true;
    }
  }
  // Reached for a number with no row, such as 105 or 125. *text has not been touched, so a caller
  // can put a default there beforehand and have it survive a failed lookup. The forms that return
  // a string depend on this too.
  return false;
}

// The form for use inside an expression. It has no separate sign of failure: an unknown number
// gives an empty string. As no row of the table holds an empty text, an empty result does mean
// that the number is unknown. Call the form with the pointer where the two cases should be handled
// apart.
std::string LoadTextIn(int id, Language language) {
  // Starts out empty, which is the result for an unknown number.
  std::string text;
  // The third argument selects the overload that returns bool, so this is not a call to itself.
  // Its result can be dropped because a failed lookup leaves the string empty.
  LoadTextIn(id, language, &text);
  // Holds either the row's text, with any conversions such as %s still in it, or nothing.
  return text;
}

// The same for the current language, and the shortest way to a text. For a row with conversions
// the result is only a format: 686 comes back as "Image: %s" and still needs FormatText with the
// file's name. Pass it on with c_str() inside the same expression, or keep the string in a
// variable, since a pointer into a temporary ends with the full expression.
std::string LoadText(int id) {
  // Empty beforehand, so that a number without a row yields an empty text and not an error.
  std::string text;
  // The pointer argument picks the bool overload, and that is where the current language is read.
  LoadText(id, &text);
  // The caller owns the string; a later SetLanguage does not alter it.
  return text;
}

// Formats like printf, but into a string of exactly the needed length, so long paths are not cut
// off. It runs through the arguments twice: once to count the bytes, once to write them. The usual
// printf rules bind the caller: %s needs a C string, so a std::string is passed with c_str(); %llu
// needs an unsigned long long, so another 64-bit type is cast; %d needs an int and %u an unsigned
// int. The format often comes from the table at run time, where the compiler cannot check it
// against the arguments.
std::string FormatText(const char* format, ...) {
  va_list args;
  // Names the last fixed parameter, after which the variable ones begin. That parameter must stay
  // a plain pointer: with a reference such as const std::string& the behaviour of va_start would
  // be undefined.
  va_start(args, format);
  // A second list for the counting pass, because vsnprintf uses up the list it is given.
  va_list measure;
  // The copy has to be made before either pass, while args still stands at the first argument. If
  // args itself were used for both passes, the second would start from an indeterminate place and
  // could print wrong values or crash.
  va_copy(measure, args);
  // With a null buffer and size 0 nothing is written; the return value is the number of bytes that
  // the whole text would take, without the final zero. Row 368, "%u min %u sec", with 3 and 7
  // becomes "3 min 7 sec" and gives 11. These are bytes and not letters, which matters for
  // Japanese text. A negative value reports a formatting error.
  int n = std::vsnprintf(nullptr, 0, format, measure);
  // Each va_copy needs its own va_end in the same function. Ending the copy leaves args usable for
  // the second pass.
  va_end(measure);
  // Declared outside the branch so that an empty result and a failed format share the one return
  // below.
  std::string out;
  // Leaves out two cases. A count of 0 needs no work, since the string is already empty. A
  // negative count must not go further: converted to size_t it would become an enormous length for
  // the buffer and for the assignment. An error therefore gives an empty string, which a caller
  // cannot tell from a format that produced nothing.
  if (n > 0) {
    // One byte more than counted, for the zero that vsnprintf puts at the end: 12 bytes for the 11
    // of "3 min 7 sec". With only 11 the zero would take the place of the last letter and the text
    // would end in "se". The conversion to size_t comes before the addition, so adding 1 cannot
    // overflow an int.
    std::vector<char> buffer(static_cast<size_t>(n) + 1);
    // The second pass uses args, which the first has not touched, with the same format, so it
    // yields the same length. This holds only if the strings passed in do not change between the
    // passes; another thread must not be writing to them. The buffer's size is still given as the
    // limit, so the output cannot run past its end.
    std::vsnprintf(buffer.data(), buffer.size(), format, args);
    // Copies exactly n bytes, which leaves the final zero out of the string. Passing the length
    // also keeps a zero byte that a %c may have produced, where assigning from the pointer alone
    // would stop at it.
    out.assign(buffer.data(), static_cast<size_t>(n));
  }
  // Pairs with va_start and is needed on the empty path as well, so it stands after the branch. If
  // an early return is ever added above, it has to end the list first.
  va_end(args);
  // The result is finished text and must not serve as a format again. A file name that was put in
  // may contain a percent sign: "50%s.img" would make a second formatting look for an argument
  // that is not there. To place this text inside another message, pass it as the argument of a %s.
  return out;
}

// Joins a message and the detail that explains it into one text, with a blank line between them.
// Both are taken as finished text and nothing in them is interpreted, so a percent sign in a
// reason or a path does no harm here. Rows with conversions must have been through FormatText
// before they arrive.
std::string TextWithReason(const std::string& text, const std::string& reason) {
  // Without a reason the message is returned as it is. Otherwise it would end in two newlines,
  // which would show as empty space at the foot of a message box. This lets callers pass on a
  // reason that may be empty without testing it first.
  if (reason.empty()) return text;
  // The first newline ends the message's last line and the second makes the blank one. Row 108
  // with the reason from row 760 becomes "Failed to backup the data.", an empty line, and "no
  // answer from the disk". A message that ends in a newline of its own, as row 110 does, gets one
  // more blank line.
  return text + "\n\n" + reason;
}

// Writes a number with a comma before each group of three digits, in the same way for both
// languages and whatever the locale is. The result is a string, so it belongs to rows that say "%s
// bytes", such as 362 or 370; rows with %llu take the bare number instead. Mixing the two up is
// undefined behaviour in FormatText. The help text of row 459 writes its byte counts in the same
// form.
std::string GroupedNumber(unsigned long long value) {
  // Plain decimal digits without sign or leading zeros. Zero gives "0", and the largest 64-bit
  // value gives 20 digits, so there is no input that yields an empty string.
  std::string digits = std::to_string(value);
  // Works from the right, so that a comma already inserted never shifts the places still to come;
  // at is the number of digits left of the last comma. For 1019215872 it is 10, 7 and 4, which
  // puts commas at 7, 4 and 1 and gives "1,019,215,872"; at 1 the loop ends. The test must be > 3
  // and not >= 3: 512 would otherwise become ",512". It also keeps the unsigned subtraction from
  // going below zero.
  for (size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
  // Numbers of up to three digits come back unchanged. In a call such as FormatText(format,
  // GroupedNumber(n).c_str()) the temporary string lives until the call has returned, so the
  // pointer stays valid for both passes; a pointer saved for a later statement would not.
  return digits;
}

}  // namespace orvane
