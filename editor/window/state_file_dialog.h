#pragma once

#include <QString>
#include <QStringView>

class QWidget;

namespace partyforge::window {

// The open dialog's filter as the editor has always written it: description|pattern pairs.
inline constexpr char16_t kStateFileFilter[] = u"Snes9x States (*.00*)|*.00*";

// The open dialog's filter in Qt's form, its description in the user's language.
QString StateFileFilter();

// Turns description|pattern pairs into Qt's "description (pattern);;..." form; a description
// that already ends in its pattern in parentheses is taken as it is.
QString QtFileFilter(QStringView pairs);

// Shows the open dialog over parent with the state file filter; returns the chosen path, or
// an empty string when the user cancels or the dialog fails.
QString ChooseStateFile(QWidget* parent);

} // namespace partyforge::window
