#include "party_comparison.h"

#include "party/value_codecs.h"

namespace partyforge::page {

using party::Member;

std::vector<ComparedField> PartyComparison::differences() const {
    std::vector<ComparedField> differ;
    for (const ComparedField& compared : fields)
        if (compared.differs())
            differ.push_back(compared);
    return differ;
}

QString ShownText(const party::PartyImage& image, Member m, PageField f) {
    const PageFieldInfo& info = pageFieldInfo(f);
    switch (info.rule) {
    case FieldRule::Name: {
        QString name = party::UnpackName(party::NameFieldText(image.nameField(m)));
        const qsizetype nul = name.indexOf(QChar(u'\0'));
        if (nul >= 0)
            name.truncate(nul);
        return name;
    }
    case FieldRule::Experience:
        return QString::number(
            party::JoinExperience(static_cast<std::int16_t>(image.field(m, RecordField::ExpHigh)),
                                  static_cast<std::uint16_t>(image.field(m, RecordField::ExpLow))));
    case FieldRule::Numeric:
        return QString::number(image.field(m, *info.record));
    case FieldRule::Class: {
        const auto stored = static_cast<std::size_t>(image.field(m, *info.record));
        if (stored < kClassEntries.size())
            return QString::fromLatin1(kClassEntries[stored].data(),
                                       static_cast<qsizetype>(kClassEntries[stored].size()));
        return QString::number(stored);
    }
    case FieldRule::Money:
        break;
    }
    return {};
}

QString ShownMoney(std::int32_t money) {
    return QString::number(money);
}

PartyComparison CompareParties(const ShownParty& oldParty, const ShownParty& newParty) {
    PartyComparison comparison;
    const auto add = [&comparison](std::optional<Member> m, PageField f, QString oldText,
                                   QString newText) {
        comparison.fields.push_back({m, f, std::move(oldText), std::move(newText)});
        if (comparison.fields.back().differs())
            ++comparison.differing;
    };
    for (const Member m : party::kMembers)
        for (const PageFieldInfo& info : kPageFields)
            if (info.rule != FieldRule::Money)
                add(m, info.field, ShownText(oldParty.image, m, info.field),
                    ShownText(newParty.image, m, info.field));
    add(std::nullopt, PageField::txtLuc, ShownMoney(oldParty.money), ShownMoney(newParty.money));
    return comparison;
}

} // namespace partyforge::page
