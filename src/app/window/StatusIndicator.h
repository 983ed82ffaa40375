#pragma once

#include <QColor>
#include <QWidget>

// The server indicator NET_StatusIndicator: a filled rectangle with a 2-pixel
// border, pure red while the server is stopped, dark green while it listens.
class StatusIndicator : public QWidget
{
    Q_OBJECT
public:
    static QColor stoppedColour() { return QColor(255, 0, 0); }
    static QColor listeningColour() { return QColor(0, 128, 0); }

    explicit StatusIndicator(QWidget *parent = nullptr);

    QColor fillColour() const { return m_fill; }
    void setFillColour(const QColor &colour);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_fill = stoppedColour();
};
