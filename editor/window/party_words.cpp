#include "party_words.h"

#include "page/page_fields.h"

#include <QCoreApplication>
#include <QStringList>
#include <algorithm>
#include <array>
#include <string_view>

namespace partyforge::window {

namespace {

struct PartyWords {
    Q_DECLARE_TR_FUNCTIONS(PartyWords)
};

// The entries of `cboClass` as the user reads them; their number stays first, as the class
// rule reads it.
constexpr std::array<const char*, page::kClassEntries.size()> kClassWords = {
    QT_TRANSLATE_NOOP("PartyWords", "0-Fighter"), QT_TRANSLATE_NOOP("PartyWords", "1-Grappler"),
    QT_TRANSLATE_NOOP("PartyWords", "2-Thief"),   QT_TRANSLATE_NOOP("PartyWords", "3-Magician"),
    QT_TRANSLATE_NOOP("PartyWords", "4-Cleric"),  QT_TRANSLATE_NOOP("PartyWords", "5-Amazoness"),
};

constexpr bool classWordsAreTheEntries() {
    for (std::size_t i = 0; i < kClassWords.size(); ++i)
        if (std::string_view(kClassWords[i]) != page::kClassEntries[i])
            return false;
    return true;
}
static_assert(classWordsAreTheEntries(), "kClassWords must be kClassEntries");

QString nameOf(const party::PartyOutlier& outlier) {
    if (outlier.range == party::PartyRange::Experience)
        return PartyWords::tr("Exp");
    if (outlier.range == party::PartyRange::Money)
        return PartyWords::tr("money");
    return outlier.field ? FieldNameOf(*outlier.field) : QString();
}

} // namespace

QString Latin1Text(std::string_view s) {
    return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size()));
}

QString LabelText(std::size_t index) {
    return QCoreApplication::translate("partyforge::window::frmEditor",
                                       layout::kLabels.at(index).caption);
}

QString ClassEntryText(std::size_t index) {
    return QCoreApplication::translate("PartyWords", kClassWords.at(index));
}

QString ShownWords(page::PageField f, const QString& shown) {
    if (f != page::PageField::cboClass)
        return shown;
    for (std::size_t i = 0; i < page::kClassEntries.size(); ++i)
        if (shown == Latin1Text(page::kClassEntries[i]))
            return ClassEntryText(i);
    return shown; // a stored class without an entry shows as its number
}

QString AccessibleNameOf(const layout::FieldPlace& place) {
    QString name = LabelText(place.label);
    if (name.endsWith(QLatin1Char(':')))
        name.chop(1);
    if (place.side == layout::LabelSide::Left)
        name = QCoreApplication::translate("partyforge::window::frmEditor", "%1 left",
                                           "the left box of a pair")
                   .arg(name);
    else if (place.side == layout::LabelSide::Right)
        name = QCoreApplication::translate("partyforge::window::frmEditor", "%1 right",
                                           "the right box of a pair")
                   .arg(name);
    return name;
}

QString FieldNameOf(party::RecordField f) {
    for (const page::PageFieldInfo& info : page::kPageFields)
        if (info.record == f)
            return FieldNameOf(info.field);
    return {};
}

QString FieldNameOf(page::PageField f) {
    for (const layout::FieldPlace& place : layout::kFieldPlaces)
        if (place.field == f)
            return AccessibleNameOf(place);
    return {};
}

QString DescribeOutliers(const party::PartyCheck& check, int most) {
    if (check.allZero)
        return PartyWords::tr("its names and records are all zero");
    QStringList members;
    QStringList values;
    std::optional<party::Member> current;
    const auto close = [&] {
        if (values.isEmpty())
            return;
        members.append(current ? PartyWords::tr("member %1: %2")
                                     .arg(QString::number(party::memberNumber(*current)),
                                          values.join(QStringLiteral(", ")))
                               : values.join(QStringLiteral(", ")));
        values.clear();
    };
    int told = 0;
    for (const party::PartyOutlier& outlier : check.outliers) {
        if (most > 0 && told++ == most)
            break;
        if (outlier.member != current) {
            close();
            current = outlier.member;
        }
        const party::RangeLimits limits = party::LimitsOf(outlier.range);
        values.append(PartyWords::tr("%1 %2 (%3 to %4)")
                          .arg(nameOf(outlier), QString::number(outlier.value),
                               QString::number(limits.min), QString::number(limits.max)));
    }
    close();
    const qsizetype left = check.outliers.size() - std::min<qsizetype>(told, check.outliers.size());
    QString text = members.join(QStringLiteral("; "));
    if (most > 0 && left > 0)
        text = PartyWords::tr("%1 and %n more", nullptr, static_cast<int>(left)).arg(text);
    return text;
}

} // namespace partyforge::window
