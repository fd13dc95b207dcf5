#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>

class QProgressDialog;
class QWidget;

namespace partyforge::window {

// Keeps a window painted while one of its sequences runs, without letting it act: once the
// sequence has lasted about half a second a progress window over it shows what is being done,
// with Cancel, and input meant for anything else is dropped meanwhile, so that none of it runs
// afterwards either.
class SequenceProgress : public QObject {
    Q_OBJECT

public:
    explicit SequenceProgress(QWidget* window);
    ~SequenceProgress() override;

    // What the next sequence does, as its progress window says it ("Unpacking Game.000…").
    void setLabel(const QString& label) { label_ = label; }

    // The sequence begins and ends; every path through it calls both.
    void begin();
    void end();

    // Shows done of total bytes (total 0: a busy bar) and lets the window paint. Returns false
    // once the user has asked to cancel.
    bool report(qint64 done, qint64 total);

    // Whether the user cancelled the last sequence.
    bool cancelled() const { return cancelled_; }

    // The progress window while it is shown, for tests; nullptr otherwise.
    QProgressDialog* dialog() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* window_;
    QString label_;
    QElapsedTimer clock_;
    QPointer<QProgressDialog> dialog_;
    bool running_ = false;
    bool cancelled_ = false;
};

} // namespace partyforge::window
