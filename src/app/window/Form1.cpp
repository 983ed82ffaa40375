/*
 * Builds the operator's window once, in the constructor, and afterwards moves it between three
 * situations: starting up, on screen, and hidden in the tray. Errors follow that situation: they
 * are held in a list during start-up, gathered in a single notice box while the window is up, and
 * also told by the tray icon while it is hidden. Minimising leads to the tray when the desktop has
 * one, and a click on the icon leads back. Controls are reached from outside by object name, so
 * the names given here are part of the interface.
 */
#include "app/window/Form1.h"

#include "app/window/ConfigurationPage.h"
#include "app/window/LogView.h"
#include "app/window/NoticeBox.h"
#include "app/window/ProtocolPage.h"
#include "app/window/ServerPage.h"
#include "app/window/UsbPage.h"
#include "app/window/WindowLook.h"
#include "app/window/WindowStyle.h"
#include "core/ServerVersion.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QIcon>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>

namespace
{

const QString AppTitle = QStringLiteral("K8055 \u2013 D.O.R.I.X.");
// Long enough to read a notice, which is longer than the tray balloon's text.
constexpr int TrayNoticeMs = 10000;

// The layout's place, widened where this system's font needs a pixel or two
// more than the layout's did, rather than cutting the text.
void setPlaceKeepingText(QWidget *widget, QRect place)
{
    // The size hint depends on the font, so the font must be set before this call. Just the width
    // can grow; a hint of 240 for a place 231 wide gives 240, while the height stays as laid out.
    place.setWidth(qMax(place.width(), widget->sizeHint().width()));
    widget->setGeometry(place);
}

} // namespace

Form1::Form1(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint)
{
    // The pictures live in this static library; make sure they are linked in.
    Q_INIT_RESOURCE(window);
    WindowStyle::install();
    setObjectName(QStringLiteral("Form1"));
    // Set before the children are built, since child widgets inherit the font of their parent.
    setFont(Look::baseFont());
    setFixedSize(ClientWidth, ClientHeight);
    move(444, 333);
    setWindowTitle(QStringLiteral("Control Server K8055 - D.O.R.I.X. - ver. %1")
                       .arg(QString::fromLatin1(ServerVersion)));
    setWindowIcon(QIcon(QStringLiteral(":/pictures/tray.png")));

    buildTopLevel();
    buildStatusBar();
    buildTrayIcon();
}

Form1::~Form1() = default;

void Form1::buildTopLevel()
{
    QLabel *title =
        makeLabel(this, QStringLiteral("NadpisLA"), QStringLiteral("K8055 - D.O.R.I.X."), {6, 5});
    title->setFont(Look::font(27, true));
    setPlaceKeepingText(title, QRect(6, 5, 231, 32));
    title->setProperty("autoSize", false);
    QLabel *subtitle = makeHeading(this, QStringLiteral("Nadpis2LA"),
                                   QStringLiteral("Multi-Card version"), {325, 15});
    setPlaceKeepingText(subtitle, QRect(325, 15, 139, 19));
    subtitle->setProperty("autoSize", false);

    m_cardsPanel = makePageControl(this, QStringLiteral("CardsPanel"), QRect(0, 40, 475, 300));
    buildUsbPage(
        addPage(m_cardsPanel, QStringLiteral("USBCom"), QStringLiteral("USB Communication")));
    buildServerPage(
        addPage(m_cardsPanel, QStringLiteral("RemoteSer"), QStringLiteral("Remote Server")));
    buildConfigurationPage(addPage(m_cardsPanel, QStringLiteral("K8055Config"),
                                   QStringLiteral("K8055 Configuration")));
    m_log = buildProtocolPage(
        addPage(m_cardsPanel, QStringLiteral("Protocol"), QStringLiteral("Protocol")));
    // Index 3 is the Protocol page, the fourth one added above; inserting a page before it shifts
    // this number.
    m_cardsPanel->setCurrentIndex(3);

    QCheckBox *nextStart =
        makeCheckBox(this, QStringLiteral("NextStartCB"),
                     QStringLiteral("Automatic start (with this parameters)"), {3, 345},
                     QStringLiteral("This option saves the above parameters. \nThe parameters will "
                                    "be automatically used after next start.\nRemote connection "
                                    "will be automatically opened too."));
    setPlaceKeepingText(nextStart, QRect(3, 345, 256, 20));
    nextStart->setProperty("autoSize", false);

    // Its hint stays switched off.
    makeButton(this, QStringLiteral("SaveToINI"), QStringLiteral("Save All Settings to INI file"),
               QRect(270, 344, 200, 22));
}

void Form1::buildStatusBar()
{
    auto *bar = new QStatusBar(this);
    bar->setObjectName(QStringLiteral("StatusBarSB"));
    bar->setSizeGripEnabled(false);
    bar->setGeometry(0, 370, 475, 20);
    // The two fixed widths add up to 471 of the bar's 475 pixels.
    for (int i = 0; i < 2; ++i) {
        m_statusPanels[i] = new QLabel(bar);
        m_statusPanels[i]->setFixedWidth(i == 0 ? 240 : 231);
        bar->addWidget(m_statusPanels[i]);
    }
    m_statusPanels[1]->setObjectName(QStringLiteral("MakersNoticeLA"));
    m_statusPanels[1]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_statusPanels[1]->setText(QStringLiteral("K8055 remote control server"));
}

