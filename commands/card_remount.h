// The card's mounts that a backup let go of, mounted again when it ends. Where the disk
// cannot be locked while a volume of it is mounted (Linux), a backup unmounts the card's
// volumes first (TakeDiskForBackup); a backup does not change the card, so the card is
// given back as it was found: each volume mounted again where it was, with the same file
// system and options (read-only if it was). A recovery leaves them unmounted: the card
// holds other contents afterwards. Window thread (or the command line's one thread) only.
#pragma once

#include <string>

namespace orvane {

// Remembers every mount of disk `disk_number`'s volumes as the system tells it now
// (StorageSystem::FindDiskUse), before a backup lets go of them. Replaces what was
// remembered before.
void NoteCardMounts(int disk_number);

// Whether mounts are remembered to be made again: the end of a backup then gives the card
// back mounted instead of ejecting it.
bool CardMountsNoted();

// Mounts again every remembered mount that the system does not show now (one that was
// never let go of is left as it is), in the order they were found, and forgets them all.
// A mount that fails is no failure of the backup: its line (726: the volume, where, and
// why) is returned, lines apart by a line break; empty when every mount was made or none
// was remembered. Call it once the disk and the volumes have been let go of.
std::string RemountCardVolumes();

// Forgets the remembered mounts without mounting anything.
void ForgetCardMounts();

}  // namespace orvane
