// Drawing of the tool-bar buttons, tree and tab images and the background tile.
#include "base/widgets/pictures.h"

#include "base/commands.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <functional>
#include <numbers>

namespace velkor {

namespace {

using namespace cmd;

// Colours shared by every picture here, so all the images keep one palette.
const QColor kInk(40, 40, 40);
const QColor kPaper(255, 255, 255);
const QColor kBlue(30, 80, 170);
const QColor kYellow(240, 200, 60);
const QColor kGreen(30, 140, 60);
const QColor kRed(190, 40, 40);
const QColor kGrey(150, 150, 150);

using Drawer = std::function<void(QPainter&)>;

// Every picture is drawn onto a transparent square of `size` pixels, with antialiasing. Drawers
// work in pixel coordinates of that square.
QPixmap draw(int size, const Drawer& drawer) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    drawer(painter);
    return pixmap;
}

// A sheet with its top right corner cut off by 4 pixels on each side. Callers pass rectangles on
// half-pixel coordinates, which put the 1-pixel outline on pixel centres so it stays sharp under
// antialiasing.
void page(QPainter& p, const QRectF& r, const QColor& fill = kPaper) {
    QPainterPath path;
    path.moveTo(r.left(), r.top());
    path.lineTo(r.right() - 4, r.top());
    path.lineTo(r.right(), r.top() + 4);
    path.lineTo(r.right(), r.bottom());
    path.lineTo(r.left(), r.bottom());
    path.closeSubpath();
    p.setPen(QPen(kInk, 1));
    p.setBrush(fill);
    p.drawPath(path);
}

// Text centred in `r`. The size is set in pixels, so the letters keep their size in the picture on
// any screen; when the named font is missing, Qt's font matching picks a substitute.
void letters(QPainter& p, const QRectF& r, const QString& text, const QColor& colour, int px,
             bool bold = true) {
    QFont font("DejaVu Sans");
    font.setPixelSize(px);
    font.setBold(bold);
    p.setFont(font);
    p.setPen(colour);
    p.drawText(r, Qt::AlignCenter, text);
}

// The tab across the top takes 45 percent of the width, in a darker shade. The body starts 4
// pixels lower so the tab shows above it.
void folder(QPainter& p, const QRectF& r, const QColor& colour, bool open) {
    p.setPen(QPen(kInk, 1));
    p.setBrush(colour.darker(115));
    p.drawRect(QRectF(r.left(), r.top() + 2, r.width() * 0.45, 3));
    p.setBrush(colour);
    if (open) {
        QPolygonF front;
        front << QPointF(r.left() + 3, r.top() + 6) << QPointF(r.right(), r.top() + 6)
              << QPointF(r.right() - 3, r.bottom()) << QPointF(r.left(), r.bottom());
        // The back is 3 pixels narrower than `r`, so the slanted, lighter front drawn over it
        // reaches out to the right edge.
        p.drawRect(QRectF(r.left(), r.top() + 4, r.width() - 3, r.height() - 4));
        p.setBrush(colour.lighter(120));
        p.drawPolygon(front);
    } else {
        p.drawRect(QRectF(r.left(), r.top() + 4, r.width(), r.height() - 4));
    }
}

// A white frame with a blue band 3 pixels high along its top edge.
void window(QPainter& p, const QRectF& r) {
    p.setPen(QPen(kInk, 1));
    p.setBrush(kPaper);
    p.drawRect(r);
    p.setBrush(kBlue);
    p.drawRect(QRectF(r.left(), r.top(), r.width(), 3));
}

// Undo and redo mirror each other about x = 9.5: every x of one is 19 minus the matching x of the
// other, for example 15 and 4, or 1.5 and 17.5. The curve is stroked with no fill, and the head is
// drawn afterwards with no outline.
void arrow(QPainter& p, bool redo) {
    QPainterPath path;
    if (!redo) {
        path.moveTo(15, 14);
        path.cubicTo(15, 6, 8, 5, 4, 9);
    } else {
        path.moveTo(4, 14);
        path.cubicTo(4, 6, 11, 5, 15, 9);
    }
    p.setPen(QPen(kBlue, 2.2));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
    QPolygonF head;
    if (!redo)
        head << QPointF(1.5, 6) << QPointF(7.5, 7) << QPointF(3, 12.5);
    else
        head << QPointF(17.5, 6) << QPointF(11.5, 7) << QPointF(16, 12.5);
    p.setPen(Qt::NoPen);
    p.setBrush(kBlue);
    p.drawPolygon(head);
}

// A rounded cover, then a white strip across its foot, then the letter in white on the upper 12
// pixels of the cover.
void book(QPainter& p, const QColor& cover, const QString& letter) {
    p.setPen(QPen(kInk, 1));
    p.setBrush(cover);
    p.drawRoundedRect(QRectF(3.5, 2.5, 12, 14), 1.5, 1.5);
    p.setBrush(kPaper);
    p.drawRect(QRectF(5.5, 14.5, 10, 2));
    letters(p, QRectF(3.5, 2, 12, 12), letter, kPaper, 9);
}

// The pictures for the tool-bar commands, keyed by command id and built once. CommandIcon gives an
// empty icon to any id not listed here.
const QHash<int, Drawer>& toolBarDrawers() {
    static const QHash<int, Drawer> drawers = {
        {ID_FILE_NEW, [](QPainter& p) { page(p, QRectF(4.5, 2.5, 10, 14)); }},
        {ID_FILE_OPEN, [](QPainter& p) { folder(p, QRectF(2.5, 3.5, 14, 12), kYellow, true); }},
        {ID_FILE_SAVE,
         [](QPainter& p) {
             // Three rectangles drawn in order, each later one over the earlier: the blue body, a
             // white band at the top and a grey band at the bottom.
             p.setPen(QPen(kInk, 1));
             p.setBrush(kBlue);
             p.drawRect(QRectF(2.5, 2.5, 14, 14));
             p.setBrush(kPaper);
             p.drawRect(QRectF(5.5, 2.5, 8, 6));
             p.setBrush(kGrey);
             p.drawRect(QRectF(5.5, 11.5, 8, 5));
         }},
        {ID_EDIT_CUT,
         [](QPainter& p) {
             // Two crossing blades, then two unfilled rings below them as the handles.
             p.setPen(QPen(kInk, 1.3));
             p.drawLine(QPointF(6, 2), QPointF(12, 12));
             p.drawLine(QPointF(13, 2), QPointF(7, 12));
             p.setBrush(Qt::NoBrush);
             p.drawEllipse(QPointF(6, 14.5), 2.5, 2.5);
             p.drawEllipse(QPointF(13, 14.5), 2.5, 2.5);
         }},
        {ID_EDIT_COPY,
         [](QPainter& p) {
             // The second sheet is drawn last, so it covers the lower right part of the first.
             page(p, QRectF(2.5, 2.5, 9, 11));
             page(p, QRectF(7.5, 6.5, 9, 11));
         }},
        {ID_EDIT_PASTE,
         [](QPainter& p) {
             // The board first, then the grey clip over its top edge, then a sheet over its lower
             // right part.
             p.setPen(QPen(kInk, 1));
             p.setBrush(QColor(170, 120, 60));
             p.drawRoundedRect(QRectF(2.5, 3.5, 11, 14), 1, 1);
             p.setBrush(kGrey);
             p.drawRect(QRectF(5.5, 2.5, 5, 3));
             page(p, QRectF(8.5, 7.5, 8, 10));
         }},
        {ID_EDIT_UNDO, [](QPainter& p) { arrow(p, false); }},
        {ID_EDIT_REDO, [](QPainter& p) { arrow(p, true); }},
        {ID_FILE_PRINT,
         [](QPainter& p) {
             // Drawn back to front: the upper sheet, the grey body over it, the lower sheet over
             // the body, and a green dot on the right of the body.
             page(p, QRectF(5.5, 2.5, 8, 6));
             p.setBrush(kGrey);
             p.drawRoundedRect(QRectF(2.5, 8.5, 14, 6), 1, 1);
             page(p, QRectF(5.5, 12.5, 8, 4));
             p.setBrush(kGreen);
             p.drawEllipse(QPointF(14, 10.5), 0.9, 0.9);
         }},
        {ID_FILE_PRINT_PREVIEW,
         [](QPainter& p) {
             // The sheet first, then the lens over its lower right part, with its handle pointing
             // down to the right.
             page(p, QRectF(3.5, 2.5, 10, 14));
             p.setPen(QPen(kInk, 1.6));
             p.setBrush(QColor(200, 230, 255));
             p.drawEllipse(QPointF(11, 10), 3.5, 3.5);
             p.drawLine(QPointF(13.5, 12.5), QPointF(17, 16));
         }},
        {ID_APP_ABOUT,
         [](QPainter& p) {
             p.setPen(QPen(kInk, 1));
             p.setBrush(kYellow);
             p.drawEllipse(QRectF(2.5, 2.5, 14, 14));
             letters(p, QRectF(2.5, 2.5, 14, 14), "?", kBlue, 11);
         }},
        {ID_BASE_FONT,
         [](QPainter& p) {
             // The small blue "a" is drawn after the large "A" and overlaps its right side.
             letters(p, QRectF(0, 0, 12, 19), "A", kInk, 15);
             letters(p, QRectF(9, 5, 10, 14), "a", kBlue, 10);
         }},
        {ID_COLOUR_SCHEME,
         [](QPainter& p) {
             // Four 7-pixel squares that share their inner edges along x = 9.5 and y = 9.5.
             p.setPen(QPen(kInk, 1));
             p.setBrush(kRed);
             p.drawRect(QRectF(2.5, 2.5, 7, 7));
             p.setBrush(kGreen);
             p.drawRect(QRectF(9.5, 2.5, 7, 7));
             p.setBrush(kBlue);
             p.drawRect(QRectF(2.5, 9.5, 7, 7));
             p.setBrush(kYellow);
             p.drawRect(QRectF(9.5, 9.5, 7, 7));
         }},
        {ID_OPTIONS,
         [](QPainter& p) {
             // Four thick lines at 45-degree steps give eight spokes around the centre. The grey
             // disc drawn over them leaves only their ends showing as teeth, and a small white
             // disc makes the hole.
             p.setPen(QPen(kGrey.darker(140), 3));
             for (int i = 0; i < 4; ++i) {
                 p.save();
                 p.translate(9.5, 9.5);
                 p.rotate(45 * i);
                 p.drawLine(QPointF(-7, 0), QPointF(7, 0));
                 p.restore();
             }
             p.setPen(QPen(kInk, 1));
             p.setBrush(kGrey);
             p.drawEllipse(QPointF(9.5, 9.5), 5, 5);
             p.setBrush(kPaper);
             p.drawEllipse(QPointF(9.5, 9.5), 2, 2);
         }},
        {ID_VIEW_WORKSPACE,
         [](QPainter& p) {
             // A side pane: a pale strip down the left edge, below the title band.
             window(p, QRectF(2.5, 3.5, 14, 12));
             p.setBrush(QColor(200, 220, 245));
             p.drawRect(QRectF(2.5, 6.5, 5, 9));
         }},
        {ID_VIEW_OUTPUT,
         [](QPainter& p) {
             // A bottom pane: a pale strip along the bottom, 4 pixels high.
             window(p, QRectF(2.5, 3.5, 14, 12));
             p.setBrush(QColor(200, 220, 245));
             p.drawRect(QRectF(2.5, 11.5, 14, 4));
         }},
        {ID_FULL_SCREEN,
         [](QPainter& p) {
             // Three red lines join into a U shape inside the window frame.
             window(p, QRectF(1.5, 2.5, 16, 14));
             p.setPen(QPen(kRed, 1.5));
             p.drawLine(QPointF(5, 8), QPointF(5, 13));
             p.drawLine(QPointF(14, 8), QPointF(14, 13));
             p.drawLine(QPointF(5, 13), QPointF(14, 13));
         }},
        {ID_DOS_PROMPT,
         [](QPainter& p) {
             // A black rectangle with "C:\>" in small white monospaced text, aligned left.
             p.setPen(QPen(kInk, 1));
             p.setBrush(Qt::black);
             p.drawRect(QRectF(1.5, 3.5, 16, 12));
             QFont font("DejaVu Sans Mono");
             font.setPixelSize(7);
             font.setBold(true);
             p.setFont(font);
             p.setPen(Qt::white);
             p.drawText(QRectF(2, 4, 15, 11), Qt::AlignLeft | Qt::AlignVCenter, "C:\\>");
         }},
        {ID_ASSEMBLE,
         [](QPainter& p) {
             // A sheet labelled "asm" with a green downward arrow beside it: three lines that meet
             // at (15, 16).
             page(p, QRectF(2.5, 2.5, 11, 14));
             letters(p, QRectF(2.5, 4, 11, 8), "asm", kBlue, 6);
             p.setPen(QPen(kGreen, 2));
             p.drawLine(QPointF(15, 7), QPointF(15, 16));
             p.drawLine(QPointF(12.5, 13.5), QPointF(15, 16));
             p.drawLine(QPointF(17.5, 13.5), QPointF(15, 16));
         }},
        {ID_LINK,
         [](QPainter& p) {
             // Two unfilled rounded outlines that overlap between x = 8 and x = 11, so both stay
             // visible as two joined links.
             p.setPen(QPen(kGrey.darker(160), 2));
             p.setBrush(Qt::NoBrush);
             p.drawRoundedRect(QRectF(2, 6, 9, 6), 3, 3);
             p.drawRoundedRect(QRectF(8, 7, 9, 6), 3, 3);
         }},
        {ID_DEBUG,
         [](QPainter& p) {
             // The legs are drawn first, so the body drawn afterwards hides their middles. Each
             // pair crosses at x = 9.5, the centre of the body.
             p.setPen(QPen(kInk, 1.2));
             for (int y : {7, 10, 13}) {
                 p.drawLine(QPointF(3, y - 1), QPointF(16, y + 1));
                 p.drawLine(QPointF(3, y + 1), QPointF(16, y - 1));
             }
             p.setBrush(kRed);
             p.drawEllipse(QRectF(6, 4.5, 7, 11));
             p.setBrush(kInk);
             p.drawEllipse(QRectF(7.5, 2, 4, 3.5));
         }},
        {ID_RUN,
         [](QPainter& p) {
             // A triangle pointing right, filled green with a darker green outline.
             QPolygonF triangle;
             triangle << QPointF(5, 3) << QPointF(16, 9.5) << QPointF(5, 16);
             p.setPen(QPen(kGreen.darker(130), 1));
             p.setBrush(kGreen);
             p.drawPolygon(triangle);
         }},
        {ID_WIZARD,
         [](QPainter& p) {
             // A diagonal stick first, then the star on its upper end.
             p.setPen(QPen(QColor(120, 70, 20), 2.2));
             p.drawLine(QPointF(3, 16), QPointF(12, 7));
             QPolygonF star;
             // Ten points alternate between radius 5 and radius 2, each 36 degrees (pi / 5) after
             // the last, starting straight up at -90 degrees around (13.5, 5.5). For example, i =
             // 0 gives (13.5, 0.5), the top tip.
             for (int i = 0; i < 10; ++i) {
                 const double radius = i % 2 ? 2.0 : 5.0;
                 const double angle = -std::numbers::pi / 2 + i * std::numbers::pi / 5;
                 star << QPointF(13.5 + radius * std::cos(angle), 5.5 + radius * std::sin(angle));
             }
             p.setPen(QPen(QColor(200, 150, 0), 0.8));
             p.setBrush(kYellow);
             p.drawPolygon(star);
         }},
        {ID_ASM_HELP, [](QPainter& p) { book(p, kBlue, "A"); }},
        {ID_DEBUG_HELP, [](QPainter& p) { book(p, kRed, "D"); }},
        {ID_VERSION_INFO,
         [](QPainter& p) {
             // A blue disc with a bold white serif "i" centred on it.
             p.setPen(QPen(kInk, 1));
             p.setBrush(kBlue);
             p.drawEllipse(QRectF(2.5, 2.5, 14, 14));
             QFont font("DejaVu Serif");
             font.setPixelSize(11);
             font.setBold(true);
             p.setFont(font);
             p.setPen(kPaper);
             p.drawText(QRectF(2.5, 2.5, 14, 14), Qt::AlignCenter, "i");
         }},
        {ID_REFRESH_SYMBOLS,
         [](QPainter& p) {
             p.setPen(QPen(kGreen, 2.2));
             p.setBrush(Qt::NoBrush);
             // QPainter measures arc angles in sixteenths of a degree: the arc starts at 60
             // degrees and runs 280, leaving a 20-degree gap near the top right, where the arrow
             // head sits.
             p.drawArc(QRectF(3.5, 3.5, 12, 12), 60 * 16, 280 * 16);
             QPolygonF head;
             head << QPointF(12, 1.5) << QPointF(16.5, 5) << QPointF(11, 7.5);
             p.setPen(Qt::NoPen);
             p.setBrush(kGreen);
             p.drawPolygon(head);
         }},
        {ID_ASCII_TABLE,
         [](QPainter& p) {
             // A grid of 5-pixel cells: two grey lines each way inside a white square.
             p.setPen(QPen(kInk, 1));
             p.setBrush(kPaper);
             p.drawRect(QRectF(2.5, 2.5, 14, 14));
             p.setPen(QPen(kGrey, 1));
             for (double x : {7.5, 12.5})
                 p.drawLine(QPointF(x, 3), QPointF(x, 16));
             for (double y : {7.5, 12.5})
                 p.drawLine(QPointF(3, y), QPointF(16, y));
             // Two letters in cells on the diagonal, one in blue and one in red.
             letters(p, QRectF(2.5, 2.5, 5, 5), "A", kBlue, 5);
             letters(p, QRectF(7.5, 7.5, 5, 5), "a", kRed, 5);
         }},
        {ID_EDIT_FIND,
         [](QPainter& p) {
             // An unfilled-looking pale lens, with its handle pointing down to the right to the
             // bottom right corner.
             p.setPen(QPen(kInk, 1.6));
             p.setBrush(QColor(200, 230, 255));
             p.drawEllipse(QPointF(8, 8), 5, 5);
             p.drawLine(QPointF(11.5, 11.5), QPointF(17, 17));
         }},
        {ID_FILE_CLOSE,
         [](QPainter& p) {
             // The red cross runs past the sheet's right edge, which lies at 13.5, out to 16.
             page(p, QRectF(3.5, 2.5, 10, 14));
             p.setPen(QPen(kRed, 2));
             p.drawLine(QPointF(10, 10), QPointF(16, 16));
             p.drawLine(QPointF(16, 10), QPointF(10, 16));
         }},
        {ID_RECOLOUR,
         [](QPainter& p) {
             // Three coloured strokes across the sheet, 3.5 pixels apart, at y = 6, 9.5 and 13.
             page(p, QRectF(3.5, 2.5, 12, 14));
             const QColor colours[] = {kBlue, kRed, kGreen};
             for (int i = 0; i < 3; ++i) {
                 p.setPen(QPen(colours[i], 2));
                 p.drawLine(QPointF(5.5, 6 + 3.5 * i), QPointF(13, 6 + 3.5 * i));
             }
         }},
    };
    return drawers;
}

// Images of the navigation tree; the groups share a picture family so that
// open and closed forms read as one thing.
QPixmap drawNavigationImage(int index) {
    // Colours of the three groups. Closed folders 1 to 3 and open folders 7 to 9 use the same
    // colour at the same offset, so index n + 6 is the open form of index n.
    const QColor groupColours[] = {QColor(80, 150, 220), QColor(170, 90, 200),
                                   QColor(230, 150, 40)};
    return draw(16, [&](QPainter& p) {
        // Only 0, 1 to 3, 5, 6, 7 to 9 and 10 to 15 draw something; any other index gives a fully
        // transparent picture.
        if (index == 0) {
            p.setPen(QPen(kInk, 1));
            p.setBrush(QColor(210, 225, 245));
            p.drawRect(QRectF(1.5, 2.5, 13, 9));
            p.setBrush(kBlue);
            p.drawRect(QRectF(3.5, 4.5, 9, 5));
            p.setBrush(kGrey);
            p.drawRect(QRectF(4.5, 12.5, 7, 2));
        } else if (index >= 1 && index <= 3) {
            folder(p, QRectF(1.5, 2.5, 13, 11), groupColours[index - 1], false);
        } else if (index >= 7 && index <= 9) {
            folder(p, QRectF(1.5, 2.5, 13, 11), groupColours[index - 7], true);
        } else if (index == 5) {
            p.setPen(QPen(kInk, 1));
            p.setBrush(groupColours[1]);
            QPolygonF diamond;
            diamond << QPointF(8, 1.5) << QPointF(14.5, 8) << QPointF(8, 14.5) << QPointF(1.5, 8);
            p.drawPolygon(diamond);
        } else if (index == 6) {
            p.setPen(QPen(kInk, 1.2));
            p.drawLine(QPointF(3.5, 1.5), QPointF(3.5, 15));
            p.setBrush(groupColours[2]);
            QPolygonF flag;
            flag << QPointF(3.5, 2) << QPointF(14, 5) << QPointF(3.5, 8.5);
            p.drawPolygon(flag);
        } else if (index >= 10 && index <= 15) {
            // Lettered squares for indexes 10 to 15, one letter each, in this order.
            static const char* const kTypeLetters[] = {"B", "W", "D", "Q", "T", "="};
            p.setPen(QPen(kInk, 1));
            p.setBrush(groupColours[0].lighter(125));
            p.drawRoundedRect(QRectF(1.5, 1.5, 13, 13), 2, 2);
            letters(p, QRectF(1.5, 1.5, 13, 13), kTypeLetters[index - 10], kInk, 10);
        }
    });
}

} // namespace

