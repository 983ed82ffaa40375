/*
 * Wraps the Fusion style and narrows a few measures so that controls fit a fixed pixel layout.
 * Whatever is not overridden here still comes from Fusion.
 */
#include "app/window/WindowStyle.h"

#include <QApplication>
#include <QStyleFactory>
#include <QStyleOptionButton>

WindowStyle::WindowStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion")))
{
    setObjectName(QStringLiteral("WindowStyle"));
}

void WindowStyle::install()
{
    // A repeated call finds the style in place and does nothing; otherwise the application takes
    // ownership of the new object.
    if (!qobject_cast<WindowStyle *>(QApplication::style()))
        QApplication::setStyle(new WindowStyle);
}

int WindowStyle::pixelMetric(PixelMetric metric, const QStyleOption *option,
                             const QWidget *widget) const
{
    switch (metric) {
    case PM_TabBarTabHSpace:
        return 12;
    case PM_TabBarTabVSpace:
        return 8;
    case PM_CheckBoxLabelSpacing:
        return 4;
    default:
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
}

QSize WindowStyle::sizeFromContents(ContentsType type, const QStyleOption *option,
                                    const QSize &size, const QWidget *widget) const
{
    // The base size comes first and is then reduced: a captioned check box measured at 90 pixels
    // becomes 86 wide, one without text keeps its width.
    QSize result = QProxyStyle::sizeFromContents(type, option, size, widget);
    // The base style keeps 4 pixels beside a check box's text for the focus
    // frame; the layout leaves no room for them.
    if (type == CT_CheckBox)
        if (const auto *button = qstyleoption_cast<const QStyleOptionButton *>(option);
            button && !button->text.isEmpty())
            result.rwidth() -= 4;
    return result;
}
