// Draws the program icon, a sword over a heater shield, into a PNG file. The build runs it,
// so the picture lives here as code rather than as a binary in the repository. Each size is
// drawn afresh from the outlines, which stays sharper than a scaled-down picture.
//
//   partyforge_draw_icon <output.png> [<pixels>]      (256 unless given)

#include <QColor>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <cstdio>
#include <cstdlib>

namespace {

// The outlines below are laid out on a square of this many units.
constexpr int kDesignSize = 256;

QPainterPath ShieldOutline() {
    QPainterPath path;
    path.moveTo(40, 40);
    path.lineTo(216, 40);
    path.lineTo(216, 118);
    path.cubicTo(216, 178, 176, 216, 128, 238);
    path.cubicTo(80, 216, 40, 178, 40, 118);
    path.closeSubpath();
    return path;
}

void DrawShield(QPainter& p) {
    QLinearGradient field(0, 40, 0, 238);
    field.setColorAt(0.0, QColor(0x2b, 0x4f, 0xa8));
    field.setColorAt(1.0, QColor(0x12, 0x22, 0x55));
    p.setPen(QPen(QColor(0xd9, 0xa4, 0x1e), 10, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(field);
    p.drawPath(ShieldOutline());

    // A red band across the upper third, clipped to the shield.
    p.save();
    p.setClipPath(ShieldOutline());
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xa8, 0x1e, 0x24));
    p.drawRect(40, 86, 176, 34);
    p.restore();
}

void DrawSword(QPainter& p) {
    const QColor outline(0x1a, 0x1a, 0x1a);
    p.setPen(QPen(outline, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));

    QLinearGradient steel(116, 0, 140, 0);
    steel.setColorAt(0.0, QColor(0xf4, 0xf6, 0xf8));
    steel.setColorAt(0.5, QColor(0xc4, 0xcb, 0xd3));
    steel.setColorAt(1.0, QColor(0x8c, 0x95, 0xa0));
    p.setBrush(steel);
    p.drawPolygon(QPolygonF({QPointF(128, 10), QPointF(141, 34), QPointF(141, 176),
                             QPointF(115, 176), QPointF(115, 34)}));
    p.drawLine(QPointF(128, 36), QPointF(128, 170)); // the fuller

    const QColor gold(0xe8, 0xb8, 0x2a);
    p.setBrush(gold);
    p.drawRoundedRect(QRectF(78, 174, 100, 14), 6, 6); // crossguard

    p.setBrush(QColor(0x6b, 0x3e, 0x1f));
    p.drawRect(QRectF(120, 188, 16, 34)); // grip

    p.setBrush(gold);
    p.drawEllipse(QPointF(128, 232), 11, 11); // pommel
}

} // namespace

int main(int argc, char* argv[]) {
    int size = kDesignSize;
    if (argc == 3) {
        char* end = nullptr;
        const long pixels = std::strtol(argv[2], &end, 10);
        size = (*end == '\0' && pixels >= 16 && pixels <= 1024) ? static_cast<int>(pixels) : 0;
    }
    if ((argc != 2 && argc != 3) || size == 0) {
        std::fprintf(stderr, "usage: %s <output.png> [<pixels>, 16 to 1024]\n", argv[0]);
        return 2;
    }
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(static_cast<qreal>(size) / kDesignSize, static_cast<qreal>(size) / kDesignSize);
        DrawShield(p);
        DrawSword(p);
    }
    if (!image.save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[1]);
        return 1;
    }
    return 0;
}
