#include "state_file_dialog.h"

#include <QFileDialog>
#include <QStringList>

namespace partyforge::window {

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

QString ChooseStateFile(QWidget* parent) {
    // No start directory: the dialog opens in the current directory, which the run
    // command sets to the folder of the demo state.
    return QFileDialog::getOpenFileName(parent, QString(), QString(),
                                        QtFileFilter(kStateFileFilter));
}

} // namespace partyforge::window
