#include "support/RunningServer.h"

#include "server/ServerLifecycle.h"
#include "support/LoopbackClient.h"

RunningServer::RunningServer(const QList<int> &addresses) : test(addresses)
{
    core().server().setOpenCardFlag(true);
    // A free port may be taken before listening begins: try again.
    for (int attempt = 0; attempt < 3 && !listening(); ++attempt) {
        port = freeLoopbackPort();
        core().server().portEdit.setText(QString::number(port));
        core().lifecycle().WEBServerBTClick();
    }
}
