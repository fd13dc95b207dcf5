#include "editor_window.h"

#include "about_window.h"
#include "state_file_dialog.h"
#include "twips.h"
#include "window_look.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QTabWidget>

#include <algorithm>
#include <array>

namespace partyforge::window {

using page::PageField;

namespace {

struct FieldPlace {
    PageField field;
    int left, top, width, height; // twips, in page coordinates
};

constexpr std::array<FieldPlace, page::kPageFieldCount> kFieldPlaces = {{
    {PageField::txtLevel, 480, 0, 495, 255},
    {PageField::cboClass, 1920, 0, 1335, 330},
    {PageField::txtName, 3960, 0, 1095, 255},
    {PageField::txtHPL, 480, 720, 615, 255},
    {PageField::txtHPR, 1200, 720, 615, 255},
    {PageField::txtMPL, 3720, 720, 615, 255},
    {PageField::txtMPR, 4440, 720, 615, 255},
    {PageField::txtStr, 480, 1440, 495, 255},
    {PageField::txtAgl, 1800, 1440, 495, 255},
    {PageField::txtVit, 3120, 1440, 495, 255},
    {PageField::txtInt, 4560, 1440, 495, 255},
    {PageField::txtSpirit, 480, 1920, 495, 255},
    {PageField::txtLuck, 1800, 1920, 495, 255},
    {PageField::txtExp, 3000, 1920, 2055, 255},
    {PageField::txtATKL, 840, 2640, 615, 255},
    {PageField::txtATKR, 1680, 2640, 615, 255},
    {PageField::txtDefL, 3720, 2640, 615, 255},
    {PageField::txtDefR, 4440, 2640, 615, 255},
    {PageField::txtEvdRateL, 840, 3120, 615, 255},
    {PageField::txtEvdRateR, 1680, 3120, 615, 255},
    {PageField::txtMagDefL, 3720, 3120, 615, 255},
    {PageField::txtMagDefR, 4440, 3120, 615, 255},
    {PageField::txtLuc, 480, 3840, 1815, 255},
}};

struct LabelPlace {
    const char* caption;
    int left, top, width; // twips, in page coordinates
};

inline constexpr int kLabelHeight = 210;

// The control array Label1, by index.
constexpr std::array<LabelPlace, 18> kLabels = {{
    {"Level:", 0, 0, 435},
    {"Class:", 1320, 0, 450},
    {"Exp:", 2640, 1920, 315},
    {"Str:", 0, 1440, 255},
    {"Agl:", 1320, 1440, 285},
    {"Vit:", 2640, 1440, 240},
    {"Int:", 4080, 1440, 210},
    {"Spirit:", 0, 1920, 405},
    {"Luck:", 1320, 1920, 390},
    {"Attack:", 0, 2640, 510},
    {"Evd Rate:", 0, 3120, 690},
    {"Defense:", 2880, 2640, 660},
    {"Mag Def:", 2880, 3120, 645},
    {"Name:", 3480, 0, 450},
    {"Luc:", 0, 3840, 315},
    {"partyforge.example.org", 3360, 3960, 1695},
    {"HP:", 0, 720, 240},
    {"MP:", 3240, 720, 255},
}};

// The control array Line1, by index: horizontal lines across the page.
constexpr std::array<int, 4> kLineTops = {480, 2400, 3600, 1200};
inline constexpr int kLineWidth = 5160;

// The Tab key's way through the page; the tab strip follows the last field.
constexpr std::array<PageField, page::kPageFieldCount> kTabOrder = {
    PageField::txtMPR,      PageField::txtMPL,      PageField::txtHPR,   PageField::txtHPL,
    PageField::txtLuc,      PageField::txtName,     PageField::txtMagDefR, PageField::txtMagDefL,
    PageField::txtDefR,     PageField::txtDefL,     PageField::txtEvdRateR, PageField::txtEvdRateL,
    PageField::txtATKR,     PageField::txtATKL,     PageField::txtLuck,  PageField::txtSpirit,
    PageField::txtInt,      PageField::txtVit,      PageField::txtAgl,   PageField::txtStr,
    PageField::txtExp,      PageField::cboClass,    PageField::txtLevel,
};

inline constexpr int kClientWidth = 5670;
inline constexpr int kClientHeight = 5085;

std::size_t slot(PageField f) { return static_cast<std::size_t>(f); }

QString qs(std::string_view s) { return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size())); }

} // namespace

