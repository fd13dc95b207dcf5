/*
 * Failure-message printers for Qt values, with texts quoted and lists bracketed.
 */
#include "qt_printers.h"

void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

void PrintTo(const QStringList& texts, std::ostream* os) {
    *os << '[' << texts.join(QStringLiteral(", ")).toStdString() << ']';
}

// 20 bytes print as "20 bytes: ", the first 16 in spaced hex, then " ...".
void PrintTo(const QByteArray& bytes, std::ostream* os) {
    *os << bytes.size() << " bytes: " << bytes.left(16).toHex(' ').toStdString()
        << (bytes.size() > 16 ? " ..." : "");
}
