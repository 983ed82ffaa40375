#include "app/window/WindowLook.h"

#include "app/window/KeyboardScrollBar.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPixmap>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <QTabWidget>

namespace Look
{

QFont font(int pixelSize, bool bold, bool italic)
{
    QFont font;
    font.setFamilies({QStringLiteral("Arial"), QStringLiteral("Liberation Sans")});
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    font.setItalic(italic);
    return font;
}

QFont baseFont()
{
    return font(13, true);
}

QFont headingFont()
{
    return font(16, true);
}

QColor darkBlue()
{
    return QColor(0x00, 0x40, 0x80);
}

void setTextColour(QWidget *widget, const QColor &colour)
{
    QPalette palette = widget->palette();
    for (const auto group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::WindowText, colour);
        palette.setColor(group, QPalette::Text, colour);
    }
    widget->setPalette(palette);
}

} // namespace Look

void fitToText(QWidget *widget)
{
    if (!widget->property("autoSize").toBool())
        return;
    QSize size = widget->sizeHint();
    // Check boxes are as high as the layout's, which rows of them rely on.
    if (qobject_cast<QCheckBox *>(widget))
        size.setHeight(qMin(size.height(), 19));
    widget->resize(size);
}

bool setCaption(QWidget &widget, const QString &text)
{
    int index = -1;
    if (auto *label = qobject_cast<QLabel *>(&widget)) {
        label->setText(text);
        fitToText(label);
    } else if (auto *group = qobject_cast<QGroupBox *>(&widget)) {
        group->setTitle(text);
    } else if (auto *button = qobject_cast<QAbstractButton *>(&widget)) {
        button->setText(text);
        fitToText(button);
    } else if (QTabWidget *tabs = pageControlOf(widget, index)) {
        tabs->setTabText(index, text);
    } else if (widget.isWindow()) {
        widget.setWindowTitle(text);
    } else {
        return false;
    }
    return true;
}

QTabWidget *pageControlOf(QWidget &page, int &index)
{
    auto *stack = qobject_cast<QStackedWidget *>(page.parentWidget());
    auto *tabs = stack ? qobject_cast<QTabWidget *>(stack->parentWidget()) : nullptr;
    index = tabs ? tabs->indexOf(&page) : -1;
    return index >= 0 ? tabs : nullptr;
}

namespace
{

template <typename Widget> Widget *named(Widget *widget, const QString &name)
{
    widget->setObjectName(name);
    return widget;
}

// Controls whose size the layout leaves to the control take their natural
// size at the given place.
void placeAtNaturalSize(QWidget *widget, QPoint at)
{
    widget->setProperty("autoSize", true);
    fitToText(widget);
    widget->move(at);
}

// A box or page control as high as the layout gives it, but no higher than
// the area it sits in, so that its lower frame stays in view.
QRect fitInside(QWidget *parent, QRect place)
{
    if (parent->height() > 0 && place.bottom() >= parent->height())
        place.setBottom(parent->height() - 1);
    return place;
}

// Where the style draws the upper line of a group box's frame: under its caption.
int frameTop(QGroupBox *box)
{
    QStyleOptionGroupBox option;
    option.initFrom(box);
    option.text = box->title();
    option.lineWidth = 1;
    option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    return box->style()
        ->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, box)
        .bottom();
}

} // namespace

QLabel *makeLabel(QWidget *parent, const QString &name, const QString &text, QPoint at)
{
    auto *label = named(new QLabel(text, parent), name);
    placeAtNaturalSize(label, at);
    return label;
}

QLabel *makeHeading(QWidget *parent, const QString &name, const QString &text, QPoint at)
{
    auto *label = named(new QLabel(text, parent), name);
    label->setFont(Look::headingFont());
    Look::setTextColour(label, Look::darkBlue());
    placeAtNaturalSize(label, at);
    return label;
}

QLabel *makePicture(QWidget *parent, const QString &name, const QRect &place,
                    const QString &resource)
{
    auto *picture = named(new QLabel(parent), name);
    picture->setGeometry(place);
    picture->setPixmap(
        QPixmap(resource).scaled(place.size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    picture->setAlignment(Qt::AlignCenter);
    return picture;
}

QCheckBox *makeCheckBox(QWidget *parent, const QString &name, const QString &text, QPoint at,
                        const QString &hint)
{
    auto *box = named(new QCheckBox(text, parent), name);
    box->setToolTip(hint);
    placeAtNaturalSize(box, at);
    return box;
}

QPushButton *makeButton(QWidget *parent, const QString &name, const QString &text,
                        const QRect &place, const QString &hint)
{
    auto *button = named(new QPushButton(text, parent), name);
    button->setToolTip(hint);
    button->setAutoDefault(false);
    button->setGeometry(place);
    return button;
}

QSpinBox *makeSpinBox(QWidget *parent, const QString &name, const QRect &place, int minimum,
                      int maximum, int value, int fontPixels, const QString &hint)
{
    auto *spin = named(new QSpinBox(parent), name);
    spin->setFont(Look::font(fontPixels, false));
    spin->setRange(minimum, maximum);
    spin->setValue(value);
    spin->setToolTip(hint);
    spin->setGeometry(place);
    return spin;
}

QLineEdit *makeEdit(QWidget *parent, const QString &name, const QString &text, const QRect &place,
                    const QString &hint)
{
    auto *edit = named(new QLineEdit(text, parent), name);
    edit->setToolTip(hint);
    edit->setGeometry(place);
    return edit;
}

QScrollBar *makeScrollBar(QWidget *parent, const QString &name, const QRect &place,
                          const QString &hint)
{
    auto *bar = named(new KeyboardScrollBar(parent), name);
    bar->setRange(0, 255);
    bar->setSingleStep(1);
    bar->setPageStep(1); // no page: the thumb stays small, a click in the trough moves by one
    bar->setToolTip(hint);
    bar->setGeometry(place);
    return bar;
}

GroupBox makeGroupBox(QWidget *parent, const QString &name, const QString &title,
                      const QRect &place, Heading heading)
{
    auto *box = named(new QGroupBox(title, parent), name);
    box->setGeometry(fitInside(parent, place));
    auto *inside = new QWidget(box);
    if (heading == Heading::Yes) {
        box->setFont(Look::headingFont());
        Look::setTextColour(box, Look::darkBlue());
        // The controls inside keep the ordinary look.
        inside->setFont(Look::baseFont());
        Look::setTextColour(inside, Qt::black);
    }
    // The area inside starts within the frame, as the places of the controls
    // in it assume. The large groups carry their caption above the frame and
    // need every pixel of their height, so theirs starts under the caption.
    const int top =
        heading == Heading::Yes ? QFontMetrics(box->font()).ascent() + 1 : frameTop(box) + 1;
    inside->setGeometry(2, top, box->width() - 4, box->height() - top - 2);
    return {box, inside};
}

QTabWidget *makePageControl(QWidget *parent, const QString &name, const QRect &place)
{
    auto *pages = named(new QTabWidget(parent), name);
    pages->setGeometry(fitInside(parent, place));
    pages->setUsesScrollButtons(false);
    return pages;
}

QWidget *addPage(QTabWidget *pages, const QString &name, const QString &caption)
{
    auto *page = named(new QWidget, name);
    pages->addTab(page, caption);
    return page;
}