QIcon CommandIcon(int commandId) {
    // Every id is cached, including ids with no drawer, whose empty icon is stored too, so each id
    // is looked up and drawn at most once.
    static QHash<int, QIcon> cache;
    if (const auto found = cache.constFind(commandId); found != cache.constEnd())
        return *found;
    QIcon icon;
    if (const auto drawer = toolBarDrawers().constFind(commandId);
        drawer != toolBarDrawers().constEnd())
        icon = QIcon(draw(toolbar::kButtonSize, *drawer));
    cache.insert(commandId, icon);
    return icon;
}

QPixmap NavigationImage(int index) {
    static QHash<int, QPixmap> cache;
    // Each index is drawn once and then served from the cache, blank pictures included.
    if (!cache.contains(index))
        cache.insert(index, drawNavigationImage(index));
    return cache.value(index);
}

QPixmap FileTreeImage(int index) {
    // Not cached: each call draws the picture again. Index 0 is a document, 2 is an open folder,
    // and any other index is a closed folder.
    return draw(16, [index](QPainter& p) {
        if (index == 0) {
            p.setPen(QPen(kInk, 1));
            p.setBrush(QColor(250, 230, 150));
            p.drawRect(QRectF(2.5, 1.5, 11, 13));
            p.setBrush(kBlue);
            p.drawRect(QRectF(2.5, 1.5, 11, 3));
        } else {
            folder(p, QRectF(1.5, 2.5, 13, 11), kYellow, index == 2);
        }
    });
}

