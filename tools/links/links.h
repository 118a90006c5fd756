// The links between contacts, appointments, tasks, files and text targets
// ("QuorvaneLinks"), and their backup and restore through links archives.
#pragma once

#include <string_view>

namespace qv::tools {

struct LinksBackupCounts {
  int backedUp = 0;
  int unresolved = 0;
  int filesNotFound = 0;
};

struct LinksRestoreCounts {
  int restored = 0;
  int unresolved = 0;
};

// Each returns an ArchiveResult (archive.h).
int BackupLinks(std::u16string_view archivePath, LinksBackupCounts* counts);
int RestoreLinks(std::u16string_view archivePath, bool clearFirst, LinksRestoreCounts* counts);
void RemoveAllLinks();

}  // namespace qv::tools
