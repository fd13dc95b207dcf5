#include "editor_window.h"

#include "about_window.h"
#include "accessible_controls.h"
#include "draft_keeper.h"
#include "main_window_layout.h"
#include "party_words.h"
#include "restore_dialog.h"
#include "state/state_backups.h"
#include "state_file_dialog.h"
#include "twips.h"
#include "window_look.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QUrl>
#include <algorithm>
#include <array>

namespace partyforge::window {

using page::PageField;
using namespace layout;

frmEditor::frmEditor(EditorServices services, QWidget* parent)
    : QMainWindow(parent), services_(std::move(services)) {
    // Sequences run under the progress window, which hears how far they are; the caller's
    // own callbacks run as they are, in the sequence's thread.
    progress_ = new SequenceProgress(this);
    state::SequenceSettings& settings = services_.settings;
    settings.progress = [this, progress = std::move(settings.progress)](qint64 done, qint64 total) {
        const bool go = progress_->report(done, total);
        return (!progress || progress(done, total)) && go;
    };
    if (!services_.chooseStateFile)
        services_.chooseStateFile = ChooseStateFile;
    if (!services_.chooseBackup)
        services_.chooseBackup = ChooseBackup;
    if (!services_.tell)
        services_.tell = [](QWidget* parent, QMessageBox::Icon icon, const QString& text,
                            const QString& details) {
            QMessageBox box(icon, parent->windowTitle(), text, QMessageBox::Ok, parent);
            if (!details.isEmpty())
                box.setDetailedText(details);
            box.exec();
        };
    if (!services_.tellOffering)
        services_.tellOffering = [](QWidget* parent, QMessageBox::Icon icon, const QString& text,
                                    const QString& details, const QString& offer) {
            QMessageBox box(icon, parent->windowTitle(), text, QMessageBox::Ok, parent);
            if (!details.isEmpty())
                box.setDetailedText(details);
            const QPushButton* take = box.addButton(offer, QMessageBox::ActionRole);
            box.setDefaultButton(QMessageBox::Ok);
            box.exec();
            return box.clickedButton() == take;
        };
    if (!services_.confirm)
        services_.confirm = [](QWidget* parent, const QString& question) {
            return QMessageBox::question(parent, parent->windowTitle(), question,
                                         QMessageBox::Yes | QMessageBox::No,
                                         QMessageBox::No) == QMessageBox::Yes;
        };

    InstallAccessibleControls();
    setObjectName(QStringLiteral("frmEditor"));
    caption_ = tr("Arkhaven Editor v1.0 Snes9x");
    setWindowTitle(caption_);
    setWindowIcon(ProgramIcon());
    // A fixed border: minimize and close, no maximize, no resizing.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);

    setAcceptDrops(true);
    buildMenu();
    buildClientArea();
    connect(&page_, &page::MemberPage::loadedChanged, this, [this](bool loaded) {
        if (loaded)
            showLoaded();
    });
    connect(&page_, &page::MemberPage::edited, this, [this] {
        edited_ = true;
        updateModified();
    });

    layout()->setSizeConstraint(QLayout::SetFixedSize);
    adjustSize();
    if (const QScreen* s = screen())
        move(s->availableGeometry().center() - rect().center());
}

void frmEditor::buildMenu() {
    QMenu* mnuFile = menuBar()->addMenu(tr("&File"));
    mnuFile->setObjectName(QStringLiteral("mnuFile"));

    QAction* load = mnuFile->addAction(tr("&Load"));
    load->setObjectName(QStringLiteral("mnuFileLoad"));
    load->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    connect(load, &QAction::triggered, this, &frmEditor::Load);

    mnuFileSave_ = mnuFile->addAction(tr("&Save"));
    mnuFileSave_->setObjectName(QStringLiteral("mnuFileSave"));
    mnuFileSave_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    mnuFileSave_->setEnabled(false);
    connect(mnuFileSave_, &QAction::triggered, this, &frmEditor::Save);

    mnuFileRestore_ = mnuFile->addAction(tr("&Restore Backup…"));
    mnuFileRestore_->setObjectName(QStringLiteral("mnuFileRestore"));
    connect(mnuFileRestore_, &QAction::triggered, this, &frmEditor::Restore);

    mnuFile->addSeparator()->setObjectName(QStringLiteral("mnuFileSep2"));

    QAction* exit = mnuFile->addAction(tr("&Exit"));
    exit->setObjectName(QStringLiteral("mnuFileExit"));
    connect(exit, &QAction::triggered, this, &frmEditor::Exit);

    // About is a command on the menu bar itself, without a drop-down.
    QAction* about = menuBar()->addAction(tr("&About"));
    about->setObjectName(QStringLiteral("mnuFileAbout"));
    connect(about, &QAction::triggered, this, &frmEditor::About);
}

void frmEditor::buildClientArea() {
    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    client->setFixedSize(TwipsToPixels(kClientWidth), TwipsToPixels(kClientHeight));
    client->setFont(EditorFont());
    setCentralWidget(client);

    tbsOptions_ = new QTabWidget(client);
    tbsOptions_->setObjectName(QStringLiteral("tbsOptions"));
    tbsOptions_->setGeometry(TwipsRectToPixels(120, 120, 5415, 4815));
    for (int i = 1; i <= 3; ++i)
        tbsOptions_->addTab(new QWidget, tr("Player #%1").arg(i));
    tbsOptions_->setCurrentIndex(0);

    // The page lies over the tab strip's client area: one page for all three tabs.
    picOptions_ = new QWidget(client);
    picOptions_->setObjectName(QStringLiteral("picOptions"));
    picOptions_->setGeometry(TwipsRectToPixels(240, 600, 5055, 4215));
    picOptions_->raise();
    picOptions_->setEnabled(false);

    const PageWidgets widgets = buildPage(picOptions_);
    new PageBinding(page_, widgets, this);
    drafts_ = new DraftKeeper(page_, widgets, tbsOptions_, services_.tell, this);

    QWidget* previous = widgets[page::fieldIndex(kTabOrder.front())];
    for (std::size_t i = 1; i < kTabOrder.size(); ++i) {
        QWidget* next = widgets[page::fieldIndex(kTabOrder[i])];
        setTabOrder(previous, next);
        previous = next;
    }
    setTabOrder(previous, tbsOptions_);

    connect(tbsOptions_, &QTabWidget::currentChanged, &page_, &page::MemberPage::selectTab);
    // The fill of a member can change the image too, where it caps a stored value.
    connect(tbsOptions_, &QTabWidget::currentChanged, this, &frmEditor::updateModified);

    // The keys of tabbed windows elsewhere switch the member from any field too; the page is
    // no child of the tab strip, which would hear them only while it has the focus itself.
    const auto switchKeys = [this](std::initializer_list<QKeySequence> keys, int step) {
        auto* action = new QAction(this);
        action->setShortcuts(QList<QKeySequence>(keys));
        addAction(action);
        connect(action, &QAction::triggered, this, [this, step] {
            const int count = tbsOptions_->count();
            tbsOptions_->setCurrentIndex((tbsOptions_->currentIndex() + step + count) % count);
        });
    };
    switchKeys({QKeySequence(Qt::CTRL | Qt::Key_Tab), QKeySequence(Qt::CTRL | Qt::Key_PageDown)},
               1);
    switchKeys({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab),
                QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab),
                QKeySequence(Qt::CTRL | Qt::Key_PageUp)},
               -1);
}

