// The window as laid out, before it is bound to anything: every control by
// name with its kind and built-in text, the irregular per-card names, start
// states, fonts and places, and that no text is clipped or covered.
#include "app/window/Form1.h"
#include "support/Suites.h"
#include "support/window/WindowInspection.h"

#include <QCheckBox>
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

namespace
{

// The per-card names that follow no rule, cards 0 to 3.
struct IrregularNames {
    // The position is (output - 1) * 3 + (filter - 1), so index 4 is output 2, filter 2.
    // windowControls() turns its row number back into the pair in the same way, and the order here
    // must keep to that.
    QStringList filterLow, filterHigh, filterDash; // output 1 filters 1-3, output 2 filters 1-3
    QStringList headings;                          // AnalogIN, AnalogOUT, DigitIN, DigitOUT, Manual
    QStringList pictures;                          // AnalogIN, AnalogOUT, DigitIN, DigitOUT
    // The captions 1 to 8 of a card sit on labels numbered in one run from this value. Card 2
    // starts at 17 and so owns Label17 to Label24.
    int firstNumberLabel;
    // Two endings for names that do not simply end in the card number. Both are empty for card 0.
    // The first is then 1 to 3 and serves most of these names; the second is 4 to 6 and serves the
    // two digital filter buttons, so card 2 has FilterDGB2 but ClearDigitalFilterBT5.
    QString s, t;
};

// Indexed by card number. The filter names cannot be computed: cards 0 to 2 take 11 to 19 for
// output 1 and 21 to 29 for output 2, while card 3 has 20 and then 30 to 34.
const IrregularNames Irregular[4] = {
    {{"DAL11", "DAL12", "DAL13", "DAL21", "DAL22", "DAL23"},
     {"DAH11", "DAH12", "DAH13", "DAH21", "DAH22", "DAH23"},
     {"hra11", "hra12", "hra13", "hra21", "hra22", "hra23"},
     {"nadpis1", "nadpis3", "nadpis2", "nadpis4", "nadpis17"},
     {"AnalogPic1", "AnalogPic2", "DigitPic1", "DigitPic2"},
     1,
     "",
     ""},
    {{"DAL14", "DAL15", "DAL16", "DAL24", "DAL25", "DAL26"},
     {"DAH14", "DAH15", "DAH16", "DAH24", "DAH25", "DAH26"},
     {"hra14", "hra15", "hra16", "hra24", "hra25", "hra26"},
     {"nadpis5", "nadpis6", "nadpis7", "nadpis8", "nadpis18"},
     {"AnalogPic3", "AnalogPic4", "DigitPic3", "DigitPic4"},
     9,
     "1",
     "4"},
    {{"DAL17", "DAL18", "DAL19", "DAL27", "DAL28", "DAL29"},
     {"DAH17", "DAH18", "DAH19", "DAH27", "DAH28", "DAH29"},
     {"hra17", "hra18", "hra19", "hra27", "hra28", "hra29"},
     {"nadpis9", "nadpis10", "nadpis11", "nadpis12", "nadpis19"},
     {"AnalogPic5", "AnalogPic6", "DigitPic5", "DigitPic6"},
     17,
     "2",
     "5"},
    {{"DAL20", "DAL30", "DAL31", "DAL32", "DAL33", "DAL34"},
     {"DAH20", "DAH30", "DAH31", "DAH32", "DAH33", "DAH34"},
     {"hra20", "hra30", "hra31", "hra32", "hra33", "hra34"},
     {"nadpis13", "nadpis14", "nadpis15", "nadpis16", "nadpis20"},
     {"AnalogPic7", "AnalogPic8", "DigitPic7", "DigitPic8"},
     25,
     "3",
     "6"},
};

// Kind, and the built-in text where the control shows one (a null text: not
// looked at).
struct Expected {
    // The object name, by which findChild() looks the control up. It has to be unique in the
    // window, as the test checks.
    QString name;
    // Compared through inherits(), so a control of a derived class passes as well as one of the
    // class itself.
    const char *kind;
    // Null and empty differ here. USBpic has {} and its text is ignored, while USBErrL has "" and
    // must really show nothing.
    QString text;
};

// The complete list of named controls, not a sample: the test that uses it also fails on a name in
// the window that is missing here. A control added to the window or renamed there has to be
// changed here too.
QList<Expected> windowControls()
{
    // These 33 controls exist once. Each card adds another 108 in the loop below, which makes 465
    // in all, the number the window has to match.
    QList<Expected> list = {
        {"NadpisLA", "QLabel", "K8055 - D.O.R.I.X."},
        {"Nadpis2LA", "QLabel", "Multi-Card version"},
        {"StatusBarSB", "QStatusBar", {}},
        {"MakersNoticeLA", "QLabel", {}},
        {"NextStartCB", "QCheckBox", "Automatic start (with this parameters)"},
        {"CardsPanel", "QTabWidget", {}},
        {"USBCom", "QWidget", {}},
        {"RemoteSer", "QWidget", {}},
        {"K8055Config", "QWidget", {}},
        {"Protocol", "QWidget", {}},
        {"SaveToINI", "QPushButton", "Save All Settings to INI file"},
        {"USBpanelGB", "QGroupBox", "USB Communication"},
        {"USBpic", "QLabel", {}},
        {"USBErrL", "QLabel", ""},
        {"SearchDevBT", "QPushButton", "Search Devices"},
        {"InetPanelGB", "QGroupBox", "Remote Communication"},
        {"PortLA", "QLabel", "Host PORT:"},
        {"PortE", "QLineEdit", "8080"},
        {"SamplePeriodLA", "QLabel", "Live (ms):"},
        {"SamplePeriodSE", "QSpinBox", {}},
        {"AllowOriginLA", "QLabel", "Allow-Origin:"},
        {"AllowOriginE", "QLineEdit", "*"},
        {"NETst", "QLabel", "HOST status:"},
        {"NET_StatusIndicator", "StatusIndicator", {}},
        {"WEBServerBT", "QPushButton", "START Server"},
        {"ServerPic", "QLabel", {}},
        {"TimeOutGB", "QGroupBox", "Command TimeOUT"},
        {"TimeOutPC", "QTabWidget", {}},
        {"InetPanelGB1", "QGroupBox", "K8055 Configuration"},
        {"PageControl1", "QTabWidget", {}},
        {"InetPanelGB2", "QGroupBox", "Protocol"},
        {"TextWindow", "QPlainTextEdit", ""},
        {"ClearProtocolBT", "QPushButton", "Clear Protocol"},
    };
    for (int n = 0; n < 4; ++n) {
        const IrregularNames &irr = Irregular[n];
        // Names ending in this number carry it for card 0 too, such as CardsConfig0, whereas those
        // with an ending from the table drop it there, such as AnalogIN. Both styles occur side by
        // side, so the ending of each entry has to be chosen by the actual name.
        const QString d = QString::number(n);
        list += {
            {"CardEnbGB" + d, "QGroupBox", "USB Device Addr. " + d},
            {"Card" + d + "EnbCB", "QCheckBox", "Open"},
            {"CKeyLA" + irr.s, "QLabel", "K8055 - Addr. " + d + " found"},
            {"DivT" + d + "TS", "QWidget", {}},
            {"EnableTimeOutCB" + d, "QCheckBox", "Enable TimeOUT"},
            {"TimeOutLA" + d, "QLabel", "TimeOUT time:"},
            {"TimeOutSE" + d, "QSpinBox", {}},
            {"secLA" + d, "QLabel", "sec."},
            {"CoPotomLA" + d, "QLabel", "Set Outputs after TimeOUT"},
            {"EnableTimeOutAO1CB" + d, "QCheckBox", "Analog OUT 1:"},
            {"AO1TimeOutSE" + d, "QSpinBox", {}},
            {"EnableTimeOutAO2CB" + d, "QCheckBox", "Analog OUT 2:"},
            {"AO2TimeOutSE" + d, "QSpinBox", {}},
            {"EnableTimeOutDOCB" + d, "QCheckBox", "Digital  OUT:"},
            {"DOTimeOutSE" + d, "QSpinBox", {}},
            {"ConD" + d + "TS", "QWidget", {}},
            {"CardsConfig" + d, "QTabWidget", {}},
            {"AnalogIN" + irr.s, "QWidget", {}},
            {"AnalogOUT" + irr.s, "QWidget", {}},
            {"DigitIN" + irr.s, "QWidget", {}},
            {"DigitOUT" + irr.s, "QWidget", {}},
            {"ManualSet" + irr.s, "QWidget", {}},
            {"AnalogIN1CB" + d, "QCheckBox", "Disable Read Analog Channel 1"},
            {"AnalogIN2CB" + d, "QCheckBox", "Disable Read Analog Channel 2"},
            {"EnableAllAnalogINBT" + irr.s, "QPushButton", "ENABLE All Channels"},
            {"DisableAllAnalogINBT" + irr.s, "QPushButton", "DISABLE All Channels"},
            {"FilterAGB" + irr.s, "QGroupBox", "FILTERs: Disabled values"},
            {"AnalChan1LA" + irr.s, "QLabel", "Channel 1"},
            {"AnalChan2LA" + irr.s, "QLabel", "Channel 2"},
            {"ClearAnalogFilterBT" + irr.s, "QPushButton", QString::fromUtf8("Enable 0\u2013255")},
            {"SetAnalogFilterBT" + irr.s, "QPushButton", QString::fromUtf8("Disable 0\u2013255")},
            {"EnableAllDigitINBT" + irr.s, "QPushButton", "ENABLE All Channels"},
            {"DisableAllDigitINBT" + irr.s, "QPushButton", "DISABLE All Channels"},
            {"FilterDGB" + irr.s, "QGroupBox", "FILTER: Disabled Digital channels"},
            {"ClearDigitalFilterBT" + irr.t, "QPushButton", "Enable All Channels"},
            {"SetDigitalFilterBT" + irr.t, "QPushButton", "Disable All Channels"},
            {"AnalogSet" + irr.s, "QGroupBox", "Analog-OUT"},
            {"channel1LA" + irr.s, "QLabel", "Channel 1:"},
            {"channel2LA" + irr.s, "QLabel", "Channel 2:"},
            {"channel1ED" + d, "QLineEdit", "0"},
            {"channel2ED" + d, "QLineEdit", "0"},
            {"channel1SB" + d, "QScrollBar", {}},
            {"channel2SB" + d, "QScrollBar", {}},
            {"ClearAllAnalogBT" + d, "QPushButton", "Clear All Analog"},
            {"DigitSet" + irr.s, "QGroupBox", "Digital-OUT"},
            {"ClearAllDigitalBT" + d, "QPushButton", "Clear All Digital"},
        };
        // Five digital inputs per card, against eight digital outputs in the next loop.
        for (int k = 1; k <= 5; ++k)
            list.append({QStringLiteral("DigitIN%1CB%2").arg(k).arg(n), "QCheckBox",
                         QStringLiteral("Disable Read Digital Channel %1").arg(k)});
        for (int k = 1; k <= 8; ++k) {
            // The caption is the weight of the output's bit, not its number: box 1 shows 1, box 4
            // shows 8 and box 8 shows 128.
            list.append({QStringLiteral("DD%1CB%2").arg(k).arg(n), "QCheckBox",
                         QString::number(1 << (k - 1))});
            // The number above such a box. For card 3 and k = 8 the name is Label32, from 25 + 8 -
            // 1, and the caption is 8.
            list.append({QStringLiteral("Label%1").arg(irr.firstNumberLabel + k - 1), "QLabel",
                         QString::number(k)});
            list.append({QStringLiteral("digit%1CB%2").arg(k).arg(n), "QCheckBox",
                         QStringLiteral("D%1").arg(k)});
        }
        for (int row = 0; row < 6; ++row) {
            // Turns the row back into output and filter. Row 4 gives output 2 and filter 2, so on
            // card 1 the spin boxes are DAL25 and DAH25 and the check box is DA22CB1.
            const int output = row / 3 + 1, filter = row % 3 + 1;
            list.append({irr.filterLow[row], "QSpinBox", {}});
            list.append({irr.filterHigh[row], "QSpinBox", {}});
            list.append({irr.filterDash[row], "QLabel", QString::fromUtf8("\u2013")});
            // Unlike the two limits, this name follows a rule and needs no table. Its text is
            // empty rather than null, so the box must have no caption.
            list.append(
                {QStringLiteral("DA%1%2CB%3").arg(output).arg(filter).arg(n), "QCheckBox", ""});
        }
        // Relies on the order of the headings in the table, where index 4 is the manual page. For
        // card 0 that is nadpis17 with "Manual Control - Device 0"; the four pages before it say
        // "Remote Access".
        for (int page = 0; page < 5; ++page)
            list.append({irr.headings[page], "QLabel",
                         (page == 4 ? "Manual Control - Device " : "Remote Access - Device ") + d});
        for (const QString &picture : irr.pictures)
            list.append({picture, "QLabel", {}});
    }
    return list;
}

// Where a control sits inside its group box or page, as the layout gives it.
QRect placeInParent(QWidget *window, const QString &name)
{
    // The rectangle is relative to the direct parent, not to the window. An unknown name yields an
    // empty rectangle, so the comparison fails instead of the lookup crashing.
    auto *widget = window->findChild<QWidget *>(name);
    return widget ? widget->geometry() : QRect();
}

} // namespace

