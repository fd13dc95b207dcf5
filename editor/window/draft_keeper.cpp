#include "draft_keeper.h"

#include "party_words.h"
#include "storage/resolved_path.h"
#include "user_messages.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QWidget>
#include <algorithm>

namespace partyforge::window {

using drafts::ChangedField;
using drafts::Draft;
using drafts::DraftField;
using page::PageField;

namespace {

// Long enough that typing a number writes once, short enough that a crash right after an
// edit still finds it kept.
constexpr int kWriteDelayMilliseconds = 400;

bool sameField(const DraftField& a, const DraftField& b) {
    return a.member == b.member && a.field == b.field;
}

} // namespace

DraftKeeper::DraftKeeper(page::MemberPage& page, const PageWidgets& widgets, QTabWidget* tabs,
                         Tell tell, QWidget* window, const QString& directory)
    : QObject(window), page_(page), widgets_(widgets), tabs_(tabs), tell_(std::move(tell)),
      window_(window), store_(directory) {
    writeSoon_.setSingleShot(true);
    writeSoon_.setInterval(kWriteDelayMilliseconds);
    connect(&writeSoon_, &QTimer::timeout, this, [this] { writeNow(true); });
    // Connected after the binding, so the page has run the field's rule when an edit is heard.
    for (QWidget* widget : widgets_) {
        if (auto* edit = qobject_cast<QLineEdit*>(widget))
            connect(edit, &QLineEdit::textChanged, this, &DraftKeeper::edited);
        else if (auto* box = qobject_cast<QComboBox*>(widget))
            connect(box, &QComboBox::activated, this, &DraftKeeper::edited);
    }
}

DraftKeeper::~DraftKeeper() {
    // The page may be gone already; the draft was made at the edit.
    writeNow(false);
}

void DraftKeeper::edited() {
    if (!page_.isLoaded() || pending_.state.isEmpty())
        return;
    pending_.fields =
        drafts::DifferingFields(held_, drafts::ShownNow(page_), pending_.fields + offered_,
                                QDateTime::currentDateTimeUtc());
    unwritten_ = true;
    writeSoon_.start();
}

void DraftKeeper::writeNow(bool tellFailure) {
    writeSoon_.stop();
    if (!unwritten_)
        return;
    unwritten_ = false;
    failure::Failure error;
    if (store_.keep(pending_, &error) || !tellFailure || toldNotKept_)
        return;
    toldNotKept_ = true;
    tell(MessageForDraftNotKept(pending_.state, error));
}

void DraftKeeper::stateLoaded(const QString& path, const party::PartyImage& image,
                              std::int32_t money) {
    writeNow(true); // the state loaded before keeps its draft
    held_ = drafts::ShownByFill(image, money);
    pending_ = Draft{storage::StateKey(path), {}};
    offered_.clear();
    toldNotKept_ = false;
    failure::Failure error;
    const std::optional<Draft> kept = store_.draftOf(pending_.state, &error);
    if (!kept) {
        // A folder refused keeps no draft either: said once, as a draft not kept.
        if (error.kind == failure::FailureKind::DraftNotKept) {
            toldNotKept_ = true;
            tell(MessageForDraftNotKept(path, error));
        } else {
            tell(MessageForUnreadDraft(path, error));
        }
        return;
    }
    // A field whose typed text the state holds by now needs nothing put back.
    QList<DraftField> fields;
    std::copy_if(kept->fields.begin(), kept->fields.end(), std::back_inserter(fields),
                 [this](const DraftField& f) { return held_.text(f.member, f.field) != f.typed; });
    const Answer answer =
        fields.isEmpty() ? Answer::None
                         : ask(fields, drafts::ChangedSince(Draft{pending_.state, fields}, held_));
    if (answer == Answer::None) {
        if (!kept->isEmpty() && !store_.remove(pending_.state, &error))
            tell(MessageForDraftNotRemoved(path, error));
        return;
    }
    if (answer == Answer::Unchanged) {
        const QList<ChangedField> changed =
            drafts::ChangedSince(Draft{pending_.state, fields}, held_);
        fields.removeIf([&](const DraftField& f) {
            return std::any_of(changed.begin(), changed.end(),
                               [&](const ChangedField& c) { return sameField(c.field, f); });
        });
    }
    offered_ = fields;
    putBack(fields);
    edited(); // what is left of the draft, now against the state as loaded
    writeNow(true);
}

void DraftKeeper::stateSaved() {
    writeSoon_.stop();
    unwritten_ = false;
    offered_.clear();
    // What the state holds now: the page's money text and, for each member, what a fill shows.
    held_ = drafts::ShownByFill(page_.image(), 0);
    held_.money = page_.text(PageField::txtLuc);
    pending_.fields.clear();
    failure::Failure error;
    if (!store_.remove(pending_.state, &error))
        tell(MessageForDraftNotRemoved(pending_.state, error));
}

void DraftKeeper::tell(const UserMessage& message) {
    tell_(window_, QMessageBox::Warning, message.text, message.details);
}

DraftKeeper::Answer DraftKeeper::ask(const QList<DraftField>& fields,
                                     const QList<ChangedField>& changed) {
    QList<DraftLine> lines;
    bool someSame = false;
    bool someDiffer = false;
    for (const DraftField& f : fields) {
        DraftLine line{FieldNameOf(f.field), QString(), f.typed, f.loaded, f.made, std::nullopt};
        if (f.member)
            line.member = QCoreApplication::translate("partyforge::window::frmEditor", "Player #%1")
                              .arg(party::memberNumber(*f.member));
        const auto c = std::find_if(changed.begin(), changed.end(),
                                    [&](const ChangedField& c) { return sameField(c.field, f); });
        if (c != changed.end()) {
            line.holds = c->holds;
            someDiffer = true;
        } else {
            someSame = true;
        }
        lines.append(line);
    }

    QMessageBox box(QMessageBox::Question, window_->windowTitle(),
                    QuestionForDraft(pending_.state, lines), QMessageBox::Yes | QMessageBox::No,
                    window_);
    box.setObjectName(QStringLiteral("draftQuestion"));
    QPushButton* unchangedOnly = nullptr;
    if (someSame && someDiffer) {
        unchangedOnly = box.addButton(tr("&Unchanged Only"), QMessageBox::AcceptRole);
        unchangedOnly->setObjectName(QStringLiteral("unchangedOnly"));
    }
    box.setDefaultButton(QMessageBox::Yes);
    box.setEscapeButton(QMessageBox::No);
    box.exec();
    if (box.clickedButton() == box.button(QMessageBox::Yes))
        return Answer::All;
    if (unchangedOnly && box.clickedButton() == unchangedOnly)
        return Answer::Unchanged;
    return Answer::None;
}

void DraftKeeper::putBack(const QList<DraftField>& fields) {
    const int shownTab = tabs_->currentIndex();
    // The member on the screen last, so that its fields end showing the texts as typed.
    QList<DraftField> ordered = fields;
    std::stable_partition(ordered.begin(), ordered.end(), [&](const DraftField& f) {
        return f.member && party::memberNumber(*f.member) - 1 != shownTab;
    });
    for (const DraftField& f : ordered) {
        if (f.member)
            tabs_->setCurrentIndex(party::memberNumber(*f.member) - 1);
        QWidget* widget = widgets_[page::fieldIndex(f.field)];
        // As typed: the binding hears it as an edit, and the field's rule runs.
        if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
            edit->selectAll();
            edit->insert(f.typed);
        } else if (auto* box = qobject_cast<QComboBox*>(widget)) {
            const int index = box->findText(f.typed);
            if (index >= 0) {
                box->setCurrentIndex(index);
                emit box->activated(index);
            }
        }
    }
    tabs_->setCurrentIndex(shownTab);
}

} // namespace partyforge::window
