#pragma once

// For the tests that run a program as another user: the checkout and the build tree may lie
// where that user cannot reach, so what it runs or reads goes into folders it may enter.

#include <QString>
#include <sys/types.h>

namespace partyforge::test {

inline constexpr uid_t kNobody = 65534;
inline constexpr gid_t kNogroup = 65534;

// Makes a child user nobody of group nogroup, between fork and exec; the child exits with
// status 125 when it cannot.
void BecomeNobody();

// Lets every user enter the folder, or run the program, at path (mode 0755); returns false
// when it cannot.
bool ShareWithEveryone(const QString& path);

// Why user uid of group gid cannot reach path: the first folder on the way that the user may
// not search, or path itself when the user may not read it (nor run it, for a program). Returns
// an empty text when the user can.
QString WhyUnreachable(const QString& path, uid_t uid, gid_t gid, bool program = false);

// Runs the shell command script as user nobody in folder, which that user must be able to
// enter, as another user acting on the machine would. Returns false with the reason in *why when
// it does not run to a successful end.
bool RunAsNobody(const QString& script, const QString& folder, QString* why);

} // namespace partyforge::test