// Panel must be 0 or 1; it indexes the array unchecked.
QString Form1::statusPanelText(int panel) const
{
    return m_statusPanels[panel]->text();
}

bool Form1::setCaptionOf(const QString &name, const QString &text)
{
    // findChild searches the children and not the form itself, so the form's own name is compared
    // first; that is how the window title can be set by name.
    QWidget *widget = name == objectName() ? this : findChild<QWidget *>(name);
    return widget && setCaption(*widget, text);
}

bool Form1::setHintOf(const QString &name, const QString &text)
{
    QWidget *widget = findChild<QWidget *>(name);
    if (!widget)
        return false;
    widget->setToolTip(text);
    return true;
}

void Form1::setMakersNotice(const QString &text)
{
    m_statusPanels[1]->setText(text);
}

void Form1::setTrayHint(const QString &text)
{
    m_tray->setToolTip(text);
}

// Creates the icon without showing it. It appears when the window is minimised, and isInTray
// relies on that.
void Form1::buildTrayIcon()
{
    m_tray = new QSystemTrayIcon(QIcon(QStringLiteral(":/pictures/tray.png")), this);
    m_tray->setObjectName(QStringLiteral("TrayIcon1"));
    m_tray->setToolTip(QStringLiteral("Click to show application window."));
    connect(m_tray, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
                    TrayIcon1Click();
            });
}

void Form1::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // This event also comes when the window is restored, so the called method checks for the
    // minimised state itself.
    if (event->type() == QEvent::WindowStateChange)
        FormWindowStateChange();
}

void Form1::FormWindowStateChange()
{
    if (!(windowState() & Qt::WindowMinimized))
        return;
    // Without a tray there would be no way back: keep the ordinary minimised window.
    if (!trayAvailable())
        return;
    // Hiding inside the state change itself confuses some window managers.
    QTimer::singleShot(0, this, [this] {
        // Asked again because the window may have been restored before the timer fired; hiding it
        // then would take away a window the operator has just reopened.
        if (windowState() & Qt::WindowMinimized)
            hide();
    });
    // The icon must be visible before it can show a balloon, and it is the way back once the
    // window is hidden.
    m_tray->show();
    m_tray->showMessage(QStringLiteral("K8055-DORIX"), trayBalloonText,
                        QSystemTrayIcon::Information, 3000);
}

void Form1::TrayIcon1Click()
{
    m_tray->hide();
    // Clears the minimised state before show(), so the window does not return minimised. The state
    // change calls FormWindowStateChange again, which returns at once as long as the remembered
    // state is not minimised.
    setWindowState(m_rememberedState);
    show();
    raise();
    activateWindow();
    // What was told in the tray while hidden is still to be read.
    if (m_notice && !m_notice->texts().isEmpty())
        m_notice->showQuietly();
}

bool Form1::isInTray() const
{
    // Both halves are needed: before the first show the window is invisible too, but the icon is
    // not out yet.
    return !isVisible() && m_tray->isVisible();
}

void Form1::showError(const QString &text)
{
    if (m_holdingErrors) {
        m_heldErrors << text;
        return;
    }
    if (!m_notice)
        m_notice = new NoticeBox(AppTitle, this);
    // The text joins the box before the tray check, so an error told by balloon is still there
    // when TrayIcon1Click opens the notice. If add returns false, nothing further is shown.
    if (!m_notice->add(text))
        return;
    // A box of a hidden window would appear alone mid-desktop.
    if (isInTray()) {
        m_tray->showMessage(AppTitle, text, QSystemTrayIcon::Warning, TrayNoticeMs);
        return;
    }
    m_notice->showQuietly();
}

void Form1::showAfterStartUp()
{
    // Ends the holding first, so an error arriving from here on takes the normal way through
    // showError instead of landing in a list that has already been reported.
    m_holdingErrors = false;
    show();
    if (m_heldErrors.isEmpty())
        return;
    // Held errors become one text with a blank line between them, in order of arrival.
    m_startUpReport =
        new QMessageBox(QMessageBox::Warning, AppTitle, m_heldErrors.join(QStringLiteral("\n\n")),
                        QMessageBox::Ok, this);
    m_heldErrors.clear();
    m_startUpReport->setObjectName(QStringLiteral("StartUpReport"));
    // Keeps characters such as < in an error literal; the default format could take them for rich
    // text.
    m_startUpReport->setTextFormat(Qt::PlainText);
    m_startUpReport->setWindowModality(Qt::ApplicationModal);
    m_startUpReport->setAttribute(Qt::WA_DeleteOnClose);
    // Shown after the window, as its child: the window manager keeps it above.
    m_startUpReport->show();
    m_startUpReport->raise();
    m_startUpReport->activateWindow();
}

void Form1::closeEvent(QCloseEvent *event)
{
    // Emitted before anything is taken down, so directly connected slots, such as the one that
    // saves settings and clears outputs, finish while the window still exists. The notice and the
    // report are closed next, so that neither outlives the window on screen.
    emit closing();
    if (m_notice)
        m_notice->close();
    if (m_startUpReport)
        m_startUpReport->close();
    m_tray->hide();
    QWidget::closeEvent(event);
}

// Null when no errors were held back, and again once the report has been closed and deleted.
QMessageBox *Form1::startUpReport() const
{
    return m_startUpReport;
}
