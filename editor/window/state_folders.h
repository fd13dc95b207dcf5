#pragma once

#include <QString>
#include <QStringList>

namespace partyforge::window {

// The folders in which Snes9x and RetroArch keep their states, as their own settings or
// defaults name them for the user ($HOME, $XDG_CONFIG_HOME), each once and only where it is a
// folder now: Snes9x's (the GTK port's chosen state folder, or else the folder of the last ROM
// it opened, beside which it keeps states by default; the Unix port's ~/.snes9x/savestate),
// then RetroArch's (its state folder and the Snes9x core's subfolder in it).
QStringList StateFolders();

// The value of key in section of a Snes9x configuration file (`[Section]`, `Key = value`,
// `#` starts a comment and `##` is one `#`, a value in quotes keeps its blanks), or an empty
// text where the file or the key is missing. Section and key are matched without case.
QString Snes9xSetting(const QString& path, const QString& section, const QString& key);

// The value of key in a RetroArch configuration file (`key = "value"`), or an empty text.
QString RetroArchSetting(const QString& path, const QString& key);

} // namespace partyforge::window
