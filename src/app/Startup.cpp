#include "app/Startup.h"

#include "board/DeviceSearch.h"
#include "core/Core.h"
#include "server/ServerLifecycle.h"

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

} // namespace

void runStartup(Core &core, const CommandLine &line)
{
    core.log().clear();
    core.log().append(QStringLiteral("K8055 - D.O.R.I.X. - ver. %1").arg(Core::ServerVersion));
    core.log().append(QStringLiteral("(powered by K8055D.dll - ver. %1)")
                          .arg(versionText(core.driver().Version())));

    core.server().setRunning(false);
    core.server().setOpenCardFlag(false);
    core.setManualWrite(true);

    core.deviceSearch().SearchDevBTClick();

    // The command line acts right after the settings would have been read.
    if (line.port)
        core.server().portEdit.setText(*line.port);
    if (line.origin)
        core.server().allowOriginEdit.setText(*line.origin);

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