// Qt Test calls init() and cleanup() around each test function and around each data row, so the
// tests can change the window, as captionsByName() does, without any effect on the next one.
class WindowLayoutTest : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        // The window is created alone, with no program or settings behind it, so what the tests
        // see comes from its own construction.
        m_window = std::make_unique<Form1>();
        m_window->show();
        // Sizes, positions and fonts are read as soon as init() returns, so it waits until the
        // window is really on the screen. If that does not happen in time, the test function is
        // not run.
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }
    // Also runs after a failed test, so the old window is gone before the next one is made.
    void cleanup() { m_window.reset(); }

    void everyControlHasItsNameKindAndText()
    {
        // Works in both directions: first each listed control is looked up in the window, then
        // each name found in the window is looked up in the list.
        const QList<Expected> expected = windowControls();
        QSet<QString> expectedNames;
        for (const Expected &control : expected) {
            expectedNames.insert(control.name);
            QWidget *widget = m_window->findChild<QWidget *>(control.name);
            QVERIFY2(widget, qPrintable(control.name));
            // On a mismatch the message gives the class the control actually has.
            QVERIFY2(widget->inherits(control.kind),
                     qPrintable(control.name + " is a " + widget->metaObject()->className()));
            // A null text skips the comparison; an empty one is compared like any other.
            if (!control.text.isNull())
                QCOMPARE(shownText(widget), control.text);
        }
        // ... and nothing else carries a name, and no name is used twice.
        QStringList names;
        // Qt names some of its inner widgets itself, for instance the edit field of a spin box.
        // Those names are not in the list, so namedWidgets() must leave them out for this test to
        // pass.
        for (QWidget *widget : namedWidgets(*m_window))
            names.append(widget->objectName());
        // A set drops repeated names, so it is smaller than the list as soon as two controls share
        // one. findChild() would return just one of them, and a text could land on the wrong
        // control.
        QCOMPARE(QSet<QString>(names.begin(), names.end()).size(), names.size());
        for (const QString &name : names)
            QVERIFY2(expectedNames.contains(name), qPrintable("unexpected " + name));
        // With unique names that are all expected, equal counts also show that the list above has
        // no entry twice.
        QCOMPARE(names.size(), expected.size());
    }

    void tabsInOrderWithTheirStartPages_data()
    {
        QTest::addColumn<QString>("pageControl");
        QTest::addColumn<QStringList>("pages");
        QTest::addColumn<QStringList>("captions");
        QTest::addColumn<int>("current");
        // The last column counts from 0, so the window opens on its fourth tab, the protocol.
        QTest::newRow("main") << "CardsPanel"
                              << QStringList{"USBCom", "RemoteSer", "K8055Config", "Protocol"}
                              << QStringList{"USB Communication", "Remote Server",
                                             "K8055 Configuration", "Protocol"}
                              << 3;
        QTest::newRow("time-out") << "TimeOutPC"
                                  << QStringList{"DivT0TS", "DivT1TS", "DivT2TS", "DivT3TS"}
                                  << QStringList{"Device 0", "Device 1", "Device 2", "Device 3"}
                                  << 0;
        QTest::newRow("cards") << "PageControl1"
                               << QStringList{"ConD0TS", "ConD1TS", "ConD2TS", "ConD3TS"}
                               << QStringList{"Device 0", "Device 1", "Device 2", "Device 3"} << 0;
        // The same five captions serve each card, although the object names of the pages differ.
        const QStringList inner = {"Analog-INs", "Analog-OUTs", "Digital-INs", "Digital-OUTs",
                                   "Manual Control"};
        // Cards 0 and 3 cover both ways of naming the pages: without a number and with one. Index
        // 4 opens the manual page first.
        QTest::newRow("card 0") << "CardsConfig0"
                                << QStringList{"AnalogIN", "AnalogOUT", "DigitIN", "DigitOUT",
                                               "ManualSet"}
                                << inner << 4;
        QTest::newRow("card 3") << "CardsConfig3"
                                << QStringList{"AnalogIN3", "AnalogOUT3", "DigitIN3", "DigitOUT3",
                                               "ManualSet3"}
                                << inner << 4;
    }
    void tabsInOrderWithTheirStartPages()
    {
        QFETCH(QString, pageControl);
        QFETCH(QStringList, pages);
        QFETCH(QStringList, captions);
        QFETCH(int, current);
        auto *tabs = m_window->findChild<QTabWidget *>(pageControl);
        QVERIFY(tabs);
        // The count has to be checked first. It ends the test on a difference, so the loop does
        // not ask for a page that is missing.
        QCOMPARE(tabs->count(), pages.size());
        for (int i = 0; i < pages.size(); ++i) {
            // Name and caption are compared at the same position, so two pages in swapped order
            // fail even if both exist.
            QCOMPARE(tabs->widget(i)->objectName(), pages[i]);
            QCOMPARE(tabs->tabText(i), captions[i]);
        }
        QCOMPARE(tabs->currentIndex(), current);
    }

    void startStates()
    {
        for (int n = 0; n < 4; ++n) {
            const QString d = QString::number(n);
            // isEnabled() is also false for a control inside a disabled parent, so a control
            // passes here whether it was switched off itself or through the group or page around
            // it.
            for (const QString &name :
                 {"CardEnbGB" + d, "Card" + d + "EnbCB", "DivT" + d + "TS", "ConD" + d + "TS",
                  "TimeOutSE" + d, "EnableTimeOutAO1CB" + d, "AO1TimeOutSE" + d,
                  "EnableTimeOutAO2CB" + d, "AO2TimeOutSE" + d, "EnableTimeOutDOCB" + d,
                  "DOTimeOutSE" + d})
                QVERIFY2(!m_window->findChild<QWidget *>(name)->isEnabled(), qPrintable(name));
            // The limits agree with the hint on this control, which promises 1 to 600 seconds. A
            // change to one of them has to be made in both.
            auto *seconds = m_window->findChild<QSpinBox *>("TimeOutSE" + d);
            QCOMPARE(seconds->minimum(), 1);
            QCOMPARE(seconds->maximum(), 600);
            QCOMPARE(seconds->value(), 30);
            // 255 is the value of all eight output bits together, 1 + 2 + 4 up to 128.
            auto *value = m_window->findChild<QSpinBox *>("DOTimeOutSE" + d);
            QCOMPARE(value->maximum(), 255);
            QCOMPARE(value->value(), 0);
            // The bar covers the same range of 0 to 255 and starts at 0, matching the "0" that the
            // edit beside it shows at first.
            auto *bar = m_window->findChild<QScrollBar *>("channel2SB" + d);
            QCOMPARE(bar->orientation(), Qt::Horizontal);
            QCOMPARE(bar->maximum(), 255);
            QCOMPARE(bar->value(), 0);
            // Read-only, so the operator cannot type a value into it.
            QVERIFY(m_window->findChild<QLineEdit *>("channel1ED" + d)->isReadOnly());
        }
        // The limits start as wide as they can be, 0 to 255. The loop below finds the filter check
        // boxes unticked, and by their hint it is the tick that makes an interval count.
        for (int row = 0; row < 6; ++row) {
            QCOMPARE(m_window->findChild<QSpinBox *>(Irregular[3].filterLow[row])->value(), 0);
            QCOMPARE(m_window->findChild<QSpinBox *>(Irregular[3].filterHigh[row])->value(), 255);
        }
        // Goes through all check boxes of the window by type, so a box added later is covered
        // without being listed here.
        for (QCheckBox *box : m_window->findChildren<QCheckBox *>())
            QVERIFY2(!box->isChecked(), qPrintable(box->objectName()));
        QVERIFY(m_window->findChild<QPlainTextEdit *>("TextWindow")->isReadOnly());
        QVERIFY(m_window->findChild<QWidget *>("ServerPic")->isEnabled());
        // The icon exists from the start with its name and hint, but stays hidden.
        QVERIFY(!m_window->trayIcon().isVisible());
        QCOMPARE(m_window->trayIcon().objectName(), QStringLiteral("TrayIcon1"));
        QCOMPARE(m_window->trayIcon().toolTip(),
                 QStringLiteral("Click to show application window."));
        QCOMPARE(m_window->windowTitle(),
                 QStringLiteral("Control Server K8055 - D.O.R.I.X. - ver. 2.72b-KRT3.0"));
        // The first panel starts empty, while the second already has a text before anything is
        // bound to the window.
        QVERIFY(m_window->statusPanelText(0).isEmpty());
        QVERIFY(!m_window->statusPanelText(1).isEmpty());
    }

    // How the start-up and the language file put texts on controls by name.
    void captionsByName_data()
    {
        QTest::addColumn<QString>("name");
        // The value setCaptionOf() has to return: whether it found something to put the text on.
        QTest::addColumn<bool>("shown");
        QTest::newRow("label") << "CKeyLA2" << true;
        QTest::newRow("group") << "FilterDGB3" << true;
        // The ending 5 belongs to card 2, as the table of irregular names shows.
        QTest::newRow("button") << "ClearDigitalFilterBT5" << true;
        QTest::newRow("check box") << "NextStartCB" << true;
        // The text of a tab page does not appear on the page but on its tab, so this row takes a
        // different way through the test.
        QTest::newRow("tab page") << "DigitOUT1" << true;
        QTest::newRow("window") << "Form1" << true;
        // This control exists but has no caption, and the next row names one that does not exist.
        // Both have to be answered with false, without a crash.
        QTest::newRow("spin edit has none") << "DAL33" << false;
        QTest::newRow("no such control") << "NoSuchLA" << false;
    }
    void captionsByName()
    {
        QFETCH(QString, name);
        QFETCH(bool, shown);
        // The umlaut shows that a character outside ASCII arrives unchanged.
        const QString text = QStringLiteral("Ausgang \u00fc");
        QCOMPARE(m_window->setCaptionOf(name, text), shown);
        if (!shown)
            return;
        // findChild() searches below the window and does not return the window itself, so its name
        // needs a case of its own.
        QWidget *widget = name == "Form1" ? m_window.get() : m_window->findChild<QWidget *>(name);
        // A page's parent is the inner stack of the tab widget, and the stack's parent is the tab
        // widget itself, hence two steps up. For other controls the cast gives null and the text
        // is read from the control. The window has no parent to start from, so it is tested first.
        auto *tabs = widget->isWindow()
                         ? nullptr
                         : qobject_cast<QTabWidget *>(widget->parentWidget()->parentWidget());
        if (widget->isWindow())
            QCOMPARE(widget->windowTitle(), text);
        else if (tabs)
            QCOMPARE(tabs->tabText(tabs->indexOf(widget)), text);
        else
            QCOMPARE(shownText(widget), text);
        // Among the rows this concerns CKeyLA2, the one label. A new text must not leave it
        // narrower than the text needs.
        if (qobject_cast<QLabel *>(widget))
            QVERIFY(widget->width() >= widget->sizeHint().width()); // still whole
    }

    void hints_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("hint");
        // Hints are compared character by character, so the space before the first line break
        // belongs to the expected text.
        QTest::newRow("NextStartCB")
            << "NextStartCB"
            << "This option saves the above parameters. \nThe parameters will be automatically "
               "used after next start.\nRemote connection will be automatically opened too.";
        // An empty expectation is a check as well: this button must have no hint at all.
        QTest::newRow("SaveToINI is switched off") << "SaveToINI"
                                                   << "";
        QTest::newRow("AllowOriginE")
            << "AllowOriginE"
            << "Set value of \"Access-Control-Allow-Origin\" for server answer";
        QTest::newRow("TimeOutSE2") << "TimeOutSE2"
                                    << "Timeout value - specified in seconds\nThe minimum value is "
                                       "1 second, the maximum value is 600 seconds.";
        // The upper limit of card 3 for output 2, filter 3, the last of the irregular filter
        // names.
        QTest::newRow("DAH34") << "DAH34"
                               << "Set MIN or MAX value of disabled interval.\nCheckBox actives "
                                  "disabled values.";
        QTest::newRow("channel1SB1") << "channel1SB1"
                                     << "Set output values to analog output";
        // The space at the end is part of the expected hint.
        QTest::newRow("EnableTimeOutDOCB1")
            << "EnableTimeOutDOCB1"
            << "Activates output value setting after the TimeOut expiry ";
    }
    void hints()
    {
        QFETCH(QString, name);
        QFETCH(QString, hint);
        QCOMPARE(m_window->findChild<QWidget *>(name)->toolTip(), hint);
    }

    void fonts_data()
    {
        QTest::addColumn<QString>("name");
        // The size is checked in pixels. A font set in points reports -1 as its pixel size and
        // would fail, so the controls have to set theirs in pixels.
        QTest::addColumn<int>("pixels");
        QTest::addColumn<bool>("bold");
        QTest::addColumn<bool>("italic");
        QTest::addColumn<bool>("darkBlue");
        QTest::newRow("title") << "NadpisLA" << 27 << true << false << false;
        QTest::newRow("subtitle") << "Nadpis2LA" << 16 << true << false << true;
        QTest::newRow("large group") << "TimeOutGB" << 16 << true << false << true;
        QTest::newRow("page heading") << "nadpis20" << 16 << true << false << true;
        // The one italic row, so a font that loses or spreads the slant shows up in the
        // comparison.
        QTest::newRow("channel label") << "AnalChan2LA3" << 16 << true << true << true;
        QTest::newRow("dash") << "hra34" << 16 << true << false << false;
        QTest::newRow("port") << "PortE" << 12 << false << false << false;
        QTest::newRow("time-out spin") << "AO2TimeOutSE1" << 12 << false << false << false;
        QTest::newRow("filter limit") << "DAL31" << 13 << false << false << false;
        QTest::newRow("log") << "TextWindow" << 11 << false << false << false;
        // A Qt widget takes over the font of its parent unless it sets its own. This row makes
        // sure that the box has 13 pixels and not the 16 of the large group.
        QTest::newRow("check box in a large group") << "Card2EnbCB" << 13 << true << false << false;
        QTest::newRow("button") << "SearchDevBT" << 13 << true << false << false;
        QTest::newRow("manual edit") << "channel1ED1" << 13 << true << false << false;
    }
    void fonts()
    {
        QFETCH(QString, name);
        QFETCH(int, pixels);
        QFETCH(bool, bold);
        QFETCH(bool, italic);
        QFETCH(bool, darkBlue);
        QWidget *widget = m_window->findChild<QWidget *>(name);
        const QFont font = widget->font();
        QCOMPARE(font.pixelSize(), pixels);
        QCOMPARE(font.bold(), bold);
        QCOMPARE(font.italic(), italic);
        // QFontInfo tells which font is really in use, not which was asked for. Liberation Sans
        // has the same character widths as Arial; another font could change the text widths that
        // the clipping test measures.
        const QString family = QFontInfo(font).family();
        QVERIFY2(family == "Arial" || family == "Liberation Sans", qPrintable(family));
        // The active colours are read explicitly, so the result does not depend on whether the
        // window has the focus during the test.
        const QColor text = widget->palette().color(QPalette::Active, QPalette::WindowText);
        // Compares two truths, so a row with false fails when the text is dark blue after all.
        QCOMPARE(text == QColor(0x00, 0x40, 0x80), darkBlue);
    }

    void windowIsFixedWithoutMaximise()
    {
        // Equal minimum and maximum keep the operator from resizing the window. The places checked
        // further down are absolute and depend on this size.
        QCOMPARE(m_window->size(), QSize(475, 390));
        QCOMPARE(m_window->minimumSize(), QSize(475, 390));
        QCOMPARE(m_window->maximumSize(), QSize(475, 390));
        QVERIFY(m_window->windowFlags() & Qt::WindowMinimizeButtonHint);
        QVERIFY(!(m_window->windowFlags() & Qt::WindowMaximizeButtonHint));
        // For a top-level window pos() is the corner of its frame, not of the area inside.
        QCOMPARE(m_window->pos(), QPoint(444, 333));
    }

    void placesOfKeyControls_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("place");
        // The main parts fit together without overlap: the tabs end at 40 + 300 = 340, the save
        // button runs from 344 to 366, and the status bar from 370 to 390, the height of the
        // window.
        QTest::newRow("CardsPanel") << "CardsPanel" << QRect(0, 40, 475, 300);
        QTest::newRow("StatusBarSB") << "StatusBarSB" << QRect(0, 370, 475, 20);
        QTest::newRow("SaveToINI") << "SaveToINI" << QRect(270, 344, 200, 22);
        QTest::newRow("SearchDevBT") << "SearchDevBT" << QRect(319, 208, 124, 26);
        QTest::newRow("CardEnbGB3") << "CardEnbGB3" << QRect(24, 184, 271, 48);
        QTest::newRow("PortE") << "PortE" << QRect(95, 8, 50, 23);
        QTest::newRow("indicator") << "NET_StatusIndicator" << QRect(95, 68, 50, 20);
        QTest::newRow("WEBServerBT") << "WEBServerBT" << QRect(189, 68, 156, 26);
        QTest::newRow("AO2TimeOutSE3") << "AO2TimeOutSE3" << QRect(396, 48, 47, 23);
        QTest::newRow("TextWindow") << "TextWindow" << QRect(2, 5, 456, 212);
        // Card 3, output 2, filter 1. The sum puts the left edge at 236, measured from the parent
        // like the other places.
        QTest::newRow("DAH32") << "DAH32" << QRect(182 + 54, 38, 45, 23);
        QTest::newRow("channel2SB2") << "channel2SB2" << QRect(8, 78, 195, 17);
        // The ending 6 means card 3.
        QTest::newRow("ClearDigitalFilterBT6") << "ClearDigitalFilterBT6" << QRect(79, 75, 160, 26);
        QTest::newRow("SetAnalogFilterBT1") << "SetAnalogFilterBT1" << QRect(342, 160, 100, 26);
    }
    void placesOfKeyControls()
    {
        QFETCH(QString, name);
        QFETCH(QRect, place);
        QCOMPARE(placeInParent(m_window.get(), name), place);
    }

    void checkBoxPlaces()
    {
        QCOMPARE(m_window->findChild<QWidget *>("NextStartCB")->pos(), QPoint(3, 345));
        // Natural height, so only the top-left corner is fixed.
        QCOMPARE(m_window->findChild<QWidget *>("DigitIN5CB2")->pos(), QPoint(12, 159));
        // The eighth box stands seven steps of 35 pixels to the right of 18, at 263. The height is
        // left open here.
        QCOMPARE(m_window->findChild<QWidget *>("DD8CB1")->pos().x(), 18 + 35 * 7);
        QCOMPARE(m_window->findChild<QWidget *>("digit7CB0")->pos(), QPoint(142, 56));
        QCOMPARE(m_window->findChild<QWidget *>("EnableTimeOutDOCB2")->pos(), QPoint(250, 76));
    }

    // What the operator would see as a fault: a control reaching out of the
    // area that holds it, a text cut off, two controls on top of each other.
    void nothingIsClippedOrCovered()
    {
        // Hidden tab pages are included, so a text cut off on a page that is not open is found
        // too.
        const QList<QWidget *> named = namedWidgets(*m_window);
        for (QWidget *widget : named) {
            if (qobject_cast<QStackedWidget *>(widget->parentWidget()))
                continue; // a tab page: placed by its page control
            const QString name = widget->objectName();
            // A widget's geometry is given in the coordinates of its parent, whose own rectangle
            // begins at 0,0, so the two can be compared directly.
            QVERIFY2(widget->parentWidget()->rect().contains(widget->geometry()),
                     qPrintable(name + " reaches out of its parent"));
            const QString text = shownText(widget);
            // Labels and check boxes are held to their full natural width, which for a check box
            // includes the square beside the text.
            if (qobject_cast<QLabel *>(widget) || qobject_cast<QCheckBox *>(widget))
                QVERIFY2(widget->width() >= widget->sizeHint().width(),
                         qPrintable(QStringLiteral("%1 cuts its text: %2 < %3")
                                        .arg(name)
                                        .arg(widget->width())
                                        .arg(widget->sizeHint().width())));
            // The natural width of a button contains generous margins, so its text is measured
            // instead and given 8 pixels. A caption 92 pixels wide needs a button of at least 100.
            if (auto *button = qobject_cast<QPushButton *>(widget))
                QVERIFY2(button->fontMetrics().horizontalAdvance(text) + 8 <= button->width(),
                         qPrintable(name + " cuts its caption"));
        }
        // Done once after the loop because it compares the controls with each other. The joined
        // list names what was found, and an empty one means success.
        const QStringList covered = coveredWidgets(named);
        QVERIFY2(covered.isEmpty(), qPrintable(covered.join(", ")));
    }

private:
    // Owns the window of the running test and is empty between cleanup() and the next init().
    // Pointers to controls become invalid with it and must not be kept across tests.
    std::unique_ptr<Form1> m_window;
};

// The class above is defined in a source file, so the code Qt's moc generates for it has to be
// included here, after the definition.
DORIX_TEST_SUITE(WindowLayoutTest, "window_layout_test")
#include "window_layout_test.moc"