QPixmap WorkspaceTabImage(int index) {
    // The tabs reuse the tree pictures: index 0 gets navigation image 0, and any other index gets
    // the closed folder.
    return index == 0 ? NavigationImage(0) : FileTreeImage(1);
}

QPixmap MdiBackgroundTile() {
    // A plain colour fill of a fixed size, with no drawing on it.
    QPixmap tile(288, 338);
    tile.fill(QColor(57, 109, 165));
    return tile;
}

QIcon ApplicationIcon() {
    QIcon icon;
    // One picture at each of three sizes, so that the platform can choose the closest size for
    // each place the icon is shown.
    for (int size : {16, 32, 48})
        icon.addPixmap(ApplicationIconPicture(size));
    return icon;
}

QPixmap ApplicationIconPicture(int size) {
    return draw(size, [size](QPainter& p) {
        // The picture is designed on a 32-unit grid and scaled to `size`. The scale also applies
        // to the pen, so the 1.5-unit outline comes out 0.75 pixels wide at 16 pixels and 2.25 at
        // 48.
        p.scale(size / 32.0, size / 32.0);
        p.setPen(QPen(kInk, 1.5));
        p.setBrush(kBlue);
        p.drawRoundedRect(QRectF(2, 2, 28, 28), 5, 5);
        letters(p, QRectF(2, 2, 28, 28), "V", kYellow, 22);
    });
}

} // namespace velkor
