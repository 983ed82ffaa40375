#include "app/Startup.h"

#include "board/DeviceSearch.h"
#include "core/Core.h"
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

void applyCommandLinePresets(Core &core, const CommandLine &line)
{
    if (line.port)
        core.server().portEdit.setText(*line.port);
    if (line.origin)
        core.server().allowOriginEdit.setText(*line.origin);
    if (line.samplePeriod)
        core.server().samplePeriod.setValue(*line.samplePeriod);
}

void openAndStartFromCommandLine(Core &core, const CommandLine &line)
{
    for (int card : line.open) {
        if (core.card(card).groupBox.isEnabled())
            core.card(card).openBox.setChecked(true);
        else
            core.reportError(
                QStringLiteral("Card %1 was not found and cannot be opened").arg(card));
    }
    if (line.start && !core.server().isRunning())
        core.lifecycle().WEBServerBTClick();
}

} // namespace

void FormCreate(Core &core, FrontEndHooks &frontEnd, SettingsFile &settings,
                const CommandLine &line)
{
    frontEnd.fillControlTables();
    frontEnd.showMakersNotice(QStringLiteral("Made by the D.O.R.I.X. developers"));

    const QString program = ProgramLine.arg(QLatin1String(Core::ServerVersion));
    core.log().clear();
    core.log().append(program);
    frontEnd.setWindowCaption(QStringLiteral("Control Server ") + program);
    // Asked before any board is searched or opened.
    core.log().append(QStringLiteral("(powered by K8055D.dll - ver. %1)")
                          .arg(versionText(core.driver().Version())));

    // Texts before the search, so that it already logs in the user's language.
    const QString code = languageCode();
    core.texts() = MessageTexts();
    if (code != QLatin1String("en"))
        applyLanguageFile(core, frontEnd, code);

    // Run-time state. The blocked values and generator states start clear
    // with the core; nothing has run yet that could change them.
    core.server().setRunning(false);
    core.server().setOpenCardFlag(false);
    core.setManualWrite(true);

    core.deviceSearch().SearchDevBTClick();

    const SettingsLoad load = settings.load();
    applyCommandLinePresets(core, line);

    if (load.complete) {
        // Re-open the cards that were open at the last save and are found now.
        if (core.nextStartBox().isChecked()) {
            for (int n = 0; n < Core::CardCount; ++n)
                if (core.card(n).groupBox.isEnabled() && load.flags.cardStart[n])
                    core.card(n).openBox.setChecked(true);
        }
        if (core.server().openCardFlag() && load.flags.serverStart)
            core.lifecycle().WEBServerBTClick();
        frontEnd.rememberWindowState();
    }

    openAndStartFromCommandLine(core, line);
}

void FormClose(Core &core, SettingsFile &settings)
{
    settings.save();
    // Every board found, open or not, is left with its outputs off.
    BoardDriver &driver = core.driver();
    for (int n = 0; n < Core::CardCount; ++n) {
        if (!core.card(n).groupBox.isEnabled())
            continue;
        driver.SetCurrentDevice(n);
        driver.ClearAllAnalog();
        driver.ClearAllDigital();
        driver.CloseDevice();
    }
}

void CloseSequence::run()
{
    if (m_done)
        return;
    m_done = true;
    FormClose(m_core, m_settings);
}