PageWidgets frmEditor::buildPage(QWidget* picOptions) {
    PageWidgets widgets{};
    for (const FieldPlace& place : kFieldPlaces) {
        const page::PageFieldInfo& info = page::pageFieldInfo(place.field);
        QWidget* widget;
        if (info.rule == page::FieldRule::Class) {
            auto* box = new QComboBox(picOptions);
            for (std::size_t entry = 0; entry < page::kClassEntries.size(); ++entry)
                box->addItem(ClassEntryText(entry));
            box->setEditable(false);
            box->setCurrentIndex(-1);
            widget = box;
        } else {
            auto* edit = new QLineEdit(picOptions);
            if (info.rule == page::FieldRule::Name)
                edit->setMaxLength(page::kNameMaxLength);
            widget = edit;
        }
        widget->setObjectName(Latin1Text(info.name));
        widget->setAccessibleName(AccessibleNameOf(place));
        QRect box = TwipsRectToPixels(place.left, place.top, place.width, place.height);
        // The longest class entry needs a few pixels more than the form's width gives it.
        if (info.rule == page::FieldRule::Class)
            box.setWidth(std::max(box.width(), widget->sizeHint().width()));
        widget->setGeometry(box);
        widgets[page::fieldIndex(place.field)] = widget;
    }

    for (std::size_t i = 0; i < kLabels.size(); ++i) {
        const LabelPlace& place = kLabels[i];
        auto* label = new QLabel(LabelText(i), picOptions);
        label->setObjectName(QStringLiteral("Label1_%1").arg(i));
        // Sized to its text: the widths were measured for Arial, whose rendering here can be
        // a pixel wider, which would cut off a label's colon.
        QRect box = TwipsRectToPixels(place.left, place.top, place.width, kLabelHeight);
        box.setWidth(std::max(box.width(), label->sizeHint().width()));
        label->setGeometry(box);
        label->lower(); // a widened label stays behind the field beside it
    }
    for (std::size_t i = 0; i < kLineTops.size(); ++i) {
        auto* line = new QFrame(picOptions);
        line->setObjectName(QStringLiteral("Line1_%1").arg(i));
        line->setFrameShape(QFrame::HLine);
        line->setFrameShadow(QFrame::Plain);
        line->setLineWidth(1);
        // A frame of three pixels draws its line in the middle; a one-pixel frame can lose
        // its line on screens scaled by a fraction.
        line->setGeometry(TwipsToPixels(0), TwipsToPixels(kLineTops[i]) - 1,
                          TwipsToPixels(kLineWidth), 3);
    }
    return widgets;
}

