#include "window_fixture.h"

#include "page/page_fields.h"
#include "state/party_layout.h"
#include "state/value_codecs.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QCursor>
#include <QFile>
#include <QLineEdit>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include <zlib.h>

namespace partyforge::window::testing {

using state::Member;
using state::PartyImage;
using state::RecordField;

const std::array<MemberValues, 3> kParty = {{
    {"ABCDEF", 10, 1, 12345, 100, 120, 30, 40, 20, 21, 22, 23, 24, 25, 200, 150, 60, 50, 300, 250, 110, 90},
    {"Bob", 33, 3, 987654, 210, 230, 150, 160, 11, 12, 13, 14, 15, 16, 90, 80, 44, 33, 120, 100, 210, 190},
    {"Cyra", 47, 5, 5000000, 400, 420, 75, 80, 31, 30, 29, 28, 27, 26, 500, 480, 200, 180, 600, 580, 320, 300},
}};

namespace {

constexpr qsizetype kStateLength = state::kMinimumStateLength + 4096;

void SetMember(PartyImage& image, Member m, const MemberValues& v) {
    state::NameField name{};
    ASSERT_TRUE(state::StoreNameText(state::PackName(QString::fromLatin1(v.name)), name));
    image.setNameField(m, name);
    const auto exp = state::SplitExperience(v.experience);
    const std::array<std::pair<RecordField, int>, 24> values = {{
        {RecordField::HPL, v.hpl}, {RecordField::MPL, v.mpl}, {RecordField::Str, v.str},
        {RecordField::Agl, v.agl}, {RecordField::Vit, v.vit}, {RecordField::Int, v.intelligence},
        {RecordField::Spirit, v.spirit}, {RecordField::Luck, v.luck},
        {RecordField::ExpHigh, exp.ExpHigh}, {RecordField::ExpLow, exp.ExpLow},
        {RecordField::HPR, v.hpr}, {RecordField::MPR, v.mpr}, {RecordField::Level, v.level},
        {RecordField::Class, v.classIndex}, {RecordField::ATKL, v.atkl},
        {RecordField::EvdRateL, v.evdl}, {RecordField::DefL, v.defl},
        {RecordField::MagDefL, v.magdefl}, {RecordField::ATKR, v.atkr},
        {RecordField::EvdRateR, v.evdr}, {RecordField::DefR, v.defr},
        {RecordField::MagDefR, v.magdefr}, {RecordField::HPRCopy, v.hpr},
        {RecordField::MPRCopy, v.mpr},
    }};
    for (const auto& [field, value] : values)
        image.setField(m, field, value);
}

} // namespace

QByteArray WithParty(const QByteArray& state, const std::function<void(PartyImage&)>& change,
                     std::int64_t lucre) {
    QByteArray bytes = state;
    QBuffer buffer(&bytes);
    EXPECT_TRUE(buffer.open(QIODevice::ReadWrite));
    PartyImage image;
    EXPECT_TRUE(image.readRegions(buffer));
    change(image);
    EXPECT_TRUE(image.writeRegions(buffer));
    buffer.close();
    if (lucre >= 0)
        for (int i = 0; i < state::kLucreSize; ++i)
            bytes[static_cast<qsizetype>(state::kLucreOffset + i)] =
                static_cast<char>((lucre >> (8 * i)) & 0xFF);
    return bytes;
}

QByteArray PlainState() {
    QByteArray noise(kStateLength, '\0');
    std::uint32_t x = 0x9E3779B9u;
    for (char& c : noise) {
        x = x * 1664525u + 1013904223u;
        c = static_cast<char>(x >> 24);
    }
    return WithParty(
        noise,
        [](PartyImage& image) {
            for (std::size_t i = 0; i < kParty.size(); ++i)
                SetMember(image, state::kMembers[i], kParty[i]);
        },
        kLucre);
}

QByteArray Gzip(const QByteArray& bytes) {
    QTemporaryDir dir;
    const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("state.gz")));
    gzFile out = gzopen(path.constData(), "wb6");
    EXPECT_NE(out, nullptr);
    EXPECT_EQ(gzwrite(out, bytes.constData(), static_cast<unsigned>(bytes.size())), bytes.size());
    EXPECT_EQ(gzclose(out), Z_OK);
    return ReadFile(dir.filePath(QStringLiteral("state.gz")));
}

void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

QByteArray ReadFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

void WindowTest::SetUp() {
    ASSERT_TRUE(programDir_.isValid() && stateDir_.isValid());
    const QString converter = programDir_.filePath(QStringLiteral("Packrelay"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(PACKRELAY_PATH), converter));
    QFile::setPermissions(converter, QFile::permissions(converter) | QFile::ExeOwner);

    EditorServices services;
    services.settings.programDirectory = programDir_.path();
    services.settings.started = [this] {
        ++sequencesStarted_;
        const QCursor* cursor = QGuiApplication::overrideCursor();
        cursorsWhenStarted_.push_back(cursor ? cursor->shape() : Qt::ArrowCursor);
    };
    services.settings.finished = [this] { ++sequencesFinished_; };
    services.chooseStateFile = [this](QWidget*) {
        ++dialogs_;
        return choice_;
    };
    services.tell = [this](QWidget*, QMessageBox::Icon icon, const QString& text) {
        messages_.push_back({icon, text});
    };
    window_ = std::make_unique<frmEditor>(std::move(services));
    window_->show();
    QApplication::setActiveWindow(window_.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
}

void WindowTest::TearDown() {
    window_.reset();
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << "busy pointer left on";
    EXPECT_EQ(sequencesStarted_, sequencesFinished_);
}

QString WindowTest::writeState(const QString& name, const QByteArray& bytes) {
    const QString path = stateDir_.filePath(name);
    WriteFile(path, bytes);
    return path;
}

void WindowTest::loadByKeys(const QString& path) {
    choice_ = path;
    pressKey(Qt::Key_O, Qt::ControlModifier);
}

void WindowTest::pressKey(Qt::Key key, Qt::KeyboardModifiers modifiers) {
    // Through the window system, as a real key press: shortcuts, focus and modality apply.
    QTest::keyClick(window_->windowHandle(), key, modifiers);
}

QLineEdit* WindowTest::edit(page::PageField f) const {
    const auto name = page::pageFieldInfo(f).name;
    auto* e = window_->findChild<QLineEdit*>(QString::fromLatin1(name.data(), name.size()));
    EXPECT_NE(e, nullptr);
    return e;
}

QComboBox* WindowTest::classBox() const {
    return window_->findChild<QComboBox*>(QStringLiteral("cboClass"));
}

QTabBar* WindowTest::tabBar() const {
    return window_->findChild<QTabWidget*>(QStringLiteral("tbsOptions"))->tabBar();
}

QAction* WindowTest::action(const char* name) const {
    return window_->findChild<QAction*>(QString::fromLatin1(name));
}

QWidget* WindowTest::picOptions() const {
    return window_->findChild<QWidget*>(QStringLiteral("picOptions"));
}

void WindowTest::typeInto(page::PageField f, const QString& text) {
    QLineEdit* e = edit(f);
    QTest::mouseClick(e, Qt::LeftButton);
    QTest::keyClick(e, Qt::Key_A, Qt::ControlModifier);
    if (text.isEmpty())
        QTest::keyClick(e, Qt::Key_Backspace);
    else
        QTest::keyClicks(e, text);
}

int WindowTest::stored(Member m, RecordField f) const {
    return window_->memberPage().image().field(m, f);
}

} // namespace partyforge::window::testing
