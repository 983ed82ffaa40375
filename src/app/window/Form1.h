#pragma once

#include <QPointer>
#include <QStringList>
#include <QSystemTrayIcon>
#include <QWidget>

#include <functional>

class LogView;
class NoticeBox;
class QLabel;
class QMessageBox;
class QTabWidget;

// The operator's window: a fixed 475 x 390 client area with the title, the
// four tabs, the automatic-start box, the save button and the status bar, plus
// the tray icon it hides into. It only shows; what the controls do comes from
// the models they are bound to (WindowFrontEnd).
class Form1 : public QWidget
{
    Q_OBJECT
public:
    static constexpr int ClientWidth = 475;
    static constexpr int ClientHeight = 390;

    explicit Form1(QWidget *parent = nullptr);
    ~Form1() override;

    LogView &logView() { return *m_log; }
    QTabWidget &cardsPanel() { return *m_cardsPanel; }
    QString statusPanelText(int panel) const;
    QSystemTrayIcon &trayIcon() { return *m_tray; }

    // Texts that the start-up and the language file put on the window.
    // setCaptionOf: the caption of the control of that name (false when no
    // control of that name shows a caption).
    bool setCaptionOf(const QString &name, const QString &text);
    // The tool tip of the control of that name (false when there is none).
    bool setHintOf(const QString &name, const QString &text);
    void setMakersNotice(const QString &text);
    void setTrayHint(const QString &text);

    // A non-modal notice for the operator that never takes the focus; what
    // arrives while it is up is added to it, so there is only ever one. While
    // the window is hidden in the tray the tray icon tells instead, and the
    // notice waits for the window's return.
    void showError(const QString &text);
    NoticeBox *errorNotice() const { return m_notice; }

    // From now until showAfterStartUp(), errors are held back instead of
    // shown: a notice opened before the window would end up underneath it.
    void holdErrorsUntilShown() { m_holdingErrors = true; }
    // Shows the window and above it, modal until dismissed, one report of
    // the errors held back. No remote client exists yet, so nothing waits on
    // the operator meanwhile; the server already serves.
    void showAfterStartUp();
    QMessageBox *startUpReport() const;

    // The state the window returns to from the tray: the one it had at the
    // end of start-up.
    void rememberWindowState() { m_rememberedState = windowState(); }
    void TrayIcon1Click();

    // Replaced by tests; by default asks the desktop whether it has a tray.
    std::function<bool()> trayAvailable = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };
    QString trayBalloonText = QStringLiteral("Application has been miminalized.");

signals:
    // The "Save All Settings to INI file" button.
    void saveSettingsRequested();
    // The operator closed the window; the program ends after it.
    void closing();

protected:
    void changeEvent(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void buildTopLevel();
    void buildStatusBar();
    void buildTrayIcon();
    void FormWindowStateChange();
    bool isInTray() const;

    QTabWidget *m_cardsPanel = nullptr;
    LogView *m_log = nullptr;
    QLabel *m_statusPanels[2] = {nullptr, nullptr};
    QSystemTrayIcon *m_tray = nullptr;
    NoticeBox *m_notice = nullptr;
    // Deletes itself on close; the pointer clears itself, also while the
    // window's children are destroyed.
    QPointer<QMessageBox> m_startUpReport;
    bool m_holdingErrors = false;
    QStringList m_heldErrors;
    Qt::WindowStates m_rememberedState = Qt::WindowNoState;
};
