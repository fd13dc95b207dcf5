#include "window_look.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QStringList>

// The resource lives in a static library: the linker keeps it only when it is referenced.
static void InitResource() {
    Q_INIT_RESOURCE(partyforge);
}

namespace partyforge::window {

namespace {

void initResourceOnce() {
    static const bool initialized = (InitResource(), true);
    Q_UNUSED(initialized);
}

bool registerFaces() {
    initResourceOnce();
    bool all = true;
    for (const QString& face : {QStringLiteral(":/partyforge/faces/LiberationSans-Regular.ttf"),
                                QStringLiteral(":/partyforge/faces/LiberationSansNarrow-Bold.ttf")})
        all = QFontDatabase::addApplicationFont(face) >= 0 && all;
    return all;
}

} // namespace

bool RegisterBundledFaces() {
    // The font database belongs to the application object and lives as long as it does.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return false;
    static const bool registered = registerFaces();
    return registered;
}

QFont EditorFont() {
    RegisterBundledFaces();
    QFont font;
    font.setFamilies({QStringLiteral("Arial"), QStringLiteral("Liberation Sans")});
    font.setPointSizeF(8.25);
    font.setWeight(QFont::Normal);
    font.setStyle(QFont::StyleNormal);
    return font;
}

QFont AboutFont(double points) {
    RegisterBundledFaces();
    QFont font;
    font.setFamilies(
        {QStringLiteral("Haettenschweiler"), QStringLiteral("Liberation Sans Narrow")});
    font.setPointSizeF(points);
    font.setWeight(QFont::ExtraBold);
    return font;
}

QIcon ProgramIcon() {
    initResourceOnce();
    return QIcon(QStringLiteral(":/partyforge/partyforge.png"));
}

} // namespace partyforge::window
