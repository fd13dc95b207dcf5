#pragma once

#include <QString>

namespace partyforge::storage {

// Makes directory and every missing folder above it, each new one private to this user (mode
// 0700); what names the folder in the reason ("backup folder"). Returns false with the reason
// when directory is something else than a folder or cannot be made.
[[nodiscard]] bool MakePrivateFolder(const QString& directory, const QString& what, QString* why);

// The folder sub (such as "backups") of this user's data folder for Partyforge; empty when the
// system names no data folder.
QString UserDataFolder(const QString& sub);

// What the files a folder keeps for the state at statePath begin with: its name, cut to fit a
// file name, and hashDigits hex digits of its full path's hash, so that states of one name in
// different folders stay apart.
QString StateFileStem(const QString& statePath, int hashDigits);

} // namespace partyforge::storage
