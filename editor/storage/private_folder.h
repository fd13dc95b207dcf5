#pragma once

#include <QString>

namespace partyforge::storage {

// Makes directory and every missing folder above it, each new one private to this user (mode
// 0700); what names the folder in the reason ("backup folder"). Returns false with the reason
// when directory is something else than a folder or cannot be made.
[[nodiscard]] bool MakePrivateFolder(const QString& directory, const QString& what, QString* why);

} // namespace partyforge::storage
