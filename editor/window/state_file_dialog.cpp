#include "state_file_dialog.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QStringList>

namespace partyforge::window {

namespace {

// The description of kStateFileFilter, for the translations.
constexpr const char* kStateFileDescription =
    QT_TRANSLATE_NOOP("partyforge::window::StateFileDialog", "Snes9x States (*.00*)");

} // namespace

QString QtFileFilter(QStringView pairs) {
    const QList<QStringView> parts = pairs.split(u'|');
    QStringList entries;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString description = parts[i].toString();
        const QString pattern = parts[i + 1].toString();
        const QString shown = QStringLiteral("(%1)").arg(pattern);
        entries << (description.endsWith(shown) ? description
                                                : QStringLiteral("%1 %2").arg(description, shown));
    }
    return entries.join(QStringLiteral(";;"));
}

QString StateFileFilter() {
    const QString pairs = QString::fromUtf16(kStateFileFilter);
    const qsizetype bar = pairs.indexOf(QLatin1Char('|'));
    // The pattern stays as it is: it is what lists the states.
    return QtFileFilter(
        QCoreApplication::translate("partyforge::window::StateFileDialog", kStateFileDescription) +
        pairs.mid(bar));
}

QString ChooseStateFile(QWidget* parent) {
    // No start directory: the dialog opens in the current directory, which the run
    // command sets to the folder of the demo state.
    return QFileDialog::getOpenFileName(parent, QString(), QString(), StateFileFilter());
}

} // namespace partyforge::window