void frmEditor::showLoaded() {
    picOptions_->setEnabled(true);
    mnuFileSave_->setEnabled(true);
}

void frmEditor::showTitle() {
    if (loadedStatePath_.isEmpty()) {
        setWindowTitle(caption_);
        return;
    }
    setWindowFilePath(loadedStatePath_);
    // "[*]" is where Qt puts the mark of unsaved changes; one in the name itself stays text.
    QString name = QFileInfo(loadedStatePath_).fileName();
    name.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
    setWindowTitle(QStringLiteral("%1[*] — %2").arg(name, caption_));
}

void frmEditor::updateModified() {
    if (loadedStatePath_.isEmpty())
        return;
    setWindowModified(edited_ || page_.image() != savedImage_ || page_.moneyValue() != savedMoney_);
}

void frmEditor::Load() {
    const QString path = services_.chooseStateFile(this);
    if (!path.isEmpty())
        LoadPath(path);
}

namespace {

// The one local file that a drag carries, or an empty text.
QString droppedFile(const QMimeData* data) {
    if (!data || !data->hasUrls() || data->urls().size() != 1 ||
        !data->urls().front().isLocalFile())
        return QString();
    return data->urls().front().toLocalFile();
}

} // namespace

void frmEditor::dragEnterEvent(QDragEnterEvent* event) {
    if (!droppedFile(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void frmEditor::dropEvent(QDropEvent* event) {
    const QString path = droppedFile(event->mimeData());
    if (path.isEmpty())
        return;
    event->acceptProposedAction();
    LoadPath(path);
}

void frmEditor::LoadPath(const QString& path) {
    loadState(path, false);
}

void frmEditor::loadState(const QString& path, bool overLimitTold) {
    state::LoadedState loaded;
    // On a failure the page, Save, the loaded path and the image stay on the earlier state,
    // so no save can write one state's party into another file.
    if (!runCommand(Command::Load, path, [&](failure::Failure* error) {
            return state::LoadState(path, services_.settings, loaded, error);
        }))
        return;
    loadedStatePath_ = path;
    restorePath_ = path;
    savedImage_ = loaded.image;
    savedMoney_ = loaded.money;
    edited_ = false;
    showTitle();
    // Enables the page and Save, then fills the page for the selected tab.
    page_.acceptLoadedState(loaded.image, loaded.money);
    updateModified();
    // A state whose bytes are no party of the game is shown, but never saved into unasked.
    constexpr int kValuesTold = 6; // the rest under "Show Details…"
    doubtedParty_ =
        loaded.check.holdsNoParty ? DescribeOutliers(loaded.check, kValuesTold) : QString();
    if (!doubtedParty_.isEmpty()) {
        const UserMessage message = MessageForDoubtedParty(
            path, doubtedParty_,
            loaded.layout.description() + QLatin1Char('\n') + DescribeOutliers(loaded.check));
        services_.tell(this, QMessageBox::Warning, message.text, message.details);
    }
    // The warning has said that the file was left as it is.
    const bool toldByWarning =
        loaded.notice.kind == state::NoticeKind::HoldsNoParty && !doubtedParty_.isEmpty();
    if (!toldByWarning &&
        (!overLimitTold || loaded.notice.kind != state::NoticeKind::BackupsOverLimit))
        tellNotice(Command::Load, path, loaded.notice);
    drafts_->stateLoaded(path, loaded.image, loaded.money);
}

void frmEditor::Save() {
    if (!page_.isLoaded() || loadedStatePath_.isEmpty())
        return;
    if (!doubtedParty_.isEmpty()) {
        if (!services_.confirm(this, QuestionForDoubtedSave(loadedStatePath_, doubtedParty_)))
            return;
        doubtedParty_.clear(); // asked once for this load
    }
    state::SequenceNotice notice;
    const party::PartyImage image = page_.image();
    const double money = page_.moneyValue();
    if (!runCommand(Command::Save, loadedStatePath_, [&](failure::Failure* error) {
            return state::SaveState(loadedStatePath_, image, money, services_.settings, error,
                                    &notice);
        }))
        return;
    savedImage_ = image;
    savedMoney_ = money;
    edited_ = false;
    updateModified();
    drafts_->stateSaved();
    tellNotice(Command::Save, loadedStatePath_, notice);
}

bool frmEditor::runCommand(Command command, const QString& path,
                           const std::function<bool(failure::Failure*)>& job) {
    const QString file = QFileInfo(path).fileName();
    QString label;
    switch (command) {
    case Command::Load:
        label = tr("Unpacking %1…").arg(file);
        break;
    case Command::Save:
        label = tr("Writing %1…").arg(file);
        break;
    case Command::Restore:
        label = tr("Restoring %1…").arg(file);
        break;
    }
    failure::Failure error;
    bool ok = false;
    progress_->run(label, [&] { ok = job(&error); });
    if (!ok) {
        // A cancel needs no message.
        if (error.kind != failure::FailureKind::Cancelled)
            tellFailure(command, path, error);
        return false;
    }
    tellCancelTooLate(command, path);
    return true;
}

void frmEditor::tellFailure(Command command, const QString& statePath,
                            const failure::Failure& failure) {
    const QString programDirectory = services_.settings.programDirectory.isEmpty()
                                         ? QCoreApplication::applicationDirPath()
                                         : services_.settings.programDirectory;
    const UserMessage message = MessageForFailure(command, statePath, failure, programDirectory);
    // A state that cannot be read as it is may have been readable before: its backups are
    // offered at once, and stay within reach of Restore Backup… afterwards.
    bool unreadable = false;
    switch (failure.kind) {
    case failure::FailureKind::StateDamaged:
    case failure::FailureKind::StateTooShort:
    case failure::FailureKind::NoRamBlock:
    case failure::FailureKind::RamBlockTooShort:
        unreadable = command == Command::Load;
        break;
    default:
        break;
    }
    const std::optional<QList<backups::Backup>> backups =
        unreadable ? state::BackupsOfState(statePath, services_.settings) : std::nullopt;
    if (!backups || backups->isEmpty()) {
        services_.tell(this, QMessageBox::Warning, message.text, message.details);
        return;
    }
    restorePath_ = statePath;
    if (services_.tellOffering(this, QMessageBox::Warning, message.text, message.details,
                               mnuFileRestore_->text()))
        restoreState(statePath);
}

void frmEditor::tellCancelTooLate(Command command, const QString& statePath) {
    if (!progress_->cancelled())
        return;
    const UserMessage message = MessageForCancelTooLate(command, statePath);
    services_.tell(this, QMessageBox::Information, message.text, message.details);
}

void frmEditor::tellNotice(Command command, const QString& statePath,
                           const state::SequenceNotice& notice) {
    if (notice.kind == state::NoticeKind::None)
        return;
    const UserMessage message = MessageForNotice(statePath, notice, command);
    services_.tell(this, QMessageBox::Information, message.text, message.details);
}

void frmEditor::Restore() {
    const QString path = restorePath_.isEmpty() ? services_.chooseStateFile(this) : restorePath_;
    if (!path.isEmpty())
        restoreState(path);
}

void frmEditor::restoreState(const QString& path) {
    failure::Failure error;
    const std::optional<QList<backups::Backup>> backups =
        state::BackupsOfState(path, services_.settings, &error);
    if (!backups) {
        const UserMessage message = MessageForUnlistedBackups(path, error);
        services_.tell(this, QMessageBox::Warning, message.text, message.details);
        return;
    }
    if (backups->isEmpty()) {
        const UserMessage message = MessageForNoBackups(path);
        services_.tell(this, QMessageBox::Information, message.text, message.details);
        return;
    }
    const std::optional<backups::Backup> chosen =
        services_.chooseBackup(this, path, *backups, services_.settings);
    if (!chosen)
        return;
    state::SequenceNotice notice;
    if (!runCommand(Command::Restore, path, [&](failure::Failure* error) {
            return state::RestoreBackup(path, *chosen, services_.settings, error, &notice);
        }))
        return;
    tellNotice(Command::Restore, path, notice);
    // The page shows what the state holds now; the limit is told once.
    loadState(path, notice.kind == state::NoticeKind::BackupsOverLimit);
}

void frmEditor::Exit() {
    close();
}

void frmEditor::About() {
    frmAbout about(this);
    about.exec();
}

} // namespace partyforge::window
