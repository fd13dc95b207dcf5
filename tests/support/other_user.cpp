/*
 * Checks whether another user, given by uid and gid, can reach a path by the classic mode bits,
 * and runs shell commands as user nobody. WhyUnreachable walks the absolute path and then, if the
 * file exists, its canonical path. Each walk tests search permission on every folder from the root
 * down, then read permission on the file, and run permission too for a program. RunAsNobody starts
 * /bin/sh with BecomeNobody as the child process modifier and puts any timeout, crash or nonzero
 * exit into *why.
 */
#include "other_user.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace partyforge::test {

namespace {

// Whether user uid of group gid has the permission that the owner, group and other bits
// given grant, by the classic mode bits.
bool Permits(const struct stat& info, uid_t uid, gid_t gid, mode_t owner, mode_t group,
             mode_t other) {
    // Only one class of bits applies, as the kernel does it: an owner match decides alone even
    // when the group or other bits would grant more. Supplementary groups are not considered, only
    // gid against the file's group.
    if (info.st_uid == uid)
        return (info.st_mode & owner) != 0;
    if (info.st_gid == gid)
        return (info.st_mode & group) != 0;
    return (info.st_mode & other) != 0;
}

QString WhyUnreachableAlong(const QString& absolute, uid_t uid, gid_t gid, bool program) {
    // For "/a/b/c" the parts are a, b and c, so the loop checks /, /a and /a/b for search
    // permission before each step down; the file itself is left to the checks after the loop.
    const QStringList parts = absolute.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString dir = QStringLiteral("/");
    for (qsizetype i = 0; i < parts.size(); ++i) {
        struct stat info {};
        if (::stat(QFile::encodeName(dir).constData(), &info) != 0)
            return dir + QStringLiteral(" cannot be looked at");
        if (!Permits(info, uid, gid, S_IXUSR, S_IXGRP, S_IXOTH))
            return dir + QStringLiteral(" may not be entered");
        dir = QDir(dir).filePath(parts[i]);
    }
    struct stat info {};
    if (::stat(QFile::encodeName(absolute).constData(), &info) != 0)
        return absolute + QStringLiteral(" cannot be looked at");
    if (!Permits(info, uid, gid, S_IRUSR, S_IRGRP, S_IROTH))
        return absolute + QStringLiteral(" may not be read");
    if (program && !Permits(info, uid, gid, S_IXUSR, S_IXGRP, S_IXOTH))
        return absolute + QStringLiteral(" may not be run");
    return {};
}

} // namespace

void BecomeNobody() {
    ::setgroups(0, nullptr);
    // The supplementary groups and the gid are changed while the process is still privileged,
    // since after setuid it can no longer change its groups. Exit status 125 tells the parent that
    // the switch failed.
    if (::setgid(kNogroup) != 0 || ::setuid(kNobody) != 0)
        ::_exit(125);
}

bool ShareWithEveryone(const QString& path) {
    return QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                           QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                           QFile::ExeOther);
}

bool RunAsNobody(const QString& script, const QString& folder, QString* why) {
    QProcess shell;
    // The modifier runs in the forked child before exec, so only the shell and what it starts
    // become nobody while the test process keeps its identity.
    shell.setChildProcessModifier(BecomeNobody);
    shell.setWorkingDirectory(folder);
    shell.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script});
    // After 60 seconds the shell is killed and waited for again, so that it is reaped before the
    // failure is reported.
    if (!shell.waitForFinished(60000)) {
        shell.kill();
        shell.waitForFinished();
        *why = QStringLiteral("%1 did not end").arg(script);
        return false;
    }
    // A crashed shell counts as a failure even when its exit code reads 0.
    if (shell.exitStatus() == QProcess::NormalExit && shell.exitCode() == 0)
        return true;
    *why = QStringLiteral("%1 as nobody: exit status %2, %3")
               .arg(script)
               .arg(shell.exitCode())
               .arg(QString::fromLocal8Bit(shell.readAllStandardError()));
    return false;
}

QString WhyUnreachable(const QString& path, uid_t uid, gid_t gid, bool program) {
    // Both the path as written and the one its links lead to must be open to the user.
    const QFileInfo file(path);
    QString why = WhyUnreachableAlong(file.absoluteFilePath(), uid, gid, program);
    // canonicalFilePath is empty for a missing file, so the second walk is made only when the file
    // exists; for a missing file the first walk already fails at its final stat.
    if (why.isEmpty() && file.exists())
        why = WhyUnreachableAlong(file.canonicalFilePath(), uid, gid, program);
    return why;
}

} // namespace partyforge::test
