#include "sequence_progress.h"

#include <QApplication>
#include <QEvent>
#include <QProgressDialog>
#include <QWidget>

namespace partyforge::window {

namespace {

// A sequence shorter than this shows no progress window at all.
constexpr qint64 kShowAfterMilliseconds = 500;

bool isUserInput(QEvent::Type type) {
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Shortcut:
    case QEvent::ShortcutOverride:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
    case QEvent::Close:
        return true;
    default:
        return false;
    }
}

} // namespace

SequenceProgress::SequenceProgress(QWidget* window) : QObject(window), window_(window) {}

SequenceProgress::~SequenceProgress() {
    if (running_)
        qApp->removeEventFilter(this);
}

void SequenceProgress::begin() {
    running_ = true;
    cancelled_ = false;
    clock_.start();
    qApp->installEventFilter(this);
}

void SequenceProgress::end() {
    // Input that reached the application during the sequence's last steps is dropped too.
    QCoreApplication::processEvents();
    qApp->removeEventFilter(this);
    running_ = false;
    delete dialog_;
}

QProgressDialog* SequenceProgress::dialog() const { return dialog_; }

bool SequenceProgress::report(qint64 done, qint64 total) {
    if (!dialog_ && clock_.elapsed() >= kShowAfterMilliseconds) {
        dialog_ = new QProgressDialog(label_, tr("Cancel"), 0, 100, window_);
        dialog_->setObjectName(QStringLiteral("sequenceProgress"));
        dialog_->setWindowTitle(window_->windowTitle());
        dialog_->setWindowModality(Qt::WindowModal);
        dialog_->setAutoClose(false);
        dialog_->setAutoReset(false);
        dialog_->setMinimumDuration(0);
        dialog_->show();
    }
    if (dialog_) {
        if (total > 0) {
            dialog_->setRange(0, 100);
            // The trailer's record is a guess; the bar never claims the end before it comes.
            dialog_->setValue(static_cast<int>(std::min<qint64>(99, done * 100 / total)));
        } else {
            dialog_->setRange(0, 0);
        }
    }
    QCoreApplication::processEvents();
    cancelled_ = cancelled_ || (dialog_ && dialog_->wasCanceled());
    return !cancelled_;
}

bool SequenceProgress::eventFilter(QObject* watched, QEvent* event) {
    if (!running_ || !isUserInput(event->type()))
        return false;
    const auto* widget = qobject_cast<const QWidget*>(watched);
    const bool forProgress = dialog_ && widget && (widget == dialog_ || dialog_->isAncestorOf(widget));
    return !forProgress;
}

} // namespace partyforge::window
