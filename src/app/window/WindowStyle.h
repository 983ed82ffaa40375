#pragma once

#include <QProxyStyle>

// The application's style, made as compact as the layout expects: the four
// main tabs share 475 pixels, and a row of check boxes stands 35 pixels apart.
class WindowStyle : public QProxyStyle
{
    Q_OBJECT
public:
    WindowStyle();

    // Makes it the application's style unless it already is.
    static void install();

    int pixelMetric(PixelMetric metric, const QStyleOption *option = nullptr,
                    const QWidget *widget = nullptr) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &size,
                           const QWidget *widget) const override;
};
