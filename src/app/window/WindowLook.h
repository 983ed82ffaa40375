#pragma once

#include <QColor>
#include <QFont>
#include <QPoint>
#include <QRect>
#include <QString>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollBar;
class QSpinBox;
class QTabWidget;
class QWidget;

// The look of the window (Arial, pixel sizes, dark blue headings) and small
// builders that put a named control at a fixed place. Places are in the
// coordinates of the parent's client area, as the layout gives them.
namespace Look
{

// Arial, or the metric-compatible Liberation Sans where Arial is missing.
QFont font(int pixelSize, bool bold, bool italic = false);
QFont baseFont();    // 13-pixel bold: labels, boxes, buttons, tabs
QFont headingFont(); // 16-pixel bold, dark blue
QColor darkBlue();   // 00 40 80

// Text colour of an enabled control; a disabled one keeps the greyed colour.
void setTextColour(QWidget *widget, const QColor &colour);

} // namespace Look

// Labels and check boxes made here size themselves to their text; run again
// after the text changes.
void fitToText(QWidget *widget);

// Shows a text as the widget's caption: a label's or button's text, a group's
// title, a tab page's tab text, a window's title. False for other widgets.
bool setCaption(QWidget &widget, const QString &text);

// The page control a tab page sits in, and its index there; nullptr for a
// widget that is not a tab page.
QTabWidget *pageControlOf(QWidget &page, int &index);

// A group box and the area inside its frame where its controls are placed.
struct GroupBox {
    QGroupBox *box;
    QWidget *inside;
};

enum class Heading { No, Yes };

QLabel *makeLabel(QWidget *parent, const QString &name, const QString &text, QPoint at);
QLabel *makeHeading(QWidget *parent, const QString &name, const QString &text, QPoint at);
QLabel *makePicture(QWidget *parent, const QString &name, const QRect &place,
                    const QString &resource);
QCheckBox *makeCheckBox(QWidget *parent, const QString &name, const QString &text, QPoint at,
                        const QString &hint = {});
QPushButton *makeButton(QWidget *parent, const QString &name, const QString &text,
                        const QRect &place, const QString &hint = {});
QSpinBox *makeSpinBox(QWidget *parent, const QString &name, const QRect &place, int minimum,
                      int maximum, int value, int fontPixels, const QString &hint = {});
QLineEdit *makeEdit(QWidget *parent, const QString &name, const QString &text, const QRect &place,
                    const QString &hint = {});
QScrollBar *makeScrollBar(QWidget *parent, const QString &name, const QRect &place,
                          const QString &hint);
GroupBox makeGroupBox(QWidget *parent, const QString &name, const QString &title,
                      const QRect &place, Heading heading = Heading::No);
QTabWidget *makePageControl(QWidget *parent, const QString &name, const QRect &place);
QWidget *addPage(QTabWidget *pages, const QString &name, const QString &caption);
