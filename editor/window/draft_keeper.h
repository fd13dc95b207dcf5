#pragma once

#include "drafts/draft.h"
#include "drafts/draft_store.h"
#include "drafts/page_texts.h"
#include "page/member_page.h"
#include "page_binding.h"

#include <QList>
#include <QMessageBox>
#include <QObject>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <functional>

class QTabWidget;
class QWidget;

namespace partyforge::window {

struct UserMessage;

// Keeps the page's unsaved edits as a draft of the loaded state, written a moment after each
// edit so that a crash keeps it too, and offers it back at the next load of that state. A draft
// never goes into a state by itself: what the user takes back is put into the fields as typed.
class DraftKeeper : public QObject {
    Q_OBJECT

public:
    using Tell = std::function<void(QWidget* parent, QMessageBox::Icon icon, const QString& text,
                                    const QString& details)>;

    // Hears the user's edits in widgets (bound to page by a PageBinding made before) and puts a
    // draft back through them and the tab strip tabs; tell, over window, says what goes wrong.
    // directory empty: the user's draft folder.
    DraftKeeper(page::MemberPage& page, const PageWidgets& widgets, QTabWidget* tabs, Tell tell,
                QWidget* window, const QString& directory = {});
    // Writes a draft that is still waiting for its moment.
    ~DraftKeeper() override;

    // After a load of the state at path that read image and money: keeps the draft of the state
    // loaded before, then offers this state's draft back.
    void stateLoaded(const QString& path, const party::PartyImage& image, std::int32_t money);
    // After a save of the page into its state: the draft ends.
    void stateSaved();

    const drafts::DraftStore& store() const { return store_; }

private:
    enum class Answer { All, Unchanged, None };

    void edited();
    void writeNow(bool tellFailure);
    Answer ask(const QList<drafts::DraftField>& fields, const QList<drafts::ChangedField>& changed);
    void putBack(const QList<drafts::DraftField>& fields);
    void tell(const UserMessage& message);

    page::MemberPage& page_;
    PageWidgets widgets_;
    QTabWidget* tabs_;
    Tell tell_;
    QWidget* window_;
    drafts::DraftStore store_;
    QTimer writeSoon_;
    drafts::PageTexts held_;            // what the state held when it was loaded or saved
    drafts::Draft pending_;             // what differs now; written when writeSoon_ fires
    QList<drafts::DraftField> offered_; // the draft put back, whose times the fields keep
    bool unwritten_ = false;
    bool toldNotKept_ = false; // told once per load
};

} // namespace partyforge::window
