#include "window_look.h"

#include <QStringList>

// The resource lives in a static library: the linker keeps it only when it is referenced.
static void InitIconResource() { Q_INIT_RESOURCE(partyforge); }

namespace partyforge::window {

QFont EditorFont() {
    QFont font;
    font.setFamilies({QStringLiteral("Arial"), QStringLiteral("Liberation Sans")});
    font.setPointSizeF(8.25);
    font.setWeight(QFont::Normal);
    font.setStyle(QFont::StyleNormal);
    return font;
}

QFont AboutFont(double points) {
    QFont font;
    font.setFamilies({QStringLiteral("Haettenschweiler"), QStringLiteral("Liberation Sans Narrow")});
    font.setPointSizeF(points);
    font.setWeight(QFont::ExtraBold);
    return font;
}

QIcon ProgramIcon() {
    static const bool registered = (InitIconResource(), true);
    Q_UNUSED(registered);
    return QIcon(QStringLiteral(":/partyforge/partyforge.png"));
}

} // namespace partyforge::window
