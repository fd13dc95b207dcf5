#pragma once

#include "page/member_page.h"
#include "page_binding.h"
#include "state/state_sequence.h"

#include <QMainWindow>
#include <QMessageBox>
#include <QString>

#include <functional>

class QAction;
class QTabWidget;
class QWidget;

namespace partyforge::window {

// What the main window takes from outside, so that tests can stand in for the dialogs.
struct EditorServices {
    // Where the converter lies and how long to wait for it; started/finished run inside the
    // busy pointer.
    state::SequenceSettings settings;
    // Returns the state path chosen by the user, empty on a cancel; empty: the open dialog.
    std::function<QString(QWidget* parent)> chooseStateFile;
    // Tells the user something; empty: a message box over the main window.
    std::function<void(QWidget* parent, QMessageBox::Icon icon, const QString& text)> tell;
};

// The main window: menu, tab strip and the member page bound to its model.
class frmEditor : public QMainWindow {
    Q_OBJECT

public:
    explicit frmEditor(EditorServices services = {}, QWidget* parent = nullptr);

    const page::MemberPage& memberPage() const { return page_; }
    // The state file the last successful load read; empty before it.
    QString loadedStatePath() const { return loadedStatePath_; }

    // The commands of the menu.
    void Load();
    void Save();
    void Exit();
    void About();

private:
    void buildMenu();
    void buildClientArea();
    PageWidgets buildPage(QWidget* picOptions);
    void showLoaded();
    void busy(bool on, const std::function<void()>& also);

    EditorServices services_;
    page::MemberPage page_;
    QString loadedStatePath_;

    QAction* mnuFileSave_ = nullptr;
    QTabWidget* tbsOptions_ = nullptr;
    QWidget* picOptions_ = nullptr;
};

} // namespace partyforge::window
