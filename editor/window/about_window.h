#pragma once

#include <QDialog>
#include <QString>

namespace partyforge::window {

// The About text: seventeen lines, each ending in CR LF, the last one included.
QString AboutText();

// The About window: title, remarks and credits in white on black. It has no commands;
// its close control ends it.
class frmAbout : public QDialog {
    Q_OBJECT

public:
    // A modal window owned by owner, placed over its centre when shown.
    explicit frmAbout(QWidget* owner);
};

} // namespace partyforge::window
