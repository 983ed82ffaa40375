#include "app/Startup.h"

#include "board/BoardDriver.h"
#include "board/DeviceSearch.h"
#include "core/ServerVersion.h"
#include "program/Program.h"
#include "server/ServerLifecycle.h"
#include "settings/FrontEndHooks.h"
#include "settings/LanguageCode.h"
#include "settings/LanguageFile.h"
#include "settings/SettingsFile.h"

namespace
{

QString versionText(qint32 version)
{
    const quint32 v = quint32(version);
    return QStringLiteral("%1.%2.%3.%4")
        .arg((v >> 24) & 0xFF)
        .arg((v >> 16) & 0xFF)
        .arg((v >> 8) & 0xFF)
        .arg(v & 0xFF);
}

const QString ProgramLine = QStringLiteral("K8055 - D.O.R.I.X. - ver. %1");

void applyCommandLinePresets(ServerModel &server, const CommandLine &line)
{
    if (line.port)
        server.portEdit.setText(*line.port);
    if (line.listen)
        server.setListenAddresses(*line.listen);
    if (line.origin)
        server.allowOriginEdit.setText(*line.origin);
    if (line.samplePeriod)
        server.samplePeriod.setValue(*line.samplePeriod);
}

void openAndStartFromCommandLine(Program &program, const CommandLine &line)
{
    for (int card : line.open) {
        if (program.card(card).groupBox.isEnabled())
            program.card(card).openBox.setChecked(true);
        else
            program.notices().reportError(program.texts().cardNotFound.arg(card));
    }
    if (line.start && !program.server().isRunning() && !program.lifecycle().isStarting())
        program.lifecycle().WEBServerBTClick();
}

} // namespace

void FormCreate(Program &program, FrontEndHooks &frontEnd, SettingsFile &settings,
                const CommandLine &line)
{
    frontEnd.fillControlTables();
    frontEnd.showMakersNotice(QStringLiteral("Made by the D.O.R.I.X. developers"));

    const QString programLine = ProgramLine.arg(QLatin1String(ServerVersion));
    program.log().clear();
    program.log().append(programLine);
    frontEnd.setWindowCaption(QStringLiteral("Control Server ") + programLine);
    // Asked before any board is searched or opened.
    program.log().append(QStringLiteral("(powered by K8055D.dll - ver. %1)")
                             .arg(versionText(program.driver().Version())));

    // Texts before the search, so that it already logs in the user's language.
    const QString code = languageCode();
    program.texts() = MessageTexts();
    if (code != QLatin1String("en"))
        applyLanguageFile(program.models(), program.texts(), program.notices(), frontEnd, code);

    // Run-time state. The blocked values and generator states start clear
    // with the program; nothing has run yet that could change them.
    program.server().setRunning(false);
    program.server().setOpenCardFlag(false);
    program.manualWrite().setOn(true);

    program.deviceSearch().SearchDevBTClick();

    const SettingsLoad load = settings.load();
    applyCommandLinePresets(program.server(), line);

    if (load.complete) {
        // Re-open the cards that were open at the last save and are found now.
        if (program.models().nextStartBox().isChecked()) {
            for (int n = 0; n < CardCount; ++n)
                if (program.card(n).groupBox.isEnabled() && load.flags.cardStart[n])
                    program.card(n).openBox.setChecked(true);
        }
        if (program.server().openCardFlag() && load.flags.serverStart)
            program.lifecycle().WEBServerBTClick();
        frontEnd.rememberWindowState();
    }

    openAndStartFromCommandLine(program, line);
}

void FormClose(const CardModels &cards, BoardDriver &driver, SettingsFile &settings,
               const CardCleared &cleared)
{
    settings.save();
    // Every board found, open or not, is left with its outputs off.
    for (int n = 0; n < CardCount; ++n) {
        if (!cards.at(n)->groupBox.isEnabled())
            continue;
        driver.SetCurrentDevice(n);
        driver.ClearAllAnalog();
        driver.ClearAllDigital();
        if (cleared) {
            cleared(n);
            driver.SetCurrentDevice(n); // the close is this board's, whatever was read
        }
        driver.CloseDevice();
    }
}

void CloseSequence::run()
{
    if (m_done)
        return;
    m_done = true;
    FormClose(m_cards, m_driver, m_settings, m_cleared);
}