frmEditor::frmEditor(EditorServices services, QWidget* parent)
    : QMainWindow(parent), services_(std::move(services)), settings_(services_.settings) {
    if (settings_.programDirectory.isEmpty())
        settings_.programDirectory = QCoreApplication::applicationDirPath();
    const auto started = services_.settings.started;
    const auto finished = services_.settings.finished;
    settings_.started = [this, started] { busy(true, started); };
    settings_.finished = [this, finished] { busy(false, finished); };
    if (!services_.chooseStateFile)
        services_.chooseStateFile = ChooseStateFile;
    if (!services_.tell)
        services_.tell = [](QWidget* parent, QMessageBox::Icon icon, const QString& text) {
            QMessageBox box(icon, parent->windowTitle(), text, QMessageBox::Ok, parent);
            box.exec();
        };

    setObjectName(QStringLiteral("frmEditor"));
    setWindowTitle(QStringLiteral("Arkhaven Editor v1.0 Snes9x"));
    setWindowIcon(ProgramIcon());
    // A fixed border: minimize and close, no maximize, no resizing.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);

    buildMenu();
    buildClientArea();
    connect(&page_, &page::MemberPage::loadedChanged, this, [this](bool loaded) {
        if (loaded)
            showLoaded();
    });

    layout()->setSizeConstraint(QLayout::SetFixedSize);
    adjustSize();
    if (const QScreen* s = screen())
        move(s->availableGeometry().center() - rect().center());
}

void frmEditor::buildMenu() {
    QMenu* mnuFile = menuBar()->addMenu(QStringLiteral("&File"));
    mnuFile->setObjectName(QStringLiteral("mnuFile"));

    QAction* load = mnuFile->addAction(QStringLiteral("&Load"));
    load->setObjectName(QStringLiteral("mnuFileLoad"));
    load->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    connect(load, &QAction::triggered, this, &frmEditor::Load);

    mnuFileSave_ = mnuFile->addAction(QStringLiteral("&Save"));
    mnuFileSave_->setObjectName(QStringLiteral("mnuFileSave"));
    mnuFileSave_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    mnuFileSave_->setEnabled(false);
    connect(mnuFileSave_, &QAction::triggered, this, &frmEditor::Save);

    mnuFile->addSeparator()->setObjectName(QStringLiteral("mnuFileSep2"));

    QAction* exit = mnuFile->addAction(QStringLiteral("&Exit"));
    exit->setObjectName(QStringLiteral("mnuFileExit"));
    connect(exit, &QAction::triggered, this, &frmEditor::Exit);

    // About is a command on the menu bar itself, without a drop-down.
    QAction* about = menuBar()->addAction(QStringLiteral("&About"));
    about->setObjectName(QStringLiteral("mnuFileAbout"));
    connect(about, &QAction::triggered, this, &frmEditor::About);
}

void frmEditor::buildClientArea() {
    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    client->setFixedSize(Twips(kClientWidth), Twips(kClientHeight));
    client->setFont(EditorFont());
    setCentralWidget(client);

    tbsOptions_ = new QTabWidget(client);
    tbsOptions_->setObjectName(QStringLiteral("tbsOptions"));
    tbsOptions_->setGeometry(TwipsRect(120, 120, 5415, 4815));
    for (int i = 1; i <= 3; ++i)
        tbsOptions_->addTab(new QWidget, QStringLiteral("Player #%1").arg(i));
    tbsOptions_->setCurrentIndex(0);

    // The page lies over the tab strip's client area: one page for all three tabs.
    picOptions_ = new QWidget(client);
    picOptions_->setObjectName(QStringLiteral("picOptions"));
    picOptions_->setGeometry(TwipsRect(240, 600, 5055, 4215));
    picOptions_->raise();
    picOptions_->setEnabled(false);

    const PageWidgets widgets = buildPage(picOptions_);
    new PageBinding(page_, widgets, this);

    QWidget* previous = widgets[slot(kTabOrder.front())];
    for (std::size_t i = 1; i < kTabOrder.size(); ++i) {
        QWidget* next = widgets[slot(kTabOrder[i])];
        setTabOrder(previous, next);
        previous = next;
    }
    setTabOrder(previous, tbsOptions_);

    connect(tbsOptions_, &QTabWidget::currentChanged, &page_, &page::MemberPage::selectTab);
}

PageWidgets frmEditor::buildPage(QWidget* picOptions) {
    PageWidgets widgets{};
    for (const FieldPlace& place : kFieldPlaces) {
        const page::PageFieldInfo& info = page::pageFieldInfo(place.field);
        QWidget* widget;
        if (info.rule == page::FieldRule::Class) {
            auto* box = new QComboBox(picOptions);
            for (const std::string_view entry : page::kClassEntries)
                box->addItem(qs(entry));
            box->setEditable(false);
            box->setCurrentIndex(-1);
            widget = box;
        } else {
            auto* edit = new QLineEdit(picOptions);
            if (info.rule == page::FieldRule::Name)
                edit->setMaxLength(page::kNameMaxLength);
            widget = edit;
        }
        widget->setObjectName(qs(info.name));
        QRect box = TwipsRect(place.left, place.top, place.width, place.height);
        // The longest class entry needs a few pixels more than the form's width gives it.
        if (info.rule == page::FieldRule::Class)
            box.setWidth(std::max(box.width(), widget->sizeHint().width()));
        widget->setGeometry(box);
        widgets[slot(place.field)] = widget;
    }

    for (std::size_t i = 0; i < kLabels.size(); ++i) {
        const LabelPlace& place = kLabels[i];
        auto* label = new QLabel(QString::fromLatin1(place.caption), picOptions);
        label->setObjectName(QStringLiteral("Label1_%1").arg(i));
        // Sized to its text: the widths were measured for Arial, whose rendering here can be
        // a pixel wider, which would cut off a label's colon.
        QRect box = TwipsRect(place.left, place.top, place.width, kLabelHeight);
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
        line->setGeometry(Twips(0), Twips(kLineTops[i]) - 1, Twips(kLineWidth), 3);
    }
    return widgets;
}

void frmEditor::showLoaded() {
    picOptions_->setEnabled(true);
    mnuFileSave_->setEnabled(true);
}

void frmEditor::busy(bool on, const std::function<void()>& also) {
    if (on)
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    if (also)
        also();
    if (!on)
        QGuiApplication::restoreOverrideCursor();
}

namespace {

// The sequences give reasons as phrases; the message box shows them as a sentence.
QString asSentence(QString reason) {
    if (!reason.isEmpty())
        reason[0] = reason[0].toUpper();
    if (!reason.endsWith(QLatin1Char('.')))
        reason += QLatin1Char('.');
    return reason;
}

} // namespace

void frmEditor::Load() {
    const QString path = services_.chooseStateFile(this);
    if (path.isEmpty())
        return;
    const state::LoadOutcome outcome = state::LoadState(path, settings_);
    if (!outcome.ok) {
        // The page, Save, the loaded path and the image stay on the earlier state, so no
        // save can write one state's party into another file.
        if (!outcome.error.isEmpty())
            services_.tell(this, QMessageBox::Warning,
                           tr("The state %1 could not be loaded.\n\n%2")
                               .arg(QDir::toNativeSeparators(path), asSentence(outcome.error)));
        return;
    }
    loadedStatePath_ = path;
    // Enables the page and Save, then fills the page for the selected tab.
    page_.acceptLoadedState(outcome.image, outcome.money);
    if (!outcome.notice.isEmpty())
        services_.tell(this, QMessageBox::Information, asSentence(outcome.notice));
}

void frmEditor::Save() {
    if (!page_.isLoaded() || loadedStatePath_.isEmpty())
        return;
    const state::SaveOutcome outcome =
        state::SaveState(loadedStatePath_, page_.image(), page_.moneyValue(), settings_);
    if (!outcome.ok)
        services_.tell(this, QMessageBox::Warning,
                       tr("The state %1 could not be saved.\n\n%2")
                           .arg(QDir::toNativeSeparators(loadedStatePath_), asSentence(outcome.error)));
}

void frmEditor::Exit() { close(); }

void frmEditor::About() {
    frmAbout about(this);
    about.exec();
}

} // namespace partyforge::window
